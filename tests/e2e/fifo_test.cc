// FIFOs in the places of the three files. A bulletin that a program feeds through a FIFO in
// pieces, with pauses between them, and whose writer keeps the FIFO open after the end-of-file
// mark: the run reads it to the mark and goes on to its screens. A new file that is a FIFO,
// whose reader is slow and which the run would give more than the FIFO holds: the run ends with
// the documented fault, within the bound, and the bulletin is as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/hof_run.h"

namespace hof::e2e {
namespace {

constexpr char kEndOfFileMark = '\x1a';
// What stands behind the mark, in the same piece: an entry that must never be read.
const std::string kBehindTheMark = "12/31  Mallory .........  999\r\n";
constexpr milliseconds kPauseBetweenPieces{150};

// The bytes cut into pieces after each of the offsets.
std::vector<std::string> cut_after(const std::string& bytes, const std::vector<std::size_t>& at) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (const std::size_t offset : at) {
    pieces.push_back(bytes.substr(from, offset - from));
    from = offset;
  }
  pieces.push_back(bytes.substr(from));
  return pieces;
}

// The reading end of a FIFO made to hold one page (the least a pipe holds), read a little at a
// time by a thread of its own, as a slow program reads it, until the reader goes away.
class SlowReader {
 public:
  explicit SlowReader(const std::filesystem::path& fifo) {
    if (mkfifo(fifo.c_str(), 0600) != 0) return;
    fd_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    holds_ = fcntl(fd_, F_SETPIPE_SZ, 4096);
    reading_ = std::thread([this] {
      while (!stop_) {
        char bytes[64];
        const ssize_t got = read(fd_, bytes, sizeof bytes);
        if (got > 0) {
          const std::lock_guard<std::mutex> lock(mutex_);
          read_.append(bytes, static_cast<std::size_t>(got));
        }
        std::this_thread::sleep_for(milliseconds(20));
      }
    });
  }
  ~SlowReader() {
    stop_ = true;
    if (reading_.joinable()) reading_.join();
    if (fd_ >= 0) close(fd_);
  }
  SlowReader(const SlowReader&) = delete;
  SlowReader& operator=(const SlowReader&) = delete;

  // Whether the FIFO is there and open, and the bytes it holds.
  bool ready() const { return fd_ >= 0 && holds_ > 0; }
  std::size_t holds() const { return static_cast<std::size_t>(holds_); }
  std::string bytes_read() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return read_;
  }

 private:
  int fd_ = -1;
  int holds_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string read_;
  std::thread reading_;
};

using FifoTest = HofRunTest;

// The bulletin fed through a FIFO whose writer never closes it: the first piece before the run
// starts, the others only once the run reads, each after a pause. A line end's CR and LF in two
// pieces, a line in three, the mark with an entry behind it in the last piece; or the mark alone,
// a while after the last line. Either way the run stops reading at the mark, shows the plain
// file and ends normally, with both files as from the bulletin on disk.
TEST_F(FifoTest, BulletinFedInPiecesThroughAFifoThatStaysOpen) {
  const GoldenCase& golden = golden_case();
  std::string fed = golden.bulletin.substr(0, golden.bulletin.find(kEndOfFileMark));
  const std::size_t mark = fed.size();
  fed += kEndOfFileMark + kBehindTheMark;
  const std::size_t first_line_end = fed.find('\r');
  const std::size_t first_entry = fed.find("12/");
  ASSERT_NE(first_entry, std::string::npos);
  struct Case {
    std::string story;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a CR and its LF, and a line, in several pieces",
       cut_after(fed, {first_line_end + 1, first_entry + 3, first_entry + 4})},
      {"the mark alone, after a pause", cut_after(fed, {mark})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    for (const char* name : {"ZUZAVU.VUZ", "NEWHOF.ASC", "NEWHOF.ANS"}) {
      std::filesystem::remove(in_folder(name));
    }
    ASSERT_EQ(mkfifo(in_folder("ZUZAVU.VUZ").c_str(), 0600), 0);
    // Read and write: a writer that holds the FIFO open without waiting for a reader.
    const int writer = open(in_folder("ZUZAVU.VUZ").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const auto feed = [writer](const std::string& piece) {
      return write(writer, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size());
    };
    ASSERT_TRUE(feed(c.pieces.front()));

    auto& screen = start();
    ASSERT_TRUE(information_screen_shown());
    press_at_pause("x");
    // The colour file is the last one that the run opens before it reads.
    ASSERT_TRUE(screen.wait_until([&] { return file_exists(in_folder("NEWHOF.ANS")); }))
        << screen.screen_dump();
    for (std::size_t i = 1; i < c.pieces.size(); ++i) {
      screen.pump_for(kPauseBetweenPieces);
      EXPECT_FALSE(screen.has_exited()) << "the run ended before piece " << i << " came\n"
                                        << screen.screen_dump();
      ASSERT_TRUE(feed(c.pieces[i]));
    }
    EXPECT_TRUE(second_prompt_shown()) << "the run did not go on after the mark\n"
                                       << screen.screen_dump();
    press_at_pause("y");
    EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
    close(writer);
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), golden.plain));
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), golden.colour));
    expect_terminal_left_clean();
  }
}

// A new file that is a FIFO, read slowly, with more output for it than the FIFO holds: a FIFO
// cannot be cut to length 0, so the run ends with "Path/File access error" and status 255,
// within the bound; nothing is written into the FIFO, not even at the closing after the fault,
// and the bulletin is as it was.
TEST_F(FifoTest, NewFileThatIsAFifoReadSlowly) {
  for (const char* name : {"NEWHOF.ASC", "NEWHOF.ANS"}) {
    SCOPED_TRACE(name);
    for (const char* made : {"NEWHOF.ASC", "NEWHOF.ANS"}) std::filesystem::remove(in_folder(made));
    SlowReader reader(in_folder(name));
    ASSERT_TRUE(reader.ready()) << "no FIFO at " << name;
    // Titles long enough that either new file would hold more than the FIFO: both take them,
    // and each is at most as long as a colour title can be.
    const std::size_t title_length = std::min<std::size_t>(reader.holds() / 2 + 100, 32760);
    const std::string bulletin = std::string(title_length, '*') + "\r\n" +
                                 std::string(title_length, '=') +
                                 "\r\n12/01  Alpha .........  500\r\n";
    put_bulletin(bulletin);

    auto& screen = start();
    ASSERT_TRUE(information_screen_shown());
    press_at_pause("x");
    EXPECT_NE(wait_for_fault_line("Path/File access error"), 0) << screen.screen_dump();
    EXPECT_EQ(answer_key_prompt(), kFaultStatus) << screen.screen_dump();
    EXPECT_TRUE(file_holds(in_folder("ZUZAVU.VUZ"), bulletin));
    const std::string got = reader.bytes_read();
    EXPECT_EQ(got.size(), 0u) << "the FIFO that was never cut got bytes: "
                              << visible(got.substr(0, 80));
    expect_terminal_left_clean();
  }
}

}  // namespace
}  // namespace hof::e2e
