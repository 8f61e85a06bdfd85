// The system state on a POSIX host: the signals of the run and the controlling terminal's
// state, each kept in its own module; here they are taken over and given back together.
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
    controlling_terminal().take_over();
  }

  void give_back() override { controlling_terminal().give_back(); }

  void settle_continue() override { controlling_terminal().settle_continue(); }

  bool may_draw() override { return controlling_terminal().may_draw(); }

  bool end_requested() override { return signals::end_requested(); }

  [[noreturn]] void exit_process(int status) override {
    controlling_terminal().end();
    std::fflush(nullptr);
    std::exit(status);
  }

  [[noreturn]] void end_on_request() override {
    controlling_terminal().end();
    std::fflush(nullptr);
    signals::end_by_request();
  }
};

}  // namespace

std::unique_ptr<SystemState> make_posix_system_state() {
  return std::make_unique<PosixSystemState>();
}

}  // namespace hof
