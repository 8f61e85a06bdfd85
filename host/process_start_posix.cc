// Starting a program on a POSIX host: posix_spawn with the given environment and the default
// handling of every signal the run takes over, then a wait for its end. With a sink, the
// program's standard output and standard error are one pipe, read as the bytes arrive.
//
// An end request (SIGTERM, SIGHUP) that arrives while the program runs is passed on to it as
// SIGTERM, so the wait cannot outlast the request; the caller then ends the run.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/interpreter_path.h"
#include "host/process_start.h"
#include "host/signals_posix.h"

extern char** environ;

namespace hof {
namespace {

// How often a wait without output to read looks whether the program has ended.
constexpr int kReapIntervalMs = 20;

// Only a lack of memory is no_memory; a process limit (EAGAIN) is a failure like any other.
StartFailure failure_of(int error) {
  return error == ENOMEM ? StartFailure::no_memory : StartFailure::other;
}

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
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int number : signals::ignored()) sigaddset(&defaults, number);
    sigset_t no_mask;
    sigemptyset(&no_mask);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setsigmask(&attributes_, &no_mask);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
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

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

class RunningProgram {
 public:
  explicit RunningProgram(pid_t pid) : pid_(pid) {}

  // Reads the output pipe (or, with none, only waits) until the program has ended.
  void wait_for_end(int output, const OutputSink* sink) {
    char buffer[PIPE_BUF];
    while (output >= 0) {
      pass_on_end_request();
      pollfd fds[2] = {{output, POLLIN, 0}, {signals::wake_fd(), POLLIN, 0}};
      const nfds_t count = fds[1].fd >= 0 && !passed_on_ ? 2 : 1;
      if (poll(fds, count, -1) < 0 && errno != EINTR) break;
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t got = read(output, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      if (sink != nullptr && *sink)
        (*sink)(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    for (;;) {
      pass_on_end_request();
      const pid_t done = waitpid(pid_, nullptr, output >= 0 ? 0 : WNOHANG);
      if (done == pid_ || (done < 0 && errno != EINTR)) return;
      if (done == 0) {
        pollfd wake{signals::wake_fd(), POLLIN, 0};
        const bool watch = wake.fd >= 0 && !passed_on_;
        poll(watch ? &wake : nullptr, watch ? 1 : 0, kReapIntervalMs);
      }
    }
  }

 private:
  void pass_on_end_request() {
    if (passed_on_ || !signals::end_requested()) return;
    kill(pid_, SIGTERM);
    passed_on_ = true;
  }

  pid_t pid_;
  bool passed_on_ = false;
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
      if (pipe(output) != 0) return failure_of(errno);
      fcntl(output[0], F_SETFD, FD_CLOEXEC);
      fcntl(output[1], F_SETFD, FD_CLOEXEC);
      settings.send_output_to(output[1]);
    }
    pid_t pid = -1;
    const int error = posix_spawn(&pid, path.c_str(), settings.actions(), settings.attributes(),
                                  argv.data(), envp.data());
    if (output[1] >= 0) close(output[1]);
    if (error != 0) {
      if (output[0] >= 0) close(output[0]);
      return failure_of(error);
    }
    RunningProgram(pid).wait_for_end(output[0], sink);
    if (output[0] >= 0) close(output[0]);
    return StartFailure::none;
  }
};

}  // namespace

std::unique_ptr<ProcessStarter> make_posix_process_starter() {
  return std::make_unique<PosixProcessStarter>();
}

}  // namespace hof
