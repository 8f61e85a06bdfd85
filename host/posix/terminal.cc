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

// Read by the handlers of stops and of SIGCONT. The flags change before the settings do, so a
// handler that runs in between sees a state on the safe side: at worst it gives back settings
// that are already given back, or takes over settings that are about to be taken over.
termios g_original{};
termios g_run{};
volatile sig_atomic_t g_saved = 0;
volatile sig_atomic_t g_wanted = 0;      // between enter_run_mode and restore_settings
volatile sig_atomic_t g_taken_over = 0;  // the run's settings are in force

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

}  // namespace

int fd() {
  // Never closed: it serves until the process ends. Non-blocking, so that no write to a
  // terminal that takes no output can outlast a request to end the run.
  static const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  return terminal;
}

void enter_run_mode() {
  const int terminal = fd();
  if (terminal < 0) return;
  if (g_saved == 0) {
    if (tcgetattr(terminal, &g_original) != 0) return;
    g_run = g_original;
    g_run.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    g_run.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
    g_run.c_cc[VMIN] = 1;
    g_run.c_cc[VTIME] = 0;
    g_saved = 1;
  }
  g_wanted = 1;
  g_taken_over = 1;
  // From the background this stops the process (SIGTTOU) until it is brought to the
  // foreground, as a program that takes over its terminal should.
  tcsetattr(terminal, TCSANOW, &g_run);
}

void restore_settings() {
  if (g_saved == 0) return;
  // Giving back is harmless from the background, and must not stop half done.
  const SignalBlock block{SIGTSTP, SIGTTIN, SIGTTOU};
  g_wanted = 0;
  g_taken_over = 0;
  tcsetattr(fd(), TCSANOW, &g_original);
}

void restore_settings_now() {
  if (g_taken_over == 0) return;
  const int terminal = fd();
  // The run's settings are in force only while it has the foreground. From the background (a
  // take-over that stops the run before it takes effect) the terminal is the shell's, its
  // settings and its screen; the take-over, restarted after the continue, takes effect then.
  if (tcgetpgrp(terminal) != getpgrp()) return;
  g_taken_over = 0;
  tcsetattr(terminal, TCSANOW, &g_original);
  send_handback(0);  // a full terminal is not waited for: the settings matter more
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
  if (g_wanted == 0 || g_taken_over == 1) return;
  const int terminal = fd();
  if (tcgetpgrp(terminal) != getpgrp()) return;
  g_taken_over = 1;
  tcsetattr(terminal, TCSANOW, &g_run);
}

int foreground_group() {
  const int terminal = fd();
  return terminal < 0 ? -1 : static_cast<int>(tcgetpgrp(terminal));
}

void set_foreground_group(int group) {
  const int terminal = fd();
  if (terminal < 0 || group <= 0) return;
  // A process may hand the terminal on from the background only with SIGTTOU held off.
  const SignalBlock block{SIGTTOU};
  tcsetpgrp(terminal, static_cast<pid_t>(group));
}

}  // namespace hof::terminal
