// The system-state seam: the terminal's settings and the signals that the run takes over, and
// the end of the process.
#pragma once

#include <memory>

namespace hof {

class SystemState {
 public:
  virtual ~SystemState() = default;

  // Puts the terminal in non-canonical mode without echo and without signal characters, so
  // Ctrl-C is a key; ignores SIGINT and SIGQUIT; notes SIGTERM and SIGHUP as requests to end
  // the run. The original settings are saved once, at the first call.
  virtual void take_over() = 0;

  // Gives back the terminal's original settings (TCSANOW, never flushing typed-ahead input), as
  // before a command runs and at the end of the run. SIGINT and SIGQUIT stay ignored by this
  // process, so a Ctrl-C that stops a command does not end the run; the command itself starts
  // with the default handling. Safe to call at any time, also when take_over never ran.
  virtual void give_back() = 0;

  // True once SIGTERM or SIGHUP has arrived.
  virtual bool end_requested() = 0;

  // Ends the process with the exit status. Does not return.
  [[noreturn]] virtual void exit_process(int status) = 0;
};

std::unique_ptr<SystemState> make_posix_system_state();

}  // namespace hof
