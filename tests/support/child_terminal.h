// Test support: a fresh pseudo-terminal for a test's child process (see child_process.h). The
// child starts a session of its own, with the new terminal as its controlling terminal (or with
// none), so that what it does to "its" terminal never reaches the one the tests were started
// from. From the terminal's main side the child then types keys and reads back what was written
// to the terminal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace hof {

// Its descriptors stay open until the child ends: closing the main side earlier would hang the
// terminal up and end the child by SIGHUP.
class ChildTerminal {
 public:
  ChildTerminal() = default;
  ChildTerminal(const ChildTerminal&) = delete;
  ChildTerminal& operator=(const ChildTerminal&) = delete;

  // In the child: a new session whose controlling terminal is a new pseudo-terminal of the size
  // given, in its usual settings except that output goes out unprocessed (no LF to CR LF), so
  // that the main side reads exactly the bytes written. False when that cannot be had.
  bool become_controlling(int rows = 25, int columns = 80) {
    return setsid() >= 0 && open_pair(rows, columns) && ioctl(subsidiary_, TIOCSCTTY, 0) == 0;
  }

  // In the child: a new session without a controlling terminal, and a new pseudo-terminal that
  // is nobody's controlling terminal.
  bool stay_detached(int rows = 25, int columns = 80) {
    return setsid() >= 0 && open_pair(rows, columns);
  }

  int main_side() const { return main_; }
  int subsidiary() const { return subsidiary_; }

  // Whether the descriptor reaches this terminal as the child's controlling terminal (opened as
  // /dev/tty, say): the terminal whose session is the child's own.
  bool is_controlling(int fd) const {
    return fd >= 0 && isatty(fd) == 1 && tcgetsid(fd) == getsid(0) &&
           tcgetsid(subsidiary_) == getsid(0);
  }

  // Types the bytes, as keys pressed at the terminal.
  bool type(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t written = write(main_, bytes.data(), bytes.size());
      if (written <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

  // The number of bytes waiting in the terminal's input queue (in canonical mode: in its
  // complete lines).
  int queue_length() const {
    int count = -1;
    return ioctl(subsidiary_, FIONREAD, &count) == 0 ? count : -1;
  }

  // Waits until the input queue holds exactly the count of bytes; false after the bound.
  bool wait_for_queue(int count, std::chrono::milliseconds bound = std::chrono::seconds(5)) const {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (queue_length() != count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Sets the window's size, as a terminal emulator does when its window is resized (the
  // foreground group gets SIGWINCH).
  bool resize(int rows, int columns) const {
    winsize window{};
    window.ws_row = static_cast<unsigned short>(rows);
    window.ws_col = static_cast<unsigned short>(columns);
    return ioctl(main_, TIOCSWINSZ, &window) == 0;
  }

  // Hands the terminal's foreground to the process group, also from the background (with
  // SIGTTOU held off meanwhile).
  bool hand_foreground_to(pid_t group) const {
    sigset_t held;
    sigset_t before;
    sigemptyset(&held);
    sigaddset(&held, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &held, &before);
    const bool handed = tcsetpgrp(subsidiary_, group) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return handed;
  }

  // Marks the end of what has been written to the terminal so far: read_to_mark then reads up
  // to here. The mark goes through the terminal as output, behind every byte written before it.
  bool write_mark() const {
    return write(subsidiary_, kMark.data(), kMark.size()) == static_cast<ssize_t>(kMark.size());
  }

  // What the terminal received from the last mark read (or from its start) up to the next mark;
  // nullopt when no mark arrives within the bound.
  std::optional<std::string> read_to_mark(
      std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      const std::size_t mark = received_.find(kMark);
      if (mark != std::string::npos) {
        std::string before = received_.substr(0, mark);
        received_.erase(0, mark + kMark.size());
        return before;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd ready{main_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[65536];
      const ssize_t got = read(main_, buffer, sizeof buffer);
      if (got <= 0) return std::nullopt;
      received_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  // What has been written to the terminal since the last mark read: write_mark and read_to_mark.
  std::optional<std::string> take_output() {
    if (!write_mark()) return std::nullopt;
    return read_to_mark();
  }

  // Everything written to the terminal and not yet taken, read until nothing more arrives for a
  // fifth of a second (at most five seconds in all): for a terminal whose output queue may be
  // too full to take a mark.
  std::string drain() {
    std::string drained = std::move(received_);
    received_.clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    pollfd ready{main_, POLLIN, 0};
    while (std::chrono::steady_clock::now() < deadline && poll(&ready, 1, 200) == 1) {
      char buffer[65536];
      const ssize_t got = read(main_, buffer, sizeof buffer);
      if (got <= 0) break;
      drained.append(buffer, static_cast<std::size_t>(got));
    }
    return drained;
  }

  // Closes the main side: the terminal hangs up, as when its window is closed. Its session
  // leader and foreground group get SIGHUP.
  void hang_up() {
    close(main_);
    main_ = -1;
  }

 private:
  // A text that the code under test never writes.
  static constexpr std::string_view kMark = "<<hof test: end of output>>";

  bool open_pair(int rows, int columns) {
    main_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (main_ < 0 || grantpt(main_) != 0 || unlockpt(main_) != 0) return false;
    const char* name = ptsname(main_);
    if (name == nullptr) return false;
    subsidiary_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (subsidiary_ < 0 || tcgetattr(subsidiary_, &settings) != 0) return false;
    settings.c_oflag &= static_cast<tcflag_t>(~OPOST);
    return tcsetattr(subsidiary_, TCSANOW, &settings) == 0 && resize(rows, columns);
  }

  int main_ = -1;
  int subsidiary_ = -1;
  std::string received_;  // read from the main side, not yet taken
};

// Writes to a non-blocking descriptor of a terminal that nobody reads until the terminal takes
// no more, also once its reader's side has taken in what it can: a stalled link. Gives the
// number of bytes written.
inline std::size_t fill_output_queue(int fd) {
  const std::string bytes(4096, 'x');
  std::size_t total = 0;
  for (int round = 0; round < 100; ++round) {
    std::size_t taken = 0;
    for (ssize_t written; (written = write(fd, bytes.data(), bytes.size())) > 0;) {
      taken += static_cast<std::size_t>(written);
    }
    total += taken;
    if (taken == 0 && round > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return total;
}

// A process in a process group of its own, which only waits to be ended by end_other_group:
// a group that the terminal's foreground can be handed to.
inline pid_t start_other_group() {
  const pid_t other = fork();
  if (other == 0) {
    setpgid(0, 0);
    pause();
    _exit(0);
  }
  setpgid(other, other);  // also here, so that the group exists when this returns
  return other;
}

inline void end_other_group(pid_t other) {
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
}

}  // namespace hof
