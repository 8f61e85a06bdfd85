// The keyboard on a POSIX terminal: the controlling terminal's input queue. The queue is watched
// with FIONREAD, waited on with an edge-triggered epoll(7), and read only by read_key (which
// polls). Every wait also watches the end request's self-pipe, so a request to end the run wakes
// it at once; a wait for input, and read_key's wait for the first byte of a key, watch the wake
// pipe too, so that a resize, a continue or a stop that came just before it began is drawn at
// once, not at the next key.
//
// The key that ends a pause stays typed ahead, so the queue polls readable for the rest of the
// run; a wait for input that polled the terminal would return at once, and one that left it out
// would sleep to its limit. The edge-triggered watch wakes on each byte as it arrives instead,
// however many wait already.
#include "host/keyboard.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>

#include "host/posix/signals.h"
#include "host/posix/terminal.h"
#include "screen/control_codes.h"

namespace hof {
namespace {

using Clock = std::chrono::steady_clock;

// The bytes of one key (an escape sequence) that arrive within this time of its first byte
// belong to it; a slow remote link spreads them out.
constexpr std::chrono::milliseconds kKeyWindow{100};
// The terminal's input queue holds this many bytes at most; a full queue cannot grow.
constexpr std::size_t kFullQueue = 4095;

bool is_final_byte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7e; }

class PosixKeyboard final : public Keyboard {
 public:
  PosixKeyboard() = default;
  PosixKeyboard(const PosixKeyboard&) = delete;
  PosixKeyboard& operator=(const PosixKeyboard&) = delete;
  ~PosixKeyboard() override {
    if (arrivals_ >= 0) close(arrivals_);
  }

  std::size_t waiting_bytes() override {
    if (terminal_ < 0 || hung_up_) return 0;
    int count = 0;
    if (ioctl(terminal_, FIONREAD, &count) != 0) hung_up_ = true;
    if (hung_up_ || count < 0) return 0;
    return static_cast<std::size_t>(count);
  }

  void wait_for_input(std::chrono::milliseconds limit) override {
    if (signals::end_requested()) return;
    // Beyond what poll(2) takes (24 days) a wait has no limit: -1.
    const int limit_ms = limit.count() > std::numeric_limits<int>::max()
                             ? -1
                             : static_cast<int>(std::max<std::int64_t>(limit.count(), 0));
    if (!watching_arrivals()) {
      // Without the watch a queue that holds keys would poll readable at once: then only the
      // limit, or an end request, ends the wait.
      wait(terminal_ >= 0 && !hung_up_ && waiting_bytes() == 0, false, limit_ms);
      return;
    }
    epoll_event events[3];
    // A signal (a resize, a continue) ends the wait too: the caller looks again at once. One that
    // came just before the wait began, which cannot interrupt it, left a byte in the wake pipe.
    const int ready = epoll_wait(arrivals_, events, 3, limit_ms);
    for (int i = 0; i < ready; ++i) {
      // A terminal that hung up would report itself for ever: from now on there is no keyboard.
      if (events[i].data.fd == terminal_ && (events[i].events & (EPOLLHUP | EPOLLERR)) != 0) {
        hung_up_ = true;
      }
      if (events[i].data.fd == signals::wake_fd()) signals::drain_wakes();
    }
  }

  void make_room() override {
    if (waiting_bytes() >= kFullQueue) discard_waiting();
  }

  void discard_waiting() override {
    if (terminal_ >= 0) tcflush(terminal_, TCIFLUSH);
  }

  bool read_key() override {
    if (terminal_ < 0 || hung_up_) return true;
    unsigned char byte = 0;
    // Only the wait for a key's first byte gives way to a signal; a key typed with it stays in
    // the queue for the next read.
    do {
      const Ready ready = wait(true, true, -1);
      if (ready == Ready::woken) return false;
      if (ready == Ready::neither || hung_up_) return true;
    } while (!read_byte(byte));
    if (byte != kEsc) return true;
    // A cursor or function key: ESC, then "[" or "O", parameters, and a final byte; Alt with a
    // key: ESC and that key. A signal among its bytes leaves its byte in the wake pipe for the
    // next wait, and the key whole.
    const auto deadline = Clock::now() + kKeyWindow;
    if (!next_byte_before(deadline, byte) || (byte != '[' && byte != 'O')) return true;
    const bool one_more = byte == 'O';  // SS3: a single final byte follows
    while (next_byte_before(deadline, byte)) {
      if (one_more || is_final_byte(byte)) return true;
    }
    return true;
  }

