#include "host/posix/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace hof {
namespace {

// The output processing that changes, adds or drops bytes of a frame; OPOST and ONLCR stay as
// the operator had them, since the renderer sends a line feed only in column 1, where LF and
// CR LF land alike.
constexpr tcflag_t kGarblingOutputFlags = OCRNL | ONOCR | ONLRET | OFILL | OFDEL
#if defined(OLCUC)
                                          | OLCUC
#endif
#if defined(NLDLY) && defined(CRDLY) && defined(TABDLY) && defined(BSDLY) && defined(VTDLY) && \
    defined(FFDLY)
                                          | NLDLY | CRDLY | TABDLY | BSDLY | VTDLY | FFDLY
#endif
    ;

// Holds the stops off for the lifetime of the object: a transition outside a handler must not
// stop half done.
class StopsHeldOff {
 public:
  StopsHeldOff() {
    sigset_t held;
    sigemptyset(&held);
    for (int number : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&held, number);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~StopsHeldOff() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  StopsHeldOff(const StopsHeldOff&) = delete;
  StopsHeldOff& operator=(const StopsHeldOff&) = delete;

 private:
  sigset_t before_;
};

bool holds(Holder holder) { return holder == Holder::run || holder == Holder::command; }

constinit PosixTerminalCalls g_posix_calls;
constinit Terminal g_controlling_terminal(g_posix_calls, Terminal::kOpenAtFirstUse);

}  // namespace

Terminal& controlling_terminal() { return g_controlling_terminal; }

int Terminal::fd() {
  int terminal = fd_.load();
  if (terminal != kOpenAtFirstUse) return terminal;
  terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  int expected = kOpenAtFirstUse;
  if (!fd_.compare_exchange_strong(expected, terminal)) {
    if (terminal >= 0) close(terminal);  // a handler opened it meanwhile
    terminal = expected;
  }
  return terminal;
}

// As the first process of a PID namespace whose process group lies outside it, both numbers
// read 0: the group is then taken as the foreground, which it is as the namespace is made.
bool Terminal::in_foreground() {
  const int terminal = fd();
  return terminal >= 0 && calls_->foreground(terminal) == calls_->own_group();
}

int Terminal::foreground_group() {
  const int terminal = fd();
  return terminal < 0 ? -1 : calls_->foreground(terminal);
}

// While the run holds the terminal its foreground changes only with a stop, a continue or a
// command, each of which moves the holder or notes a change: the answer that the terminal gave
// last holds until then. While a command holds it, the command may give the foreground to whom
// it likes: the terminal is asked every time.
bool Terminal::may_draw() {
  const unsigned changes = changes_;
  const Holder holder = holder_;
  if (!holds(holder)) return false;
  if (holder == Holder::run && foreground_confirmed_ == changes) return true;
  const bool ours = foreground_is_ours();
  if (ours && holder == Holder::run) foreground_confirmed_ = changes;
  return ours;
}

bool Terminal::foreground_is_ours() {
  const int foreground = foreground_group();
  return foreground == calls_->own_group() || (borrower_ > 0 && foreground == borrower_);
}

TerminalState Terminal::state() const {
  return {holder_, wanted_, in_force_, borrower_, command_stopped_};
}

// --- The run's own terminal: the take-over, the give-back, the end. ---

void Terminal::take_over() {
  const int terminal = fd();
  if (terminal < 0) return;
  wait_for_foreground(wanted_ == Settings::lent);
  if (!saved_ && !save_settings(terminal)) return;
  wanted_ = Settings::runs;
  if (!in_foreground()) {
    set_holder(Holder::other);
    return;
  }
  set_holder(Holder::run);
  in_force_ = Settings::runs;
  calls_->set_settings(terminal, runs_);
}

void Terminal::give_back() {
  if (!saved_) return;
  const StopsHeldOff held;
  wanted_ = Settings::lent;
  if (in_force_ == Settings::runs) in_force_ = Settings::operators;
  if (!in_foreground()) return;  // the settings are the foreground's, and stay as they are
  in_force_ = Settings::lent;
  calls_->set_settings(fd(), lent_);
}

void Terminal::end() {
  // The hand-back goes out under the run's output flags, which nothing garbles; the operator's
  // own come back after it.
  give_back();
  if (in_foreground()) send_handback(kHandbackWaitMs);
  set_holder(Holder::other);
  if (!saved_) return;
  const StopsHeldOff held;
  wanted_ = Settings::operators;
  in_force_ = Settings::operators;
  if (in_foreground()) calls_->set_settings(fd(), operators_);
}

bool Terminal::save_settings(int terminal) {
  if (!calls_->get_settings(terminal, operators_)) return false;
  runs_ = operators_;
  runs_.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  runs_.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
  runs_.c_oflag &= static_cast<tcflag_t>(~kGarblingOutputFlags);
  runs_.c_cc[VMIN] = 1;
  runs_.c_cc[VTIME] = 0;
  lent_ = operators_;
  lent_.c_oflag = runs_.c_oflag;
  saved_ = true;
  return true;
}

// Stops (as the system stops a process that touches its terminal from the background) while
// someone else has the foreground, until the run is brought to it, an end request arrives, or
// the stop does not take place.
void Terminal::wait_for_foreground(bool after_a_command) {
  const int own = calls_->own_group();
  const bool stopping_before = stopping_.exchange(true);
  bool went_on = true;
  int foreground = foreground_group();
  while (went_on && foreground > 0 && foreground != own && !calls_->end_requested()) {
    went_on = stop_once(SIGTTOU);
    foreground = foreground_group();
  }
  stopping_ = stopping_before;
  // The system discards the stop of a run that nobody could continue. A group that a command
  // gave the foreground to keeps it after the command: only the run can take it back.
  if (!went_on && after_a_command && foreground > 0 && foreground != own &&
      !calls_->end_requested()) {
    calls_->set_foreground(fd(), own);
  }
}

// --- The foreground lent to a command. ---

void Terminal::lend_to(int group) {
  if (group <= 0) return;
  borrower_ = group;
  if (holder_ == Holder::run) set_holder(Holder::command);
  if (in_foreground()) calls_->set_foreground(fd(), group);
}

void Terminal::keep_lent() {
  const int group = borrower_;
  if (group <= 0) return;
  const int own = calls_->own_group();
  const int foreground = foreground_group();
  if (foreground == own) calls_->set_foreground(fd(), group);
  if (foreground <= 0 || (command_stopped_ && foreground == own)) {
    command_stopped_ = false;
    calls_->kill(-group, SIGCONT);
  }
}

void Terminal::command_stopped() {
  command_stopped_ = true;
  if (take_from_command() && !calls_->ignored_at_start(SIGTSTP)) {
    const StopsHeldOff held;
    stop(SIGTSTP);  // continued, the run lends the terminal again as keep_lent does
    return;
  }
  keep_lent();  // the run does not stop: the command goes on at once
}

void Terminal::take_back() {
  take_from_command();
  borrower_ = 0;
  command_stopped_ = false;
  if (holder_ == Holder::command) set_holder(in_foreground() ? Holder::run : Holder::other);
}

// Only from the command's own group, or from a group with no process left (a command that took
// the foreground and died before its start). True when another group has the foreground, whether
// or not it was taken back.
bool Terminal::take_from_command() {
  const int foreground = foreground_group();
  if (foreground <= 0 || foreground == calls_->own_group()) return false;
  const bool empty = calls_->kill(-foreground, 0) == ESRCH;
  if (foreground == borrower_ || empty) calls_->set_foreground(fd(), calls_->own_group());
  return true;
}

// --- Stops, continues, crashes: the handlers' transitions. ---

void Terminal::stop(int number) {
  const int saved_errno = errno;
  hand_back_now();
  lose_screen(holds(holder_) ? Holder::nobody : holder_.load());
  // The stop settles its own continue.
  const bool stopping_before = stopping_.exchange(true);
  const bool went_on = stop_once(number);
  stopping_ = stopping_before;
  continued(went_on);
  errno = saved_errno;
}

void Terminal::continue_signal() {
  ++continues_;
  ++changes_;
  redraw_ = true;
  if (!stopping_) continue_pending_ = true;
}

void Terminal::settle_continue() {
  if (continue_pending_.exchange(false)) continued(true);
}

void Terminal::window_changed() { redraw_ = true; }

void Terminal::crash() {
  // The command's process group would go on running after the run: it gets the end request that
  // it would have got at the run's end, and a stopped one goes on to act on it. The terminal that
  // the run lent it comes back for the hand-back, as at the run's end: the cursor in its own
  // shape, the operator's output flags.
  const int command = borrower_;
  if (command > 0) {
    calls_->kill(-command, SIGTERM);
    calls_->kill(-command, SIGCONT);
    take_from_command();
  }
  hand_back_now();
  set_holder(Holder::nobody);
}

// True when the process was stopped and has been continued (a SIGCONT came meanwhile).
bool Terminal::stop_once(int number) {
  const int before = continues_;
  calls_->stop(number);
  return continues_ != before;
}

// The run goes on after a stop (went_on: it was stopped and continued). Continued in the
// background while it wants its mode, it stops again until it has the foreground. With an end
// request waiting (a shell's "kill %1": SIGTERM, then SIGCONT) it lets the terminal go. In the
// foreground it takes the terminal over again; with a command, the command has it again; in the
// background the terminal is someone else's.
void Terminal::continued(bool went_on) {
  const int own = calls_->own_group();
  const bool stopping_before = stopping_.exchange(true);
  while (went_on && wanted_ == Settings::runs && !calls_->end_requested()) {
    const int foreground = foreground_group();
    if (foreground <= 0 || foreground == own) break;
    lose_screen(Holder::other);
    went_on = stop_once(SIGTTOU);
  }
  stopping_ = stopping_before;
  if (calls_->end_requested()) {
    let_go();
    return;
  }
  redraw_ = true;
  const int terminal = fd();
  const int foreground = foreground_group();
  if (wanted_ == Settings::runs) {
    if (foreground == own && terminal >= 0) {
      take_over_again(terminal);
    } else {
      lose_screen(Holder::other);
    }
    return;
  }
  if (wanted_ != Settings::lent) return;
  const int command = borrower_;
  const bool lent = command > 0 && foreground == command;
  if (foreground == own || lent) {
    set_holder(command > 0 ? Holder::command : Holder::run);
  } else {
    lose_screen(Holder::other);
  }
  // The run draws the command's output: with the foreground back (before it lends it on), the
  // run's output flags go in place again beside whatever settings are in force, wherever the
  // terminal does not hold them: the shell's settings after a stop, or output flags changed
  // from outside while the run was stopped (a SIGSTOP runs no handler that would tell).
  termios now{};
  if (foreground == own && terminal >= 0 && calls_->get_settings(terminal, now)) {
    in_force_ = Settings::lent;
    if (now.c_oflag != runs_.c_oflag) {
      now.c_oflag = runs_.c_oflag;
      calls_->set_settings(terminal, now);
    }
  }
  keep_lent();
}

// The settings in force are compared with the run's: after a stop that ran no handler (SIGSTOP)
// the shell has had the terminal in its own settings.
void Terminal::take_over_again(int terminal) {
  if (!saved_) return;
  in_force_ = Settings::runs;
  termios now{};
  if (!calls_->get_settings(terminal, now) || !same_settings(now, runs_)) {
    calls_->set_settings(terminal, runs_);
  }
  set_holder(Holder::run);
}

// Someone else may use the terminal from now on; nothing is drawn until it is the run's again.
// From the background the settings in force are the foreground's, whatever they are: a stop that
// ran no handler left the run's own behind, which the shell then replaces with its own.
void Terminal::lose_screen(Holder now) {
  set_holder(now);
  if (in_force_ != Settings::operators && !in_foreground()) in_force_ = Settings::operators;
}

// For the end of the run while it is stopped or continued with an end request waiting: nothing
// more is drawn; a terminal still in the run's settings in the foreground, after a SIGSTOP, gets
// the hand-back bytes at once.
void Terminal::let_go() {
  const bool foreground = in_foreground();
  if (holds(holder_) && in_force_ != Settings::operators && foreground) send_handback(0);
  set_holder(Holder::nobody);
  if (!foreground) in_force_ = Settings::operators;
}

// In the foreground, with the run's settings (or its output flags) in force: the hand-back and
// the operator's settings. From the background the terminal is the shell's, its settings and
// its screen, and they stay as they are.
void Terminal::hand_back_now() {
  if (in_force_ == Settings::operators || !in_foreground()) return;
  // The hand-back first, under the run's output flags, which nothing garbles.
  send_handback(0);  // a full terminal is not waited for: the settings matter more
  in_force_ = Settings::operators;
  calls_->set_settings(fd(), operators_);
}

// --- The state of the tests. ---

void Terminal::enter(const TerminalState& state) {
  const int terminal = fd();
  if (!saved_ && terminal >= 0) save_settings(terminal);
  set_holder(state.holder);
  wanted_ = state.wanted;
  in_force_ = state.in_force;
  borrower_ = state.borrower;
  command_stopped_ = state.command_stopped;
}

void Terminal::reset() {
  const int terminal = fd_.exchange(given_fd_);
  if (given_fd_ == kOpenAtFirstUse && terminal >= 0) close(terminal);
  saved_ = false;
  set_holder(Holder::other);
  wanted_ = Settings::operators;
  in_force_ = Settings::operators;
  borrower_ = 0;
  command_stopped_ = false;
  continues_ = 0;
  stopping_ = false;
  continue_pending_ = false;
  redraw_ = false;
  handback_ = first_handback();
  handback_size_ = sequence::kHandback.size();
}

}  // namespace hof
