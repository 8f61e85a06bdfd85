// An in-memory system state for tests: records take_over and give_back in order, lets a test
// ask for the end of the run, and ends the process by throwing ProcessEnded, which the test
// catches in place of the exit.
#pragma once

#include <string>
#include <vector>

#include "host/system_state.h"

namespace hof {

// Thrown by FakeSystemState::exit_process in place of ending the test's process.
struct ProcessEnded {
  int status;
};

class FakeSystemState final : public SystemState {
 public:
  void take_over() override;
  void give_back() override;
  // A waiting continue, once settled, lets the run draw as drawing_after_continue says.
  void settle_continue() override;
  bool may_draw() override { return drawing_allowed; }
  bool end_requested() override { return end_request; }
  [[noreturn]] void exit_process(int status) override;
  // Ends as a process ended by SIGTERM: ProcessEnded with status 143.
  [[noreturn]] void end_on_request() override;

  // True between a take_over and the next give_back.
  bool taken_over() const { return taken_over_; }
  // "take_over", "give_back", "exit N" and "end on request" in the order of the calls.
  const std::vector<std::string>& calls() const { return calls_; }

  bool end_request = false;
  bool drawing_allowed = true;  // false: as a run stopped or in the background
  bool continue_waiting = false;
  bool drawing_after_continue = true;

 private:
  bool taken_over_ = false;
  std::vector<std::string> calls_;
};

}  // namespace hof
