// The system state on a POSIX terminal: the controlling terminal's settings, saved once and
// always given back with TCSANOW so that typed-ahead keys survive, and the signals of the run.
//
// Our own process keeps ignoring SIGINT and SIGQUIT after give_back, as system(3) does while a
// command runs: a Ctrl-C that stops the command must not end the run. The command itself gets
// the default handling from the process starter.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/end_signal.h"
#include "host/system_state.h"

namespace hof {
namespace {

class PosixSystemState final : public SystemState {
 public:
  PosixSystemState() { terminal_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }
  ~PosixSystemState() override {
    if (terminal_ >= 0) close(terminal_);
  }
  PosixSystemState(const PosixSystemState&) = delete;
  PosixSystemState& operator=(const PosixSystemState&) = delete;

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
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    end_signal::install();
  }

  void give_back() override {
    if (saved_) tcsetattr(terminal_, TCSANOW, &original_);
  }

  bool end_requested() override { return end_signal::requested(); }

  [[noreturn]] void exit_process(int status) override {
    give_back();
    std::fflush(nullptr);
    std::exit(status);
  }

 private:
  int terminal_ = -1;
  bool saved_ = false;
  termios original_{};
};

}  // namespace

std::unique_ptr<SystemState> make_posix_system_state() {
  return std::make_unique<PosixSystemState>();
}

}  // namespace hof
