// Tests of the POSIX process starter: output through the sink, the environment handed over,
// the default signal handling of the program started, and the start failures told apart.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/process_start.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"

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
  const ScratchFolder scratch;
  const fs::path text = scratch.path() / "not-a-program";
  std::ofstream(text) << "not a program\n";
  fs::permissions(text, fs::perms::owner_all);
  const fs::path folder = scratch.path() / "a-folder";
  fs::create_directory(folder);
  for (const fs::path& path : {fs::path("/no/such/program"), folder, text}) {
    const Started run = run_with_sink(path.string(), {});
    EXPECT_EQ(run.failure, StartFailure::other) << path;
    EXPECT_EQ(run.output, "");
  }
}

// A start refused for a process limit (EAGAIN) is "other", not a lack of memory. Root is not
// bound by the limit, so as root the start runs in a child that has given root up.
TEST(PosixProcessStarter, ProcessLimitIsOther) {
  constexpr int kCannotDropRoot = 99;
  const int status = exit_status_of_child([] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return kCannotDropRoot;
    const rlimit no_processes{0, 0};
    if (setrlimit(RLIMIT_NPROC, &no_processes) != 0) return 100;
    return static_cast<int>(make_posix_process_starter()->run("/bin/true", {}, {}, nullptr));
  });
  if (status == kCannotDropRoot) GTEST_SKIP() << "running as root and cannot give it up";
  EXPECT_EQ(status, static_cast<int>(StartFailure::other));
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