 private:
  // What a wait ended on: the terminal readable, a signal's byte in the wake pipe (drained), or
  // neither (the limit, an end request, a terminal that hung up).
  enum class Ready { terminal, woken, neither };

  // Sleeps until the terminal is readable (when watched), a signal has woken the run (when the
  // wake pipe is watched), the limit passes (-1: no limit) or an end request arrives. A wake
  // comes first: the key that came with it waits in the queue for the next read.
  Ready wait(bool watch_terminal, bool watch_wakes, int limit_ms) {
    if (signals::end_requested()) return Ready::neither;
    pollfd fds[3];
    nfds_t count = 0;
    int terminal_slot = -1;
    int wake_slot = -1;
    if (watch_terminal) {
      terminal_slot = static_cast<int>(count);
      fds[count++] = {terminal_, POLLIN, 0};
    }
    if (watch_wakes && signals::wake_fd() >= 0) {
      wake_slot = static_cast<int>(count);
      fds[count++] = {signals::wake_fd(), POLLIN, 0};
    }
    if (signals::end_fd() >= 0) fds[count++] = {signals::end_fd(), POLLIN, 0};
    if (count == 0 && limit_ms < 0) return Ready::neither;
    int ready;
    do {
      ready = poll(fds, count, limit_ms);
    } while (ready < 0 && errno == EINTR && !signals::end_requested());
    if (ready <= 0 || signals::end_requested()) return Ready::neither;
    if (wake_slot >= 0 && (fds[wake_slot].revents & POLLIN) != 0) {
      signals::drain_wakes();
      return Ready::woken;
    }
    if (terminal_slot < 0) return Ready::neither;
    const short events = fds[terminal_slot].revents;
    if ((events & POLLIN) != 0) return Ready::terminal;
    // A terminal that hung up would poll ready for ever: from now on there is no keyboard.
    if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) hung_up_ = true;
    return Ready::neither;
  }

  // The next byte of the queue, waited for until the deadline.
  bool next_byte_before(Clock::time_point deadline, unsigned char& byte) {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 ||
          wait(true, false, static_cast<int>(left.count())) != Ready::terminal) {
        return false;
      }
      if (read_byte(byte)) return true;
      if (hung_up_) return false;
    }
  }

  // One byte of the queue; false when there is none after all (the descriptor is non-blocking).
  // An end of the input, or a read that fails for good (a process in the background of a
  // terminal that no shell can bring back gets EIO), leaves the run without a keyboard.
  bool read_byte(unsigned char& byte) {
    ssize_t got;
    do {
      got = read(terminal_, &byte, 1);
    } while (got < 0 && errno == EINTR && !signals::end_requested());
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) hung_up_ = true;
    return got == 1;
  }

  // Whether the watch of arrivals is in place: the terminal, edge-triggered (each byte that
  // arrives reports itself once, however many wait, until a wait takes the report), and the
  // end request's self-pipe and the wake pipe once they are there. Made at the first wait.
  bool watching_arrivals() {
    if (terminal_ < 0 || hung_up_) return false;
    if (arrivals_ < 0) {
      if (arrivals_tried_) return false;
      arrivals_tried_ = true;
      const int watch = epoll_create1(EPOLL_CLOEXEC);
      if (watch < 0) return false;
      if (!add_to(watch, terminal_, EPOLLIN | EPOLLET)) {
        close(watch);
        return false;
      }
      arrivals_ = watch;
    }
    if (!end_watched_ && signals::end_fd() >= 0) {
      end_watched_ = add_to(arrivals_, signals::end_fd(), EPOLLIN);
    }
    if (!wake_watched_ && signals::wake_fd() >= 0) {
      wake_watched_ = add_to(arrivals_, signals::wake_fd(), EPOLLIN);
    }
    return true;
  }

  static bool add_to(int watch, int descriptor, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = descriptor;
    return epoll_ctl(watch, EPOLL_CTL_ADD, descriptor, &event) == 0;
  }

  int terminal_ = controlling_terminal().fd();
  bool hung_up_ = false;
  int arrivals_ = -1;  // the epoll instance of the waits for input; -1 until the first
  bool arrivals_tried_ = false;
  bool end_watched_ = false;
  bool wake_watched_ = false;
};

}  // namespace

std::unique_ptr<Keyboard> make_posix_keyboard() { return std::make_unique<PosixKeyboard>(); }

}  // namespace hof
