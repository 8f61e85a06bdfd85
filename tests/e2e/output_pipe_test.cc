// Standard output into a pipe, as "hofrepair | tee log" gives it: the run counts it as
// redirected and writes the screen texts and both new files into the pipe as bytes, exactly as
// it writes them into a file, while the display stays blank.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"

namespace hof::e2e {
namespace {

// The reading end of a named pipe, opened before the run so that the run's open of the other
// end does not wait; it gathers what has arrived whenever the test asks.
class PipeReader {
 public:
  explicit PipeReader(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) == 0) fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  }
  ~PipeReader() {
    if (fd_ >= 0) close(fd_);
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  bool is_open() const { return fd_ >= 0; }

  // Everything that has arrived so far; it reads without waiting.
  const std::string& gathered() {
    char buffer[4096];
    for (;;) {
      const ssize_t count = read(fd_, buffer, sizeof buffer);
      if (count > 0) {
        bytes_.append(buffer, static_cast<std::size_t>(count));
      } else if (count < 0 && errno == EINTR) {
        continue;
      } else {
        return bytes_;  // nothing more for now (EAGAIN), or every writer has gone (0)
      }
    }
  }

 private:
  int fd_ = -1;
  std::string bytes_;
};

using OutputPipeTest = HofRunTest;

// The information screen, both prompts and both files arrive in the pipe as in a file, with
// no byte of the run's drawing among them.
TEST_F(OutputPipeTest, ScreenTextsAndFilesArriveInThePipe) {
  const GoldenCase& golden = put_golden_bulletin();
  const std::string path = outside_.file("stdout.fifo");
  PipeReader reader(path);
  ASSERT_TRUE(reader.is_open()) << "no named pipe at " << path;
  PtyOptions options = run_options();
  options.stdout_file = path;
  auto& screen = start(options);
  const auto arrived = [&](std::string_view text) {
    return screen.wait_until([&] { return reader.gathered().find(text) != std::string::npos; });
  };

  ASSERT_TRUE(arrived(std::string(kFirstPrompt) + "\r\n")) << visible(reader.gathered());
  press_at_pause("x");
  ASSERT_TRUE(arrived(kSecondPrompt)) << visible(reader.gathered());
  press_at_pause("y");
  EXPECT_EQ(screen.wait_for_exit(), 0);

  std::string written = reader.gathered();
  ASSERT_TRUE(take_information_screen(written));
  EXPECT_TRUE(same_bytes("the pipe after the first prompt", written,
                         golden.plain + std::string(kSecondPrompt) + golden.colour));
  for (int row = 1; row <= screen.rows(); ++row) EXPECT_EQ(screen.screen_row(row), "") << row;
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), golden.plain));
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), golden.colour));
  expect_terminal_left_clean();
}

}  // namespace
}  // namespace hof::e2e
