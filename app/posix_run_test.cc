// Tests of the last ways out of a run: the plain report of a lack of memory (when nothing is set
// up to report with, when the report itself runs out of memory, and when the runtime had no
// memory even for the exception), each on a line of its own and with the fault's status; and
// the runtime's own end for anything that is not a lack of memory, never "Out of memory". Each
// case runs in a child process whose standard output is a file.
#include "app/posix_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>

#include "host/fake/display.h"
#include "host/fake/file_system.h"
#include "host/fake/keyboard.h"
#include "host/fake/process_starter.h"
#include "host/fake/system_state.h"
#include "host/fake/tick_clock.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace hof {
namespace {

// The plain report of fault 7: a line end, the report line, a line end.
const std::regex kPlainReport(
    "\r\nOut of memory in module PELDRA   at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
// What the action returns when an exception of another kind came through the report.
constexpr int kOtherExceptionCameThrough = 42;

// How a child ended, and what it wrote to standard output.
struct Ended {
  std::optional<int> status;  // as waitpid tells it; nullopt when it had to be killed
  std::string output;

  bool exited_with(int code) const {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
  }
  bool killed_by(int signal_number) const {
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal_number;
  }
};

Ended run_in_child(const std::function<int()>& action) {
  const ScratchFolder folder;
  const std::string path = folder.file("stdout");
  const std::optional<int> status = wait_status_of_child([&] {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) return 100;
    const int code = action();
    std::fflush(stdout);
    return code;
  });
  return Ended{status, read_file(path).value_or("")};
}

// Standard output that is redirected and fails every write: by running out of memory, or by an
// exception of another kind.
class FailingStreams final : public StandardStreams {
 public:
  explicit FailingStreams(bool for_want_of_memory) : for_want_of_memory_(for_want_of_memory) {}
  bool output_is_console() override { return false; }
  bool input_is_console() override { return false; }
  bool output_is_terminal() override { return false; }
  void write_output(std::string_view) override { fail(); }
  void write_output_text(std::string_view) override { fail(); }

 private:
  void fail() const {
    if (for_want_of_memory_) throw std::bad_alloc();
    throw std::logic_error("a slip of the program");
  }
  bool for_want_of_memory_;
};

// A run set up on fakes, its standard output failing as asked.
void set_up_on_fakes(PosixRun& run, bool for_want_of_memory) {
  auto clock = std::make_unique<FakeTickClock>();
  run.keyboard = std::make_unique<FakeKeyboard>(*clock);
  run.clock = std::move(clock);
  run.streams = std::make_unique<FailingStreams>(for_want_of_memory);
  run.files = std::make_unique<FakeFileSystem>();
  run.display = std::make_unique<FakeDisplay>();
  run.processes = std::make_unique<FakeProcessStarter>();
  run.system = std::make_unique<FakeSystemState>();
  run.channels = std::make_unique<ChannelTable>(*run.files);
  run.console =
      std::make_unique<ConsoleServices>(ConsoleHost{*run.display, *run.keyboard, *run.clock,
                                                    *run.processes, *run.streams, *run.system},
                                        *run.channels);
  run.console->start_up();
}

// The report of a fault, when the report runs out of memory: fault 7 as plain text on a line of
// its own, the console put back, status 255. When the report fails in another way, that goes on
// to the runtime as it is: no "Out of memory" is made of it.
TEST(PosixRun, ReportThatFails) {
  const Ended out_of_memory = run_in_child([]() -> int {
    PosixRun run;
    set_up_on_fakes(run, true);
    try {
      report(RunError::fault(kFileNotFound, Place{}), run);
    } catch (const ProcessEnded& ended) {
      std::fflush(stdout);
      return ended.status;
    }
  });
  EXPECT_TRUE(out_of_memory.exited_with(kFaultExitStatus));
  EXPECT_TRUE(std::regex_match(out_of_memory.output, kPlainReport))
      << visible(out_of_memory.output);

  const Ended other = run_in_child([]() -> int {
    PosixRun run;
    set_up_on_fakes(run, false);
    try {
      report(RunError::fault(kFileNotFound, Place{}), run);
    } catch (const std::logic_error&) {
      return kOtherExceptionCameThrough;
    } catch (const ProcessEnded& ended) {
      return ended.status;
    }
  });
  EXPECT_TRUE(other.exited_with(kOtherExceptionCameThrough));
  EXPECT_EQ(other.output.find("Out of memory"), std::string::npos) << visible(other.output);
}

// Nothing is set up yet when the memory runs out (the setting up's first pieces): the plain
// report, on a line of its own, and status 255.
TEST(PosixRun, OutOfMemoryBeforeAnythingIsSetUp) {
  const Ended ended = run_in_child([]() -> int {
    PosixRun run;
    report(RunError::fault(kOutOfMemory, run.place), run);
  });
  EXPECT_TRUE(ended.exited_with(kFaultExitStatus));
  EXPECT_TRUE(std::regex_match(ended.output, kPlainReport)) << visible(ended.output);
}

// std::terminate without an exception (the runtime had no memory even for the exception of a
// lack of memory) ends with "Out of memory" on a line of its own and status 255; std::terminate
// for an exception of another kind is the runtime's own end, SIGABRT, with no word of memory.
TEST(PosixRun, TerminateForWantOfMemoryOnly) {
  const Ended no_exception = run_in_child([]() -> int {
    PosixRun run;
    end_terminate_for_want_of_memory(run);
    std::terminate();
  });
  EXPECT_TRUE(no_exception.exited_with(kFaultExitStatus));
  EXPECT_EQ(visible(no_exception.output), visible("\r\nOut of memory\r\n"));

  const Ended other = run_in_child([]() -> int {
    PosixRun run;
    end_terminate_for_want_of_memory(run);
    try {
      throw std::logic_error("a slip of the program");
    } catch (...) {
      std::terminate();
    }
  });
  EXPECT_TRUE(other.killed_by(SIGABRT));
  EXPECT_EQ(other.output.find("Out of memory"), std::string::npos) << visible(other.output);
}

}  // namespace
}  // namespace hof
