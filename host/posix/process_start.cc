// Starting a program on a POSIX host, as a shell starts a command: posix_spawn with the given
// environment and the default handling of every signal that the run ignores or handles, in a
// process group of its own that is the terminal's foreground group while it runs (so that Ctrl-C
// and a read of the terminal reach the command, not the run). With a sink, the program's standard
// output and standard error are one pipe, read as the bytes arrive.
//
// The command has ended when the program has ended: what is already in the pipe is passed on,
// and a background process that it left holding the pipe is not waited for. A request to end
// the run ends the program's whole process group: SIGTERM, then SIGKILL after a short grace.
// Who has the terminal meanwhile, and a program that stops (Ctrl-Z) with the run, are the
// terminal's state (Terminal::lend_to, keep_lent, command_stopped, take_back).
#include "host/process_start.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "host/interpreter_path.h"
#include "host/posix/errno_table.h"
#include "host/posix/signals.h"
#include "host/posix/terminal.h"

extern char** environ;

namespace hof {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a program may take to end after SIGTERM before its process group gets SIGKILL.
constexpr milliseconds kGrace{500};
// How often the wait looks whether the program has stopped (or, without a pidfd, ended), and
// lets the sink bring the screen up to date while the program writes nothing.
constexpr int kLookIntervalMs = 100;
// The output is at rest once it has paused this long: then the sink shows it. A program that
// writes its output in one go is shown once, when it has all arrived.
constexpr int kRestMs = 10;
// While the output keeps coming, the sink shows it at least this often, so that a long or slow
// program shows its progress.
constexpr milliseconds kShowEvery{40};

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
    const sigset_t defaults = signals::defaults_for_programs();
    sigset_t no_mask;
    sigemptyset(&no_mask);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setsigmask(&attributes_, &no_mask);
    posix_spawnattr_setpgroup(&attributes_, 0);  // a process group of its own
    posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    // The terminal's foreground from its first instruction on, when the run has the foreground.
    if (hands_on_terminal_) {
      posix_spawn_file_actions_addtcsetpgrp_np(&actions_, controlling_terminal().fd());
    }
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  void send_output_to(int write_end) {
    posix_spawn_file_actions_adddup2(&actions_, write_end, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, write_end, STDERR_FILENO);
  }

  const posix_spawnattr_t* attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  // Whether the program gets the terminal's foreground, which the run then takes back.
  bool hands_on_terminal() const { return hands_on_terminal_; }

 private:
  const bool hands_on_terminal_ = controlling_terminal().in_foreground();
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

// A descriptor that polls readable once the process has ended; -1 where the system has none.
int open_pidfd(pid_t pid) {
#if defined(SYS_pidfd_open)
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  return -1;
#endif
}

class RunningProgram {
 public:
  explicit RunningProgram(pid_t pid) : pid_(pid), pidfd_(open_pidfd(pid)) {
    controlling_terminal().lend_to(pid_);
  }
  // A wait cut short by a failure of the sink (no memory to show the output) ends the program's
  // group as an end request does, so that no process of it is left running and unwaited.
  ~RunningProgram() {
    if (!reaped_) end_group();
    controlling_terminal().take_back();
    if (pidfd_ >= 0) close(pidfd_);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Passes the output on (with none, only waits) until the program has ended, or ends it on a
  // request to end the run. The sink is asked to show what it has (a call with no bytes) when
  // the output has come to rest, at least every kShowEvery while it keeps coming, and at every
  // quiet look.
  void wait_for_end(int output, const OutputSink* sink) {
    bool unshown = false;  // output passed on since the sink last showed it
    Clock::time_point shown_at = Clock::now();
    for (;;) {
      if (signals::end_requested()) {
        end_group();
        return;
      }
      // A continue from outside while the program runs ("fg" after "bg"), then the terminal
      // for the program whenever the run has it.
      controlling_terminal().settle_continue();
      controlling_terminal().keep_lent();
      pollfd fds[3] = {{output, POLLIN, 0}, {pidfd_, POLLIN, 0}, {signals::end_fd(), POLLIN, 0}};
      poll(fds, 3, unshown ? kRestMs : kLookIntervalMs);  // a negative descriptor is passed over
      const bool output_came = (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
      if (output_came) {
        const Pipe pipe = pass_on(output, sink);
        if (pipe == Pipe::closed) output = -1;
        unshown = unshown || pipe == Pipe::more;
      }
      if (ended()) {
        pass_on_what_waits(output, sink);
        return;
      }
      // At rest, or a quiet look (after a resize of the window, or a stop and a continue, the
      // screen is drawn again while the program writes nothing), or time for a progress frame.
      const Clock::time_point now = Clock::now();
      if (!output_came || now - shown_at >= kShowEvery) {
        hand_on(sink, nullptr, 0);
        unshown = false;
        shown_at = now;
      }
    }
  }

 private:
  enum class Pipe {
    more,    // bytes were passed on, or the read was interrupted: there may be more
    empty,   // nothing in the pipe for now
    closed,  // every writer has closed the pipe
  };

  static void hand_on(const OutputSink* sink, const char* bytes, ssize_t count) {
    if (sink != nullptr && *sink) (*sink)(std::string_view(bytes, static_cast<std::size_t>(count)));
  }

  // Passes on what one read of the pipe gives.
  static Pipe pass_on(int output, const OutputSink* sink) {
    char buffer[PIPE_BUF];
    const ssize_t got = read(output, buffer, sizeof buffer);
    if (got > 0) {
      hand_on(sink, buffer, got);
      return Pipe::more;
    }
    if (got == 0) return Pipe::closed;
    if (errno == EINTR) return Pipe::more;
    return errno == EAGAIN ? Pipe::empty : Pipe::closed;
  }

  // Passes on the bytes that wait in the pipe when the program has ended, and no more: a
  // background process that the program left holding the pipe may go on writing.
  static void pass_on_what_waits(int output, const OutputSink* sink) {
    int waiting = 0;
    if (output < 0 || ioctl(output, FIONREAD, &waiting) != 0) return;
    auto left = static_cast<std::size_t>(waiting);
    char buffer[PIPE_BUF];
    while (left > 0 && !signals::end_requested()) {
      const ssize_t got = read(output, buffer, std::min(left, sizeof buffer));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
      hand_on(sink, buffer, got);
      left -= static_cast<std::size_t>(got);
    }
  }

  // True once the program has ended (and is reaped); looks without waiting.
  bool reaped() {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done < 0) return reaped_ = errno != EINTR;  // no such child any more
    return reaped_ = done != 0;
  }

  // True once the program has ended (and is reaped). A program that stops (Ctrl-Z, or a read
  // of the terminal from the background) stops the run too, as a shell's job stops whole.
  bool ended() {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG | WUNTRACED);
    if (done < 0) return reaped_ = errno != EINTR;  // no such child any more
    if (done == 0) return false;
    if (!WIFSTOPPED(status)) return reaped_ = true;
    controlling_terminal().command_stopped();
    return false;
  }

