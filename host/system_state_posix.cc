// The system state on a POSIX terminal: the controlling terminal's settings, saved once and
// always given back with TCSANOW so that typed-ahead keys survive, and the signals of the run.
//
// Our own process keeps ignoring SIGINT and SIGQUIT after give_back, as system(3) does while a
// command runs: a Ctrl-C that stops the command must not end the run. The command itself gets
// the default handling from the process starter.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/signals_posix.h"
#include "host/system_state.h"
#include "host/terminal_posix.h"

namespace hof {
namespace {

class PosixSystemState final : public SystemState {
 public:
  void take_over() override {
    if (terminal_ >= 0) {
      if (!saved_ && tcgetattr(terminal_, &original_) == 0) saved_ = true;
      if (saved_) {
        termios run = original_;
        run.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
        run.c_cc[VMIN] = 1;
        run.c_cc[VTIME] = 0;
        tcsetattr(terminal_, TCSANOW, &run);
      }
    }
    signals::take_over();
  }

  void give_back() override {
    if (saved_) tcsetattr(terminal_, TCSANOW, &original_);
  }

  bool end_requested() override { return signals::end_requested(); }

  [[noreturn]] void exit_process(int status) override {
    give_back();
    std::fflush(nullptr);
    std::exit(status);
  }

 private:
  int terminal_ = terminal::fd();
  bool saved_ = false;
  termios original_{};
};

}  // namespace

std::unique_ptr<SystemState> make_posix_system_state() {
  return std::make_unique<PosixSystemState>();
}

}  // namespace hof
