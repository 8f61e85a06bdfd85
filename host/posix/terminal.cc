#include "host/posix/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <initializer_list>

#include "screen/sequences.h"

namespace hof::terminal {
namespace {

// Read by the handlers of stops, continues and crashes. The flags change before the settings
// do, so a handler that runs in between sees a state on the safe side: at worst it gives back
// settings that are already given back, or takes over settings that are about to be taken over.
termios g_original{};
termios g_run{};
termios g_lent{};  // for a command: the operator's settings with the run's output flags
volatile sig_atomic_t g_saved = 0;
volatile sig_atomic_t g_wanted = 0;         // between enter_run_mode and restore_settings
volatile sig_atomic_t g_output_wanted = 0;  // between enter_run_mode and restore_all_settings
volatile sig_atomic_t g_taken_over = 0;     // the run's settings are in force
volatile sig_atomic_t g_output_taken = 0;   // the run's output flags alone are in force
volatile sig_atomic_t g_screen = 0;         // the terminal shows what the run drew on it
volatile sig_atomic_t g_borrower = 0;       // the process group of the command that runs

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

// The hand-back bytes, for the handlers to send as they stand.
constexpr std::size_t kHandbackRoom = 128;
constexpr std::array<char, kHandbackRoom> first_handback() {
  std::array<char, kHandbackRoom> bytes{};
  for (std::size_t i = 0; i < sequence::kHandback.size(); ++i) bytes[i] = sequence::kHandback[i];
  return bytes;
}
std::array<char, kHandbackRoom> g_handback = first_handback();
volatile sig_atomic_t g_handback_size = static_cast<sig_atomic_t>(sequence::kHandback.size());
static_assert(sequence::kHandback.size() <= kHandbackRoom);

// Blocks the given signals for the lifetime of the object.
class SignalBlock {
 public:
  explicit SignalBlock(std::initializer_list<int> numbers) {
    sigset_t held;
    sigemptyset(&held);
    for (int number : numbers) sigaddset(&held, number);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_;
};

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

// Hands the terminal's foreground to the group, also from the background.
void hand_foreground_to(int terminal, int group) {
  const SignalBlock block{SIGTTOU};
  tcsetpgrp(terminal, static_cast<pid_t>(group));
}

// Whether the process group has no process left.
bool group_is_empty(int group) { return group > 0 && kill(-group, 0) != 0 && errno == ESRCH; }

}  // namespace

int fd() {
  // Never closed: it serves until the process ends. Non-blocking, so that no write to a
  // terminal that takes no output can outlast a request to end the run.
  static const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  return terminal;
}

// As the first process of a PID namespace whose process group lies outside it, both numbers
// read 0: the group is then taken as the foreground, which it is as the namespace is made.
bool in_foreground() {
  const int terminal = fd();
  return terminal >= 0 && tcgetpgrp(terminal) == getpgrp();
}

void enter_run_mode() {
  const int terminal = fd();
  if (terminal < 0) return;
  if (g_saved == 0) {
    if (tcgetattr(terminal, &g_original) != 0) return;
    g_run = g_original;
    g_run.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    g_run.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
    g_run.c_oflag &= static_cast<tcflag_t>(~kGarblingOutputFlags);
    g_run.c_cc[VMIN] = 1;
    g_run.c_cc[VTIME] = 0;
    g_lent = g_original;
    g_lent.c_oflag = g_run.c_oflag;
    g_saved = 1;
  }
  g_wanted = 1;
  g_output_wanted = 1;
  if (!in_foreground()) return;
  g_taken_over = 1;
  g_output_taken = 0;
  g_screen = 1;
  tcsetattr(terminal, TCSANOW, &g_run);
}

void restore_settings() {
  if (g_saved == 0) return;
  // Giving back must not stop half done.
  const SignalBlock block{SIGTSTP, SIGTTIN, SIGTTOU};
  g_wanted = 0;
  g_taken_over = 0;
  if (!in_foreground()) return;
  g_output_taken = g_output_wanted;
  tcsetattr(fd(), TCSANOW, g_output_wanted != 0 ? &g_lent : &g_original);
}

void restore_all_settings() {
  g_output_wanted = 0;
  g_output_taken = 0;
  restore_settings();
}

bool wants_terminal() { return g_wanted != 0; }

void restore_settings_now() {
  if (g_taken_over == 0 && g_output_taken == 0) return;
  const int terminal = fd();
  // The run's settings are in force only while it has the foreground. From the background the
  // terminal is the shell's, its settings and its screen, and they stay as they are.
  if (tcgetpgrp(terminal) != getpgrp()) return;
  // The hand-back first, under the run's output flags, which nothing garbles.
  send_handback(0);  // a full terminal is not waited for: the settings matter more
  g_taken_over = 0;
  g_output_taken = 0;
  tcsetattr(terminal, TCSANOW, &g_original);
}

void set_handback(std::string_view bytes) {
  if (bytes.size() > kHandbackRoom) return;
  // No handler may send it half changed.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  for (std::size_t i = 0; i < bytes.size(); ++i) g_handback[i] = bytes[i];
  g_handback_size = static_cast<sig_atomic_t>(bytes.size());
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void send_handback(int wait_ms) {
  const int terminal = fd();
  if (terminal < 0) return;
  const std::string_view handback(g_handback.data(), static_cast<std::size_t>(g_handback_size));
  std::string_view bytes = handback;
  bool flushed = false;
  while (!bytes.empty()) {
    const ssize_t written = write(terminal, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written == 0 || errno != EAGAIN) return;  // hung up
    if (wait_ms > 0) {
      pollfd ready{terminal, POLLOUT, 0};
      poll(&ready, 1, wait_ms);
      wait_ms = 0;
      continue;
    }
    // A stalled link: the queued output (a frame, or the start of this hand-back) is thrown
    // away, and the whole hand-back goes into the empty queue. Only the foreground's own output
    // may be thrown away.
    if (flushed || tcgetpgrp(terminal) != getpgrp()) return;
    tcflush(terminal, TCOFLUSH);
    flushed = true;
    bytes = handback;
  }
}

void hand_back_at_end() {
  const int terminal = fd();
  if (terminal < 0 || tcgetpgrp(terminal) != getpgrp()) return;
  send_handback(kHandbackWaitMs);
}

void enter_run_mode_again() {
  if (g_wanted == 0 || g_saved == 0 || !in_foreground()) return;
  const int terminal = fd();
  termios now{};
  g_taken_over = 1;
  if (tcgetattr(terminal, &now) != 0 || !same_settings(now, g_run)) {
    tcsetattr(terminal, TCSANOW, &g_run);
  }
  g_screen = 1;
}

void screen_lost() {
  g_screen = 0;
  // The settings in force from now on are the foreground's, whatever they are: a stop that ran
  // no handler left the run's own behind, which the shell then replaces with its own.
  if (!in_foreground()) {
    g_taken_over = 0;
    g_output_taken = 0;
  }
}

void note_continue() {
  if (g_wanted != 0) {
    if (in_foreground()) {
      enter_run_mode_again();
    } else {
      screen_lost();
    }
    return;
  }
  const int foreground = foreground_group();
  const bool ours = foreground == getpgrp() || (g_borrower > 0 && foreground == g_borrower);
  g_screen = ours ? 1 : 0;
  // A command runs, and the run draws its output: with the foreground back (before it lends it
  // on), the run's output flags go in place again beside whatever settings are in force.
  termios now{};
  if (g_output_wanted != 0 && g_output_taken == 0 && in_foreground() &&
      tcgetattr(fd(), &now) == 0) {
    g_output_taken = 1;
    now.c_oflag = g_run.c_oflag;
    tcsetattr(fd(), TCSANOW, &now);
  }
}

void let_go() {
  if (g_screen != 0 && (g_taken_over != 0 || g_output_taken != 0) && in_foreground()) {
    send_handback(0);
  }
  g_screen = 0;
}

bool may_draw() {
  if (g_screen == 0) return false;
  const int foreground = foreground_group();
  return foreground == getpgrp() || (g_borrower > 0 && foreground == g_borrower);
}

void lend_to(int group) {
  if (group <= 0) return;
  g_borrower = group;
  const int terminal = fd();
  if (terminal >= 0 && tcgetpgrp(terminal) == getpgrp()) hand_foreground_to(terminal, group);
}

void take_foreground_from(int group) {
  const int terminal = fd();
  if (terminal < 0) return;
  const int foreground = tcgetpgrp(terminal);
  if (foreground <= 0 || foreground == getpgrp()) return;
  if (foreground == group || group_is_empty(foreground)) hand_foreground_to(terminal, getpgrp());
}

void end_lending() { g_borrower = 0; }

int borrower() { return g_borrower; }

int foreground_group() {
  const int terminal = fd();
  return terminal < 0 ? -1 : static_cast<int>(tcgetpgrp(terminal));
}

}  // namespace hof::terminal
