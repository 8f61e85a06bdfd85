/*
 * Logs the calls in order and turns both ways of ending the process into a thrown ProcessEnded.
 */
#include "host/fake/system_state.h"

namespace hof {

void FakeSystemState::take_over() {
  taken_over_ = true;
  calls_.push_back("take_over");
}

void FakeSystemState::give_back() {
  taken_over_ = false;
  calls_.push_back("give_back");
}

void FakeSystemState::settle_continue() {
  if (!continue_waiting) return;
  continue_waiting = false;
  drawing_allowed = drawing_after_continue;
}

void FakeSystemState::exit_process(int status) {
  calls_.push_back("exit " + std::to_string(status));
  throw ProcessEnded{status};
}

void FakeSystemState::end_on_request() {
  // The flag drops without a "give_back" entry; exit_process leaves it as it stands.
  taken_over_ = false;
  calls_.push_back("end on request");
  throw ProcessEnded{128 + 15};
}

}  // namespace hof
