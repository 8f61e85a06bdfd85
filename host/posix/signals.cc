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
volatile sig_atomic_t g_continues = 0;  // SIGCONTs so far, to tell whether a stop took place
volatile sig_atomic_t g_holding = 0;    // a stop below is in progress: it looks at its continue
volatile sig_atomic_t g_continued = 0;  // a continue that settle_continue has not yet settled
int g_pipe[2] = {-1, -1};
struct sigaction g_before_crash[NSIG];

// The signals ignored when this process started (when it first came here: a child made by
// fork, as the tests make them, notes its own).
sigset_t g_ignored_at_entry;
pid_t g_entry_noted_by = 0;

void note_entry() {
  if (g_entry_noted_by == getpid()) return;
  sigemptyset(&g_ignored_at_entry);
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction now {};
    if (sigaction(number, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) == 0 &&
        now.sa_handler == SIG_IGN) {
      sigaddset(&g_ignored_at_entry, number);
    }
  }
  g_entry_noted_by = getpid();
}

bool ignored_at_entry(int number) { return sigismember(&g_ignored_at_entry, number) == 1; }

void on_end_request(int number) {
  const int saved_errno = errno;
  if (g_end_signal == 0) g_end_signal = number;
  const char byte = 1;
  // The pipe is non-blocking: a full pipe already wakes every reader.
  [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
  errno = saved_errno;
}

void on_window_change(int) { g_redraw = 1; }

// Stops the process once by the stop signal, in its default handling; true when it was stopped
// and has gone on (SIGCONT's handler ran meanwhile). The system does not stop an orphaned
// process group, which no shell could continue, nor the first process of a PID namespace.
bool stop_once(int number) {
  const sig_atomic_t continues = g_continues;
  struct sigaction default_handling {};
  struct sigaction ours {};
  default_handling.sa_handler = SIG_DFL;
  sigemptyset(&default_handling.sa_mask);
  sigaction(number, &default_handling, &ours);
  sigset_t let_through;
  sigemptyset(&let_through);
  sigaddset(&let_through, number);
  sigaddset(&let_through, SIGCONT);
  sigset_t before;
  raise(number);
  sigprocmask(SIG_UNBLOCK, &let_through, &before);  // the process stops here until SIGCONT
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(number, &ours, nullptr);
  return g_continues != continues;
}

// After a stop: stops again as long as the run wants the terminal and someone else has its
// foreground (the shell, after a "bg"), and no end request has come.
void stop_while_in_the_background(bool stopped) {
  while (stopped && terminal::wants_terminal() && !terminal::in_foreground() && g_end_signal == 0 &&
         terminal::foreground_group() > 0) {
    stopped = stop_once(SIGTTOU);
  }
}

// The continue is settled by settle_continue, once the handlers of the signals that came with
// it have run (an end request among them changes what it means); a stop of the handlers below
// settles its own continue.
void on_continue(int) {
  g_continues = g_continues + 1;
  g_redraw = 1;
  if (g_holding == 0) g_continued = 1;
}

// Gives the terminal back and stops in the signal's default handling; continued in the
// background while the run wants the terminal, stops again; continued in the foreground, takes
// the terminal over again.
void on_stop(int number) {
  const int saved_errno = errno;
  terminal::restore_settings_now();
  terminal::screen_lost();
  const sig_atomic_t holding = g_holding;
  g_holding = 1;
  stop_while_in_the_background(stop_once(number));
  g_holding = holding;
  if (g_end_signal != 0) {
    terminal::let_go();
  } else {
    // In the foreground again, or never stopped at all (an orphaned process group, the first
    // process of a PID namespace): the run goes on with the terminal as it had it.
    g_redraw = 1;
    terminal::note_continue();
  }
  errno = saved_errno;
}

// Gives the terminal back, ends the command that runs, then lets the signal do what it would
// have done: a faulting instruction faults again when the handler returns; a signal sent from
// outside, or one after which the program would go on (a breakpoint's SIGTRAP, a refused system
// call's SIGSYS), is sent again. Where that one cannot end the process either (the first process
// of a PID namespace ignores it), the process ends with the status that a shell shows for it.
void on_crash(int number, siginfo_t* info, void*) {
  const bool sent = info == nullptr || info->si_code <= 0;
  if (sent && ignored_at_entry(number)) return;
  terminal::restore_settings_now();
  // The command's process group would go on running after the run: it gets the end request
  // that it would have got at the run's end, and a stopped one goes on to act on it.
  const int command = terminal::borrower();
  if (command > 0) {
    kill(-command, SIGTERM);
    kill(-command, SIGCONT);
  }
  sigaction(number, &g_before_crash[number], nullptr);
  if (sent || number == SIGTRAP || number == SIGSYS) {
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(number);
    _exit(128 + number);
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

// A signal that ends or stops the process is handled unless it was ignored when the process
// started: then it stays ignored.
void handle_unless_ignored(int number, void (*handler)(int), const sigset_t& mask) {
  if (!ignored_at_entry(number)) handle(number, handler, mask);
}

}  // namespace

const std::vector<int>& ignored() {
  note_entry();
  static std::vector<int> defaults_for_programs;
  static pid_t made_by = 0;
  if (made_by != getpid()) {
    defaults_for_programs.clear();
    const auto add = [](int number) {
      if (!ignored_at_entry(number)) defaults_for_programs.push_back(number);
    };
    for (int number : kWriteSignals) add(number);
    for (int number : kInterrupts) add(number);
    made_by = getpid();
  }
  return defaults_for_programs;
}

void ignore_write_signals() {
  note_entry();
  for (int number : kWriteSignals) signal(number, SIG_IGN);
}

void install_handlers() {
  static bool done = false;
  if (done) return;
  done = true;
  note_entry();
  make_pipe();
  for (int number : kWriteSignals) signal(number, SIG_IGN);
  for (int number : kInterrupts) signal(number, SIG_IGN);

  sigset_t mask;
  sigemptyset(&mask);
  for (int number : kEndRequests) handle_unless_ignored(number, on_end_request, mask);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
    handle_unless_ignored(number, on_end_request, mask);
  }
  handle(SIGWINCH, on_window_change, mask);
  handle(SIGCONT, on_continue, mask);
  // A stop's handler runs with the other stops held off, so that a stop that comes meanwhile
  // waits for its own turn.
  for (int number : kStops) sigaddset(&mask, number);
  for (int number : kStops) handle_unless_ignored(number, on_stop, mask);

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

bool wait_for_foreground() {
  if (terminal::fd() < 0) return false;
  if (terminal::in_foreground()) return true;
  const sig_atomic_t holding = g_holding;
  g_holding = 1;
  bool stopped = true;
  while (stopped && !terminal::in_foreground() && g_end_signal == 0 &&
         terminal::foreground_group() > 0) {
    stopped = stop_once(SIGTTOU);
  }
  g_holding = holding;
  return terminal::in_foreground();
}

void settle_continue() {
  if (g_continued == 0) return;
  g_continued = 0;
  if (g_end_signal != 0) {
    terminal::let_go();  // the run is ending: nothing more is drawn, nothing taken over
    return;
  }
  if (terminal::wants_terminal() && !terminal::in_foreground()) {
    terminal::screen_lost();
    if (!wait_for_foreground()) return;
  }
  terminal::note_continue();
}

void end_by_request() {
  const int number = g_end_signal != 0 ? static_cast<int>(g_end_signal) : SIGTERM;
  signal(number, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(number);
  _exit(128 + number);  // where the signal could not end the process
}

}  // namespace hof::signals
