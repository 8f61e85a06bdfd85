// Tests of the POSIX standard streams: a stream is the console only when it is the controlling
// terminal of the run's session; a pipe, a file, /dev/null and any other terminal count as
// redirected. Each case runs in a child that starts a session of its own on a fresh terminal.
// A write into a pipe that its reader no longer drains ends on a request to end the run.
#include "host/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "host/posix/signals.h"
#include "tests/support/child_checks.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/polling_thread.h"
#include "tests/support/pseudo_terminals.h"

namespace hof {
namespace {

// What a standard stream is connected to.
enum class Stream {
  controlling_terminal,  // the session's controlling terminal itself
  reopened_tty,          // the controlling terminal again, opened as /dev/tty
  other_terminal,        // a second terminal, not the controlling one of any session
  pipe,
  file,
  null_device,
};

// The answers come back as the child's exit status: bit 0 for standard output, bit 1 for
// standard input; the setting up of the child fails with a status above them.
constexpr int kOutputIsConsole = 1;
constexpr int kInputIsConsole = 2;
constexpr int kSetupFailed = 100;

// A new terminal's subsidiary side, opened without becoming anyone's controlling terminal; -1
// when none can be had. The main side stays open for the life of the child.
int open_new_terminal() {
  const int main_side = posix_openpt(O_RDWR | O_NOCTTY);
  if (main_side < 0 || grantpt(main_side) != 0 || unlockpt(main_side) != 0) return -1;
  const char* name = ptsname(main_side);
  return name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY);
}

// A descriptor of the kind asked for, for reading (standard input) or writing.
int open_stream(Stream stream, bool for_input, int controlling, const std::string& file) {
  switch (stream) {
    case Stream::controlling_terminal:
      return dup(controlling);
    case Stream::reopened_tty:
      return open("/dev/tty", O_RDWR);
    case Stream::other_terminal:
      return open_new_terminal();
    case Stream::pipe: {
      int ends[2];
      if (::pipe(ends) != 0) return -1;
      return for_input ? ends[0] : ends[1];  // the other end stays open: no reader went away
    }
    case Stream::file:
      return open(file.c_str(), for_input ? O_RDONLY : O_WRONLY);
    case Stream::null_device:
      return open("/dev/null", for_input ? O_RDONLY : O_WRONLY);
  }
  return -1;
}

// In a child: a new session whose controlling terminal is a fresh terminal, standard input and
// output as asked, and then the standard streams' two answers.
int answers_for(Stream input, Stream output) {
  const ScratchFolder scratch;
  const std::string file = (scratch.path() / "stream.txt").string();
  std::ofstream(file) << "a line\n";
  return exit_status_of_child([&] {
    if (setsid() < 0) return kSetupFailed;
    const int controlling = open_new_terminal();
    if (controlling < 0 || ioctl(controlling, TIOCSCTTY, 0) != 0) return kSetupFailed + 1;
    const int input_fd = open_stream(input, true, controlling, file);
    const int output_fd = open_stream(output, false, controlling, file);
    if (input_fd < 0 || output_fd < 0) return kSetupFailed + 2;
    if (dup2(input_fd, STDIN_FILENO) < 0 || dup2(output_fd, STDOUT_FILENO) < 0) {
      return kSetupFailed + 3;
    }
    const auto streams = make_posix_standard_streams();
    return (streams->output_is_console() ? kOutputIsConsole : 0) |
           (streams->input_is_console() ? kInputIsConsole : 0);
  });
}

struct StreamCase {
  const char* story;
  Stream input;
  Stream output;
  int answers;
};

// Only the controlling terminal is the console, for standard output and standard input alike,
// and each stream is judged on its own.
TEST(PosixStandardStreams, OnlyTheControllingTerminalIsTheConsole) {
  HOF_SKIP_WITHOUT_PSEUDO_TERMINALS();
  const StreamCase cases[] = {
      {"both on the controlling terminal", Stream::controlling_terminal,
       Stream::controlling_terminal, kOutputIsConsole | kInputIsConsole},
      {"both on /dev/tty", Stream::reopened_tty, Stream::reopened_tty,
       kOutputIsConsole | kInputIsConsole},
      {"output into a pipe", Stream::controlling_terminal, Stream::pipe, kInputIsConsole},
      {"output on another terminal", Stream::controlling_terminal, Stream::other_terminal,
       kInputIsConsole},
      {"output into a file", Stream::controlling_terminal, Stream::file, kInputIsConsole},
      {"output into /dev/null", Stream::controlling_terminal, Stream::null_device, kInputIsConsole},
      {"input from a pipe", Stream::pipe, Stream::controlling_terminal, kOutputIsConsole},
      {"input from another terminal", Stream::other_terminal, Stream::controlling_terminal,
       kOutputIsConsole},
      {"input from /dev/null", Stream::null_device, Stream::controlling_terminal, kOutputIsConsole},
      {"both on another terminal", Stream::other_terminal, Stream::other_terminal, 0},
      {"output into a pipe, input from a file", Stream::file, Stream::pipe, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answers_for(c.input, c.output), c.answers) << c.story;
  }
}

// Standard output into a pipe whose reader has stopped reading (a pager that shows its first
// screen, say): the write waits; a resize of the window or a continue meanwhile does not send it
// into the full pipe, where nothing could wake it; and a request to end the run ends the wait at
// once. A pipe with room for one page left takes one piece and no more, so that the write never
// sleeps in the pipe for the rest, where a request that comes meanwhile (here: handled by
// another thread, as one that comes just before the write) could not reach it.
TEST(PosixStandardStreams, FullPipeWaitOutlastsOtherSignalsAndEndsOnARequest) {
  struct Case {
    const char* story;
    int meanwhile;   // a signal before the request, or 0
    bool page_free;  // the reader took one page out before the write; the request is then
                     // handled by the other thread
  };
  const Case cases[] = {
      {"full, a resize meanwhile", SIGWINCH, false},
      {"full, a continue meanwhile", SIGCONT, false},
      {"room for one page", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    const int status = exit_status_of_child([&c] {
      signals::install_handlers();
      int ends[2];
      if (pipe(ends) != 0) return kChildSetupFailed;
      // Filled to the brim, then blocking again, as a pipe that a shell sets up.
      fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
      std::string block(4096, 'f');
      while (write(ends[1], block.data(), block.size()) > 0) {
      }
      fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) & ~O_NONBLOCK);
      if (c.page_free && read(ends[0], block.data(), block.size()) != 4096) {
        return kChildSetupFailed;
      }
      if (dup2(ends[1], STDOUT_FILENO) < 0) return kChildSetupFailed;
      const auto streams = make_posix_standard_streams();

      // The signals are handled in the writing thread, the other one holding them off; or the
      // request in the other thread, the writing one holding it off.
      sigset_t request;
      sigemptyset(&request);
      sigaddset(&request, SIGTERM);
      if (c.page_free) pthread_sigmask(SIG_BLOCK, &request, nullptr);
      const pid_t writing = this_thread_number();
      std::atomic<bool> returned{false};
      std::thread sender([&] {
        sigset_t held;
        sigfillset(&held);
        pthread_sigmask(SIG_BLOCK, &held, nullptr);
        if (c.page_free) pthread_sigmask(SIG_UNBLOCK, &request, nullptr);
        wait_until_polling(writing);
        if (c.meanwhile != 0) {
          kill(getpid(), c.meanwhile);
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(getpid(), SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!returned && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (returned) return;
        static constexpr char kStuck[] = "the write into the full pipe outlasted the request\n";
        [[maybe_unused]] const ssize_t told = write(STDERR_FILENO, kStuck, sizeof kStuck - 1);
        _exit(1);
      });
      streams->write_output(std::string(20000, 'x'));
      returned = true;
      sender.join();
      ChildChecks check;
      check(signals::end_requested(), "the write ended before the request");
      return check.status();
    });
    EXPECT_TRUE(child_passed(status));
  }
}

}  // namespace
}  // namespace hof
