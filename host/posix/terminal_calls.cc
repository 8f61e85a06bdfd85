/*
 * Carries out on the real system the calls that Terminal's transitions ask for, mostly one system
 * call each, and keeps no state between them; changing the foreground and stopping also alter the
 * signal mask or handling for a moment and then restore it.
 */
#include "host/posix/terminal_calls.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/signals.h"

namespace hof {

// Compared field by field, as termios may hold padding or other fields that do not count here; a
// VMIN of 4 against 1 is enough to differ.
bool same_settings(const termios& a, const termios& b) {
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
      a.c_lflag != b.c_lflag) {
    return false;
  }
  for (int i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) return false;
  }
  return true;
}

int PosixTerminalCalls::foreground(int fd) { return static_cast<int>(tcgetpgrp(fd)); }

void PosixTerminalCalls::set_foreground(int fd, int group) {
  sigset_t held;
  sigset_t before;
  sigemptyset(&held);
  sigaddset(&held, SIGTTOU);
  // From the background, tcsetpgrp would otherwise raise SIGTTOU, which by default stops the
  // caller's group.
  sigprocmask(SIG_BLOCK, &held, &before);
  tcsetpgrp(fd, static_cast<pid_t>(group));
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool PosixTerminalCalls::get_settings(int fd, termios& settings) {
  return tcgetattr(fd, &settings) == 0;
}

void PosixTerminalCalls::set_settings(int fd, const termios& settings) {
  tcsetattr(fd, TCSANOW, &settings);
}

ssize_t PosixTerminalCalls::write(int fd, const char* bytes, std::size_t count) {
  return ::write(fd, bytes, count);
}

void PosixTerminalCalls::wait_for_room(int fd, int wait_ms) {
  pollfd ready{fd, POLLOUT, 0};
  // Room, a timeout and an interruption all return alike; send_handback learns which by writing
  // again.
  poll(&ready, 1, wait_ms);
}

void PosixTerminalCalls::discard_output(int fd) { tcflush(fd, TCOFLUSH); }

int PosixTerminalCalls::kill(int pid, int number) {
  // A negative pid names a group, and number 0 only probes it: ESRCH means that no process is
  // left.
  return ::kill(static_cast<pid_t>(pid), number) == 0 ? 0 : errno;
}

int PosixTerminalCalls::own_group() { return static_cast<int>(getpgrp()); }

// The handler (ours, or a disposition of the run's start) goes back in place once the process
// goes on; the signal and SIGCONT are let through only for the stop itself.
void PosixTerminalCalls::stop(int number) {
  struct sigaction default_handling {};
  struct sigaction before_stop {};
  default_handling.sa_handler = SIG_DFL;
  sigemptyset(&default_handling.sa_mask);
  sigaction(number, &default_handling, &before_stop);
  sigset_t let_through;
  sigemptyset(&let_through);
  sigaddset(&let_through, number);
  sigaddset(&let_through, SIGCONT);
  sigset_t before;
  // Called from this signal's own handler, where it is normally blocked, this only leaves the
  // signal pending; the unblocking below delivers it.
  raise(number);
  sigprocmask(SIG_UNBLOCK, &let_through, &before);  // the process stops here until SIGCONT
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(number, &before_stop, nullptr);
}

bool PosixTerminalCalls::ignored_at_start(int number) { return signals::ignored_at_start(number); }

bool PosixTerminalCalls::end_requested() { return signals::end_requested(); }

}  // namespace hof
