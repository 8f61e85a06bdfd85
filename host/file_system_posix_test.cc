#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/file_system.h"
#include "services/line_file.h"
#include "services/run_error.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_of.h"

namespace hof {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "hof-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    files_ = make_posix_file_system(folder_.string());
  }

  void TearDown() override {
    std::error_code ignored;
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
  std::unique_ptr<FileSystem> files_;
};

// "ZUzavu.vuz" opens the bulletin whatever the case of its stored name.
TEST_F(PosixFileSystemTest, OpensNamesIgnoringCase) {
  for (const std::string stored : {"zuzavu.vuz", "ZUZAVU.VUZ", "ZuZaVu.VuZ"}) {
    write_file(folder_ / stored, "title\r\n" + stored + "\r\n");
    ChannelTable channels(*files_);
    channels.open_for_input(1, "ZUzavu.vuz");
    EXPECT_EQ(channels.read_line(1), "title");
    EXPECT_EQ(channels.read_line(1), stored);
    EXPECT_TRUE(channels.at_end(1));
    channels.close_all();
    fs::remove(folder_ / stored);
  }
}

// A new output file takes the upper-case DOS name; an existing one keeps its stored name and
// holds exactly what was written, its old bytes gone.
TEST_F(PosixFileSystemTest, OutputFilesNamesAndContents) {
  write_file(folder_ / "newhof.ans", std::string(2000, 'o'));
  ChannelTable channels(*files_);
  channels.open_for_output(2, "newhof.asc");
  channels.open_for_output(3, "NEWHOF.ANS");
  EXPECT_EQ(read_file(folder_ / "newhof.ans").size(), 2000u);
  channels.write_line(2, "plain");
  channels.write_line(3, "\x1b[1mcolour\x1a");
  channels.close_all();
  EXPECT_EQ(read_file(folder_ / "NEWHOF.ASC"), "plain\r\n");
  EXPECT_EQ(read_file(folder_ / "newhof.ans"), "\x1b[1mcolour\x1a\r\n");
  EXPECT_FALSE(fs::exists(folder_ / "NEWHOF.ANS"));
  EXPECT_FALSE(fs::exists(folder_ / "newhof.asc"));
}

// A missing input is fault 53 and makes no file; a missing folder is fault 76.
TEST_F(PosixFileSystemTest, MissingInputAndFolder) {
  ChannelTable channels(*files_);
  EXPECT_EQ(fault_of([&] { channels.open_for_input(1, "ZUzavu.vuz"); }), kFileNotFound);
  EXPECT_EQ(fault_of([&] { channels.open_for_input(1, "nowhere\\zuzavu.vuz"); }), kPathNotFound);
  EXPECT_EQ(fault_of([&] { channels.open_for_output(2, "nowhere\\newhof.asc"); }), kPathNotFound);
  EXPECT_TRUE(fs::is_empty(folder_));
}

// A directory in place of the input or the output file is fault 75.
TEST_F(PosixFileSystemTest, DirectoryInPlaceOfFile) {
  fs::create_directory(folder_ / "NewHof.Asc");
  ChannelTable channels(*files_);
  EXPECT_EQ(fault_of([&] { channels.open_for_output(2, "newhof.asc"); }), kPathFileAccessError);
  EXPECT_EQ(fault_of([&] { channels.open_for_input(1, "newhof.asc"); }), kPathFileAccessError);
  EXPECT_EQ(fault_of([&] { channels.open_for_input(1, "C:\\"); }), kPathFileAccessError);
  EXPECT_FALSE(channels.is_open(1));
  EXPECT_FALSE(channels.is_open(2));
}

