// A bulletin over 2 GB, which a 32-bit build without 64-bit file offsets could not even open
// ("File not found"): the example's lines with a hole of NUL bytes of just over 2 GB after its
// entries, so that the rest of the bulletin lies beyond the 2 GB mark. NUL bytes are dropped on
// reading, so the new files are those of the example itself. The file is sparse: it takes no
// room on the disk. On a 64-bit build, whose file offsets are 64-bit whatever the flags, the
// reading of 2 GB of NULs would only cost time; the 32-bit suite (scripts/test) runs it.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/hof_run.h"

namespace hof::e2e {
namespace {

constexpr off_t kHole = (off_t{1} << 31) + (off_t{1} << 20);

class LargeBulletinTest : public HofRunTest {};

// The bulletin past 2 GB is read whole and gives the example's files, byte for byte.
TEST_F(LargeBulletinTest, ReadsABulletinOver2GB) {
  static_assert(sizeof(off_t) == 8, "file offsets are 64-bit on every build");
  if (sizeof(long) == 8) GTEST_SKIP() << "a 64-bit build has 64-bit file offsets in any case";
  const GoldenCase& golden = golden_case();
  const std::string::size_type middle = golden.bulletin.find("\r\n", golden.bulletin.size() / 2);
  ASSERT_NE(middle, std::string::npos);
  const std::string before = golden.bulletin.substr(0, middle + 2);
  const std::string after = golden.bulletin.substr(middle + 2);
  const std::string path = in_folder("ZUZAVU.VUZ").string();
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const bool written =
      write(fd, before.data(), before.size()) == static_cast<ssize_t>(before.size()) &&
      pwrite(fd, after.data(), after.size(), static_cast<off_t>(before.size()) + kHole) ==
          static_cast<ssize_t>(after.size());
  close(fd);
  if (!written) GTEST_SKIP() << "this file system takes no sparse file over 2 GB here";

  auto& screen = start();
  ASSERT_TRUE(information_screen_shown());
  press_at_pause("x");
  // Reading 2 GB 512 bytes at a time takes a while.
  ASSERT_TRUE(screen.wait_until(
      [&] { return screen.has_exited() || screen.screen_row(23).starts_with(kSecondPrompt); },
      milliseconds(120000)))
      << screen.screen_dump();
  ASSERT_FALSE(screen.has_exited()) << screen.screen_dump();
  press_at_pause("y");
  EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), golden.plain));
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), golden.colour));
}

}  // namespace
}  // namespace hof::e2e
