// The calls that the terminal's state makes on the system: the terminal's foreground group and
// settings, its output, the signals sent to a command's group, and the process's own stop. The
// program makes them on the system (PosixTerminalCalls); a table test makes them on a fake, which
// records each one, and a test on a real terminal makes them on the system but for the few that
// it plays itself (the stop). Every call is async-signal-safe.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>

namespace hof {

class TerminalCalls {
 public:
  // tcgetpgrp: the foreground process group; -1 when it cannot tell.
  virtual int foreground(int fd) = 0;
  // tcsetpgrp, also from the background (SIGTTOU held off meanwhile).
  virtual void set_foreground(int fd, int group) = 0;
  // tcgetattr and tcsetattr (TCSANOW, so that no typed-ahead key is lost).
  virtual bool get_settings(int fd, termios& settings) = 0;
  virtual void set_settings(int fd, const termios& settings) = 0;
  // write(2), setting errno; and a poll(2) for room to write, up to wait_ms.
  virtual ssize_t write(int fd, const char* bytes, std::size_t count) = 0;
  virtual void wait_for_room(int fd, int wait_ms) = 0;
  // tcflush(TCOFLUSH): the output queued for the terminal is thrown away.
  virtual void discard_output(int fd) = 0;
  // kill(2); 0, or the errno.
  virtual int kill(int pid, int number) = 0;
  // getpgrp: the run's own process group.
  virtual int own_group() = 0;
  // Stops the process by the stop signal in its default handling, until it is continued; the
  // system discards the stop where nobody could continue the process (an orphaned process
  // group, the first process of a PID namespace).
  virtual void stop(int number) = 0;
  // Whether the signal was ignored when the run started (and so stays ignored).
  virtual bool ignored_at_start(int number) = 0;
  // Whether a request to end the run has arrived.
  virtual bool end_requested() = 0;

 protected:
  ~TerminalCalls() = default;
};

// Whether two sets of settings hold the same modes and control characters.
bool same_settings(const termios& a, const termios& b);

class PosixTerminalCalls : public TerminalCalls {
 public:
  constexpr PosixTerminalCalls() = default;
  int foreground(int fd) override;
  void set_foreground(int fd, int group) override;
  bool get_settings(int fd, termios& settings) override;
  void set_settings(int fd, const termios& settings) override;
  ssize_t write(int fd, const char* bytes, std::size_t count) override;
  void wait_for_room(int fd, int wait_ms) override;
  void discard_output(int fd) override;
  int kill(int pid, int number) override;
  int own_group() override;
  void stop(int number) override;
  bool ignored_at_start(int number) override;
  bool end_requested() override;
};

}  // namespace hof