  // SIGTERM to the program's whole process group, SIGKILL to what is left of it after the grace.
  void end_group() {
    kill(-pid_, SIGTERM);
    kill(-pid_, SIGCONT);  // a stopped process acts on SIGTERM only when it goes on
    const auto deadline = Clock::now() + kGrace;
    bool program_ended = false;
    while (Clock::now() < deadline) {
      program_ended = program_ended || reaped();
      if (program_ended && kill(-pid_, 0) != 0) return;  // the group is empty
      // Once the program is reaped its pidfd stays readable: then only the time is waited for.
      pollfd wake{program_ended ? -1 : pidfd_, POLLIN, 0};
      poll(&wake, 1, 20);
    }
    kill(-pid_, SIGKILL);
    // A killed program ends at once, unless it sleeps in the kernel (on a file system that does
    // not answer, say): then it is waited for one more grace, and otherwise left for the system
    // to reap once the run has ended, rather than hold the run for ever.
    const auto killed_by = Clock::now() + kGrace;
    while (!program_ended && Clock::now() < killed_by) {
      pollfd wake{pidfd_, POLLIN, 0};
      poll(&wake, 1, 20);
      program_ended = reaped();
    }
  }

  pid_t pid_;  // also the number of its process group
  int pidfd_;  // readable once the program has ended; -1 where the system has none
  bool reaped_ = false;
};

class PosixProcessStarter final : public ProcessStarter {
 public:
  std::vector<std::string> environment() override {
    std::vector<std::string> strings;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      strings.emplace_back(*entry);
    }
    return strings;
  }

  std::string default_interpreter() override { return interpreter_for_running_program(); }

  bool is_absolute_path(const std::string& path) override { return is_absolute_host_path(path); }

  StartFailure run(const std::string& path, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, const OutputSink* sink) override {
    std::vector<std::string> argument_strings{path};
    argument_strings.insert(argument_strings.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment_strings = environment;
    std::vector<char*> argv = pointers_to(argument_strings);
    std::vector<char*> envp = pointers_to(environment_strings);

    SpawnSettings settings;
    int output[2] = {-1, -1};
    if (sink != nullptr) {
      if (pipe2(output, O_CLOEXEC) != 0) return start_failure_of_errno(errno);
      fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);
      settings.send_output_to(output[1]);
    }
    pid_t pid = -1;
    const int error = posix_spawn(&pid, path.c_str(), settings.actions(), settings.attributes(),
                                  argv.data(), envp.data());
    if (output[1] >= 0) close(output[1]);
    if (error == 0) {
      try {
        RunningProgram(pid).wait_for_end(output[0], sink);
      } catch (...) {
        if (output[0] >= 0) close(output[0]);
        throw;
      }
    }
    if (output[0] >= 0) close(output[0]);
    // After a failed start the program may have taken the foreground before its exec failed;
    // its group has no process left.
    if (error != 0 && settings.hands_on_terminal()) controlling_terminal().take_back();
    return start_failure_of_errno(error);
  }
};

}  // namespace

std::unique_ptr<ProcessStarter> make_posix_process_starter() {
  return std::make_unique<PosixProcessStarter>();
}

}  // namespace hof