// A read-only output file is fault 75 and keeps its contents. Permission bits do not stop
// root, so as root the open runs in a child that has given root up.
TEST_F(PosixFileSystemTest, ReadOnlyOutputFile) {
  constexpr int kCannotDropRoot = 99;
  write_file(folder_ / "NEWHOF.ASC", "kept");
  fs::permissions(folder_ / "NEWHOF.ASC", fs::perms::owner_read | fs::perms::others_read);
  fs::permissions(folder_, fs::perms::all);
  const int status = exit_status_of_child([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return kCannotDropRoot;
    auto files = make_posix_file_system(folder_.string());
    ChannelTable channels(*files);
    return fault_of([&] { channels.open_for_output(2, "newhof.asc"); });
  });
  if (status == kCannotDropRoot) GTEST_SKIP() << "running as root and cannot give it up";
  EXPECT_EQ(status, kPathFileAccessError);
  EXPECT_EQ(read_file(folder_ / "NEWHOF.ASC"), "kept");
}

// Past the file size limit the write comes back short: fault 61, the channel freed, the bytes
// written before kept, and the process alive.
TEST_F(PosixFileSystemTest, FileSizeLimitIsDiskFull) {
  const std::string line(98, 'x');
  const int status = exit_status_of_child([&] {
    const rlimit limit{1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
    auto files = make_posix_file_system(folder_.string());
    ChannelTable channels(*files);
    try {
      channels.open_for_output(2, "NEWHOF.ASC");
      for (int i = 0; i < 50; ++i) channels.write_line(2, line);
      channels.close_all();
    } catch (const RunError& error) {
      return channels.is_open(2) ? 101 : error.number();
    }
    return 0;
  });
  EXPECT_EQ(status, kDiskFull);
  std::string expected;
  while (expected.size() < 1000) expected += line + "\r\n";
  EXPECT_EQ(read_file(folder_ / "NEWHOF.ASC"), expected.substr(0, 1000));
}

// With no file handle left an open is fault 67.
TEST_F(PosixFileSystemTest, NoFreeHandleIsTooManyFiles) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own checks need a free file handle (a pipe) to look at memory.
  GTEST_SKIP() << "needs a process without a free file handle, which the sanitizers cannot run in";
#endif
  write_file(folder_ / "ZUZAVU.VUZ", "x\r\n");
  const int status = exit_status_of_child([&] {
    auto files = make_posix_file_system(folder_.string());
    const int lowest_free = dup(0);
    close(lowest_free);
    const rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 100;
    ChannelTable channels(*files);
    return fault_of([&] { channels.open_for_input(1, "zuzavu.vuz"); });
  });
  EXPECT_EQ(status, kTooManyFiles);
}

// A FIFO without a writer does not hang the open; it reads as an empty file.
TEST_F(PosixFileSystemTest, FifoDoesNotHang) {
  ASSERT_EQ(mkfifo((folder_ / "ZUZAVU.VUZ").c_str(), 0600), 0);
  const int status = exit_status_of_child([&] {
    auto files = make_posix_file_system(folder_.string());
    ChannelTable channels(*files);
    channels.open_for_input(1, "zuzavu.vuz");
    return channels.at_end(1) ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// The working directory may lie at any depth: the name limit is on the DOS form of the name.
TEST_F(PosixFileSystemTest, WorksInADeepWorkingDirectory) {
  fs::path deep = folder_;
  for (int level = 0; level < 12; ++level) deep /= "a-folder-with-a-long-name";
  fs::create_directories(deep);
  write_file(deep / "zuzavu.vuz", "deep\r\n");
  const int saved = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  auto files = make_posix_file_system();
  {
    ChannelTable channels(*files);
    channels.open_for_input(1, "ZUzavu.vuz");
    channels.open_for_output(2, "newhof.asc");
    channels.write_line(2, channels.read_line(1));
    channels.close_all();
  }
  EXPECT_EQ(fchdir(saved), 0);
  close(saved);
  EXPECT_GT(deep.string().size(), 129u);
  EXPECT_EQ(read_file(deep / "NEWHOF.ASC"), "deep\r\n");
}

}  // namespace
}  // namespace hof
