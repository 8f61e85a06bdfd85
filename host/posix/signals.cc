#include "host/posix/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/terminal.h"

namespace hof::signals {
namespace {

// A write to a reader that went away, and a write beyond the file size limit.
constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};
constexpr int kInterrupts[] = {SIGINT, SIGQUIT};
constexpr int kStops[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};
// The signals whose default action ends a process, and that this process neither ignores nor
// treats as a crash; the real-time signals join them in install_handlers.
constexpr int kEndRequests[] = {SIGTERM, SIGHUP,  SIGUSR1, SIGUSR2, SIGALRM,  SIGVTALRM,
                                SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};

volatile sig_atomic_t g_end_signal = 0;
volatile sig_atomic_t g_redraw = 0;
int g_pipe[2] = {-1, -1};
struct sigaction g_before_crash[NSIG];

void on_end_request(int number) {
  const int saved_errno = errno;
  if (g_end_signal == 0) g_end_signal = number;
  const char byte = 1;
  // The pipe is non-blocking: a full pipe already wakes every reader.
  [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
  errno = saved_errno;
}

void on_window_change(int) { g_redraw = 1; }

void on_continue(int) {
  const int saved_errno = errno;
  terminal::enter_run_mode_again();
  g_redraw = 1;
  errno = saved_errno;
}

// Gives the terminal back and stops in the signal's default handling; SIGCONT's handler takes
// the terminal again when the process goes on.
void on_stop(int number) {
  const int saved_errno = errno;
  terminal::restore_settings_now();
  struct sigaction default_handling {};
  struct sigaction ours {};
  default_handling.sa_handler = SIG_DFL;
  sigemptyset(&default_handling.sa_mask);
  sigaction(number, &default_handling, &ours);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, number);
  raise(number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);  // the process stops here until SIGCONT
  sigaction(number, &ours, nullptr);
  errno = saved_errno;
}

// Gives the terminal back, then lets the signal do what it would have done: a faulting
// instruction faults again when the handler returns; a signal sent from outside, or one after
// which the program would go on (a breakpoint's SIGTRAP, a refused system call's SIGSYS), is
// sent again.
void on_crash(int number, siginfo_t* info, void*) {
  terminal::restore_settings_now();
  sigaction(number, &g_before_crash[number], nullptr);
  if (info == nullptr || info->si_code <= 0 || number == SIGTRAP || number == SIGSYS) {
    raise(number);
  }
}

void make_pipe() {
  int ends[2];
  if (pipe(ends) != 0) return;
  for (int end : ends) {
    fcntl(end, F_SETFD, FD_CLOEXEC);
    fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
  }
  g_pipe[0] = ends[0];
  g_pipe[1] = ends[1];
}

void handle(int number, void (*handler)(int), const sigset_t& mask) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  // Interrupted calls go on: every wait that must notice an end request watches the pipe.
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, nullptr);
}

}  // namespace

const std::vector<int>& ignored() {
  static const std::vector<int> kIgnored = {kWriteSignals[0], kWriteSignals[1], kInterrupts[0],
                                            kInterrupts[1]};
  return kIgnored;
}

void ignore_write_signals() {
  for (int number : kWriteSignals) signal(number, SIG_IGN);
}

void install_handlers() {
  static bool done = false;
  if (done) return;
  done = true;
  make_pipe();
  for (int number : ignored()) signal(number, SIG_IGN);

  sigset_t mask;
  sigemptyset(&mask);
  for (int number : kEndRequests) handle(number, on_end_request, mask);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) handle(number, on_end_request, mask);
  handle(SIGWINCH, on_window_change, mask);
  handle(SIGCONT, on_continue, mask);
  // A stop's handler runs with the other stops held off, so that its own change of the
  // terminal's settings from the background cannot stop it a second time.
  for (int number : kStops) sigaddset(&mask, number);
  for (int number : kStops) handle(number, on_stop, mask);

  for (int number : kCrashes) {
    struct sigaction action {};
    action.sa_sigaction = on_crash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    sigaction(number, &action, &g_before_crash[number]);
  }
}

bool end_requested() { return g_end_signal != 0; }

bool wait_until_ready(int descriptor, short events) {
  for (;;) {
    if (end_requested()) return false;
    pollfd fds[2] = {{descriptor, events, 0}, {g_pipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) >= 0 || errno != EINTR) return !end_requested();
  }
}

int end_fd() { return g_pipe[0]; }

bool take_redraw() {
  if (g_redraw == 0) return false;
  g_redraw = 0;
  return true;
}

void end_by_request() {
  const int number = g_end_signal != 0 ? static_cast<int>(g_end_signal) : SIGTERM;
  signal(number, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(number);
  _exit(128 + number);  // not reached: the signal ends the process
}

}  // namespace hof::signals
