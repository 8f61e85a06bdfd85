// The system state on a POSIX host: the controlling terminal's settings and the signals of the
// run, each kept in its own module; here they are taken over and given back together.
#include "host/system_state.h"

#include <cstdio>
#include <cstdlib>

#include "host/posix/signals.h"
#include "host/posix/terminal.h"

namespace hof {
namespace {

class PosixSystemState final : public SystemState {
 public:
  void take_over() override {
    // The handlers first, so that a stop or a crash while the terminal changes gives it back.
    signals::install_handlers();
    signals::wait_for_foreground();
    terminal::enter_run_mode();
  }

  void give_back() override { terminal::restore_settings(); }

  bool may_draw() override {
    signals::settle_continue();
    return terminal::may_draw();
  }

  bool end_requested() override { return signals::end_requested(); }

  [[noreturn]] void exit_process(int status) override {
    // The hand-back goes out under the run's output flags, which nothing garbles; the
    // operator's own come back after it.
    terminal::restore_settings();
    terminal::hand_back_at_end();
    terminal::restore_all_settings();
    std::fflush(nullptr);
    std::exit(status);
  }

  [[noreturn]] void end_on_request() override {
    // The hand-back goes out under the run's output flags, which nothing garbles; the
    // operator's own come back after it.
    terminal::restore_settings();
    terminal::hand_back_at_end();
    terminal::restore_all_settings();
    std::fflush(nullptr);
    signals::end_by_request();
  }
};

}  // namespace

std::unique_ptr<SystemState> make_posix_system_state() {
  return std::make_unique<PosixSystemState>();
}

}  // namespace hof
