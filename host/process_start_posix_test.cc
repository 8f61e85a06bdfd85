// Tests of the POSIX process starter: output through the sink, the environment handed over,
// the default signal handling of the program started, and the start failures told apart.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/process_start.h"

namespace hof {
namespace {

struct Started {
  StartFailure failure;
  std::string output;
};

Started run_with_sink(const std::string& path, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {}) {
  Started result{StartFailure::none, ""};
  const OutputSink sink = [&](std::string_view bytes) { result.output.append(bytes); };
  result.failure = make_posix_process_starter()->run(path, arguments, environment, &sink);
  return result;
}

// Standard output and standard error both reach the sink; an exit status is no failure.
TEST(PosixProcessStarter, OutputAndErrorsToTheSink) {
  const Started run = run_with_sink("/bin/sh", {"-c", "printf out; printf ' err' >&2; exit 3"});
  EXPECT_EQ(run.failure, StartFailure::none);
  EXPECT_EQ(run.output, "out err");
}

// The program gets exactly the environment given, in order.
TEST(PosixProcessStarter, HandsOverTheEnvironment) {
  const Started run = run_with_sink("/usr/bin/env", {}, {"COMSPEC=/x/cmd", "B=2"});
  EXPECT_EQ(run.failure, StartFailure::none);
  EXPECT_EQ(run.output, "COMSPEC=/x/cmd\nB=2\n");
}

// The program started gets the default handling of a signal that the run ignores.
TEST(PosixProcessStarter, ProgramGetsDefaultSignals) {
  const auto previous = std::signal(SIGINT, SIG_IGN);
  const Started run = run_with_sink("/bin/sh", {"-c", "kill -INT $$; echo survived"});
  std::signal(SIGINT, previous);
  EXPECT_EQ(run.failure, StartFailure::none);
  EXPECT_EQ(run.output, "");
}

// A path that names no program, a folder or a file that is not a program: "other".
TEST(PosixProcessStarter, StartFailuresAreOther) {
  namespace fs = std::filesystem;
  const fs::path text = fs::temp_directory_path() / "process_start_posix_test_text";
  std::ofstream(text) << "not a program\n";
  fs::permissions(text, fs::perms::owner_all);
  for (const std::string& path :
       std::vector<std::string>{"/no/such/program", "/tmp", text.string()}) {
    const Started run = run_with_sink(path, {});
    EXPECT_EQ(run.failure, StartFailure::other) << path;
    EXPECT_EQ(run.output, "");
  }
  fs::remove(text);
}

// A start refused for a process limit (EAGAIN) is "other", not a lack of memory. Root is not
// bound by the limit, so as root the start runs in a child that has given root up.
TEST(PosixProcessStarter, ProcessLimitIsOther) {
  constexpr int kCannotDropRoot = 99;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(kCannotDropRoot);
    const rlimit no_processes{0, 0};
    if (setrlimit(RLIMIT_NPROC, &no_processes) != 0) _exit(100);
    const StartFailure failure = make_posix_process_starter()->run("/bin/true", {}, {}, nullptr);
    _exit(static_cast<int>(failure));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the child did not end";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotDropRoot)
    GTEST_SKIP() << "running as root and cannot give it up";
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(StartFailure::other));
}

// The program's environment is the process's own, and the default interpreter is the hofcmd
// beside the running program.
TEST(PosixProcessStarter, EnvironmentAndDefaultInterpreter) {
  const auto starter = make_posix_process_starter();
  const char* path = std::getenv("PATH");
  if (path != nullptr) {
    const std::vector<std::string> environment = starter->environment();
    EXPECT_NE(std::find(environment.begin(), environment.end(), std::string("PATH=") + path),
              environment.end());
  }
  const std::filesystem::path interpreter = starter->default_interpreter();
  EXPECT_EQ(interpreter.filename(), "hofcmd");
  EXPECT_EQ(interpreter.parent_path(), std::filesystem::canonical("/proc/self/exe").parent_path());
}

}  // namespace
}  // namespace hof
