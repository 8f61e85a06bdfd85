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
int g_pipe[2] = {-1, -1};
int g_wake[2] = {-1, -1};
struct sigaction g_before_crash[NSIG];

// What this process knows of the dispositions that it found when it started (when it first came
// here: a child made by fork, as the tests make them, notes its own): the signals looked at, and
// of those the ones that were ignored. A signal is looked at when the run first sets it, in the
// same call, or when it is first asked about.
sigset_t g_looked_at;
sigset_t g_ignored_at_entry;
pid_t g_entry_noted_by = 0;
// The signals whose disposition this process has set (but those that it found ignored at its
// start): a program that it starts gets them in their default handling.
sigset_t g_set_by_run;

void forget_entry_of_another_process() {
  if (g_entry_noted_by == getpid()) return;
  sigemptyset(&g_looked_at);
  sigemptyset(&g_ignored_at_entry);
  sigemptyset(&g_set_by_run);
  g_entry_noted_by = getpid();
}

// Notes the disposition that the signal had when the process started, unless it is known.
void note_start(int number, const struct sigaction& found) {
  if (sigismember(&g_looked_at, number) == 1) return;
  sigaddset(&g_looked_at, number);
  if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN) {
    sigaddset(&g_ignored_at_entry, number);
  }
}

// Gives the signal the disposition and notes the one that it had.
void set_disposition(int number, const struct sigaction& action) {
  struct sigaction found {};
  if (sigaction(number, &action, &found) != 0) return;
  note_start(number, found);
  sigaddset(&g_set_by_run, number);
}

// The same, unless the signal was ignored when the process started: then it is ignored again at
// once. The caller holds every signal off meanwhile, so that none comes in between; setting it
// ignored again discards one that waits.
void set_unless_ignored(int number, const struct sigaction& action) {
  struct sigaction found {};
  if (sigaction(number, &action, &found) != 0) return;
  note_start(number, found);
  if (ignored_at_start(number)) {
    sigaction(number, &found, nullptr);
  } else {
    sigaddset(&g_set_by_run, number);
  }
}

void ignore(int number) {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  struct sigaction found {};
  if (sigaction(number, &action, &found) != 0) return;
  note_start(number, found);
  // One ignored at the start stays ignored for the programs that the run starts too.
  if (!ignored_at_start(number)) sigaddset(&g_set_by_run, number);
}

// A byte into a self-pipe, from a handler. The pipe is non-blocking: a full pipe already wakes
// every reader.
void write_byte(int write_end) {
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(write_end, &byte, 1);
  errno = saved_errno;
}

void on_end_request(int number) {
  if (g_end_signal == 0) g_end_signal = number;
  write_byte(g_pipe[1]);
}

// A byte for a wait that watches the wake pipe: the signal may have come just before the wait
// began, which it then would not interrupt.
void wake() { write_byte(g_wake[1]); }

void on_window_change(int) {
  controlling_terminal().window_changed();
  wake();
}

void on_continue(int) {
  controlling_terminal().continue_signal();
  wake();
}

// The stop is the terminal's transition: the terminal given back, the stop, and the continue.
void on_stop(int number) {
  controlling_terminal().stop(number);
  wake();
}

// Gives the terminal back, ends the command that runs, then lets the signal do what it would
// have done: a faulting instruction faults again when the handler returns; a signal sent from
// outside, or one after which the program would go on (a breakpoint's SIGTRAP, a refused system
// call's SIGSYS), is sent again. Where that one cannot end the process either (the first process
// of a PID namespace ignores it), the process ends with the status that a shell shows for it.
void on_crash(int number, siginfo_t* info, void*) {
  const bool sent = info == nullptr || info->si_code <= 0;
  if (sent && ignored_at_start(number)) return;
  controlling_terminal().crash();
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

// A self-pipe: never inherited by a command, and non-blocking at both ends, so that a handler's
// write never waits and a drain ends when the pipe is empty.
void make_pipe(int (&pipe_ends)[2]) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  pipe_ends[0] = ends[0];
  pipe_ends[1] = ends[1];
}

// A handler whose interrupted calls go on: every wait that must notice an end request watches
// the pipe.
struct sigaction handler_action(void (*handler)(int), const sigset_t& mask) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  action.sa_flags = SA_RESTART;
  return action;
}

}  // namespace

// Async-signal-safe: a signal not looked at yet is looked at with sigaction(2), which is.
bool ignored_at_start(int number) {
  if (sigismember(&g_looked_at, number) != 1) {
    struct sigaction found {};
    if (sigaction(number, nullptr, &found) != 0) return false;
    note_start(number, found);
  }
  return sigismember(&g_ignored_at_entry, number) == 1;
}

const std::vector<int>& ignored() {
  forget_entry_of_another_process();
  static std::vector<int> ignored_by_the_run;
  static pid_t made_by = 0;
  if (made_by != getpid()) {
    ignored_by_the_run.clear();
    const auto add = [](int number) {
      if (!ignored_at_start(number)) ignored_by_the_run.push_back(number);
    };
    for (int number : kWriteSignals) add(number);
    for (int number : kInterrupts) add(number);
    made_by = getpid();
  }
  return ignored_by_the_run;
}

sigset_t defaults_for_programs() {
  sigset_t defaults = g_set_by_run;
  for (int number : ignored()) sigaddset(&defaults, number);
  return defaults;
}

void ignore_write_signals() {
  forget_entry_of_another_process();
  for (int number : kWriteSignals) ignore(number);
}

void install_handlers() {
  static bool done = false;
  if (done) return;
  done = true;
  forget_entry_of_another_process();
  make_pipe(g_pipe);
  make_pipe(g_wake);
  // Every signal held off while the dispositions change, so that none comes while one that was
  // ignored at the start is handled for a moment.
  sigset_t everything;
  sigset_t before;
  sigfillset(&everything);
  sigprocmask(SIG_BLOCK, &everything, &before);
  for (int number : kWriteSignals) ignore(number);
  for (int number : kInterrupts) ignore(number);

  sigset_t mask;
  sigemptyset(&mask);
  const struct sigaction end_request = handler_action(on_end_request, mask);
  for (int number : kEndRequests) set_unless_ignored(number, end_request);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
    set_unless_ignored(number, end_request);
  }
  set_disposition(SIGWINCH, handler_action(on_window_change, mask));
  set_disposition(SIGCONT, handler_action(on_continue, mask));
  // A stop's handler runs with the other stops held off, so that a stop that comes meanwhile
  // waits for its own turn.
  for (int number : kStops) sigaddset(&mask, number);
  for (int number : kStops) set_unless_ignored(number, handler_action(on_stop, mask));

  for (int number : kCrashes) {
    struct sigaction action {};
    action.sa_sigaction = on_crash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    if (sigaction(number, &action, &g_before_crash[number]) != 0) continue;
    note_start(number, g_before_crash[number]);
    sigaddset(&g_set_by_run, number);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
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

int wake_fd() { return g_wake[0]; }

void drain_wakes() {
  char bytes[64];
  while (g_wake[0] >= 0 && read(g_wake[0], bytes, sizeof bytes) > 0) {
  }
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
