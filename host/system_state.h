// The system-state seam: the terminal's settings and the signals that the run takes over, and
// the end of the process.
#pragma once

#include <memory>

namespace hof {

class SystemState {
 public:
  virtual ~SystemState() = default;

  // Puts the terminal in non-canonical mode without echo, without signal characters and without
  // flow control, so Ctrl-C, Ctrl-S and Ctrl-Q are keys; takes over the signals of the run
  // (end requests, stops, crashes, resizes). The original settings are saved once, at the first
  // call.
  virtual void take_over() = 0;

  // Gives back the terminal's original settings (TCSANOW, never flushing typed-ahead input), as
  // before a command runs and at the end of the run. SIGINT and SIGQUIT stay ignored by this
  // process, so a Ctrl-C that stops a command does not end the run; the command itself starts
  // with the default handling. Safe to call at any time, also when take_over never ran.
  virtual void give_back() = 0;

  // True once a request to end the run (SIGTERM, SIGHUP and the like) has arrived.
  virtual bool end_requested() = 0;

  // Ends the process with the exit status. Does not return.
  [[noreturn]] virtual void exit_process(int status) = 0;

  // Gives the terminal back and ends the process by the signal that asked for the end, as it
  // would have ended had the run not caught it. Does not return.
  [[noreturn]] virtual void end_on_request() = 0;
};

std::unique_ptr<SystemState> make_posix_system_state();

}  // namespace hof
