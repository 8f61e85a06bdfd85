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
  // call. When someone else has the terminal's foreground (the run started in the background,
  // or sent there while a command ran), the process first stops until it is brought back to the
  // foreground, as a program that takes over its terminal from the background does. When nobody
  // could bring it back (the run leads its session, or its process group is orphaned), a command
  // that left the foreground to a group of its own has it taken back.
  virtual void take_over() = 0;

  // Gives back the terminal's original settings (TCSANOW, never flushing typed-ahead input), as
  // before a command runs and at the end of the run; only the output processing that the run's
  // frames need stays until the process ends, since the run draws the command's output too.
  // SIGINT and SIGQUIT stay ignored by this process, so a Ctrl-C that stops a command does not
  // end the run; the command itself starts with the default handling. Safe to call at any time,
  // also when take_over never ran.
  virtual void give_back() = 0;

  // Settles what a continue from outside asks for, once the handlers of the signals that came
  // with it have run: continued in the background while the run wants the terminal, the process
  // stops again here until it is brought back to the foreground; in the foreground it takes the
  // terminal over again; with a request to end the run waiting, it lets the screen go, and
  // nothing more is drawn. Nothing when no continue came since the last call. Called before each
  // frame.
  virtual void settle_continue() = 0;

  // Whether the run may draw on the terminal now: its process group, or that of the command it
  // runs, has the terminal's foreground, and nobody else has had the terminal since the run
  // last took it (a stop, a continue in the background). While it may not, nothing is drawn,
  // and the next frame that may be drawn shows the whole screen. Changes nothing.
  virtual bool may_draw() = 0;

  // True once a request to end the run (SIGTERM, SIGHUP and the like) has arrived.
  virtual bool end_requested() = 0;

  // Ends the process with the exit status, every setting of the terminal given back. Does not
  // return.
  [[noreturn]] virtual void exit_process(int status) = 0;

  // Gives the terminal back and ends the process by the signal that asked for the end, as it
  // would have ended had the run not caught it. Does not return.
  [[noreturn]] virtual void end_on_request() = 0;
};

std::unique_ptr<SystemState> make_posix_system_state();

}  // namespace hof
