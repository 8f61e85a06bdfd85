#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "services/channel_table.h"
#include "services/run_error.h"
#include "tests/support/child_process.h"
#include "tests/support/fault_of.h"
#include "tests/support/files.h"
#include "tests/support/lock_holder.h"
#include "tests/support/pseudo_terminals.h"
#include "tests/support/test_place.h"

// The address sanitizer, as GCC and clang each mark it.
#if defined(__SANITIZE_ADDRESS__)
#define HOF_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOF_ADDRESS_SANITIZER
#endif
#endif

namespace hof {
namespace {

namespace fs = std::filesystem;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { files_ = make_posix_file_system(folder_.string()); }

  ScratchFolder scratch_;
  const fs::path folder_ = scratch_.path();
  std::unique_ptr<FileSystem> files_;
};

// "ZUzavu.vuz" opens the bulletin whatever the case of its stored name.
TEST_F(PosixFileSystemTest, OpensNamesIgnoringCase) {
  for (const std::string stored : {"zuzavu.vuz", "ZUZAVU.VUZ", "ZuZaVu.VuZ"}) {
    write_file(folder_ / stored, "title\r\n" + stored + "\r\n");
    ChannelTable channels(*files_);
    channels.open_for_input(1, "ZUzavu.vuz", kTestPlace);
    EXPECT_EQ(channels.read_line(1, kTestPlace), "title");
    EXPECT_EQ(channels.read_line(1, kTestPlace), stored);
    EXPECT_TRUE(channels.at_end(1, kTestPlace));
    channels.close_all(kTestPlace);
    fs::remove(folder_ / stored);
  }
}

// The running user's bulletin is read without its access time being set: one from long ago,
// before its last change, which the kernel would set on a read, stays as it was.
TEST_F(PosixFileSystemTest, ReadingLeavesTheAccessTime) {
  const fs::path bulletin = folder_ / "ZUZAVU.VUZ";
  write_file(bulletin, "title\r\n" + std::string(2000, 'x') + "\r\n");
  const timespec times[2] = {{1000000, 0}, {0, UTIME_OMIT}};  // 1970, and the change kept
  ASSERT_EQ(utimensat(AT_FDCWD, bulletin.c_str(), times, 0), 0);
  ChannelTable channels(*files_);
  channels.open_for_input(1, "ZUzavu.vuz", kTestPlace);
  EXPECT_EQ(channels.read_line(1, kTestPlace), "title");
  EXPECT_EQ(channels.read_line(1, kTestPlace), std::string(2000, 'x'));
  channels.close_all(kTestPlace);
  struct stat after {};
  ASSERT_EQ(stat(bulletin.c_str(), &after), 0);
  EXPECT_EQ(after.st_atim.tv_sec, 1000000);
}

// A new output file takes the upper-case DOS name; an existing one keeps its stored name and
// holds exactly what was written, its old bytes gone.
TEST_F(PosixFileSystemTest, OutputFilesNamesAndContents) {
  write_file(folder_ / "newhof.ans", std::string(2000, 'o'));
  ChannelTable channels(*files_);
  channels.open_for_output(2, "newhof.asc", kTestPlace);
  channels.open_for_output(3, "NEWHOF.ANS", kTestPlace);
  EXPECT_EQ(read_file(folder_ / "newhof.ans").value_or("").size(), 2000u);
  channels.write_line(2, "plain", kTestPlace);
  channels.write_line(3, "\x1b[1mcolour\x1a", kTestPlace);
  channels.close_all(kTestPlace);
  EXPECT_EQ(read_file(folder_ / "NEWHOF.ASC"), "plain\r\n");
  EXPECT_EQ(read_file(folder_ / "newhof.ans"), "\x1b[1mcolour\x1a\r\n");
  EXPECT_FALSE(fs::exists(folder_ / "NEWHOF.ANS"));
  EXPECT_FALSE(fs::exists(folder_ / "newhof.asc"));
}

// A new file is made as other programs make theirs: readable and writable by all, less what the
// user's umask takes away; and it is written through the open that made it, so a umask that
// takes the owner's own write permission (0222, 0277) gives a read-only file that holds what was
// written, as a shell's redirection does. Permission bits do not stop root, so as root the run
// gives root up.
TEST_F(PosixFileSystemTest, NewFilesFollowTheUmask) {
  fs::permissions(folder_, fs::perms::all);
  for (const mode_t mask : {mode_t{0}, mode_t{027}, mode_t{0222}, mode_t{0277}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    const int status = exit_status_of_child([&] {
      if (!give_up_root()) return kChildCannotDropRoot;
      umask(mask);
      auto files = make_posix_file_system(folder_.string());
      ChannelTable channels(*files);
      const int fault = fault_of([&] {
        channels.open_for_output(2, "newhof.asc", kTestPlace);
        channels.write_line(2, "plain", kTestPlace);
        channels.close_all(kTestPlace);
      });
      if (fault != 0) return fault;
      struct stat made {};
      if (stat((folder_ / "NEWHOF.ASC").c_str(), &made) != 0) return 1;
      return (made.st_mode & 0777) == (0666 & ~mask) ? 0 : 2;
    });
    if (status == kChildCannotDropRoot) GTEST_SKIP() << "running as root and cannot give it up";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(folder_ / "NEWHOF.ASC"), "plain\r\n");
    fs::remove(folder_ / "NEWHOF.ASC");
  }
}

// A bulletin that is a terminal (a link to one) is read, but never becomes the controlling
// terminal of a run that has none.
TEST_F(PosixFileSystemTest, TerminalAsBulletinIsNoControllingTerminal) {
  HOF_SKIP_WITHOUT_PSEUDO_TERMINALS();
  const int status = exit_status_of_child([&] {
    if (setsid() < 0) return 1;
    const int main_side = posix_openpt(O_RDWR | O_NOCTTY);
    if (main_side < 0 || grantpt(main_side) != 0 || unlockpt(main_side) != 0) return 1;
    fs::create_symlink(ptsname(main_side), folder_ / "ZUZAVU.VUZ");
    ChannelTable channels(*files_);
    channels.open_for_input(1, "zuzavu.vuz", kTestPlace);
    return open("/dev/tty", O_RDWR) < 0 ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << (status == 2 ? "the bulletin became the controlling terminal" : "");
}

// A missing input is fault 53 and makes no file; a missing folder is fault 76.
TEST_F(PosixFileSystemTest, MissingInputAndFolder) {
  ChannelTable channels(*files_);
  EXPECT_EQ(fault_of([&] { channels.open_for_input(1, "ZUzavu.vuz", kTestPlace); }), kFileNotFound);
  EXPECT_EQ(fault_of([&] { channels.open_for_input(1, "nowhere\\zuzavu.vuz", kTestPlace); }),
            kPathNotFound);
  EXPECT_EQ(fault_of([&] { channels.open_for_output(2, "nowhere\\newhof.asc", kTestPlace); }),
            kPathNotFound);
  EXPECT_TRUE(fs::is_empty(folder_));
}

// A directory in place of the input or the output file is fault 75.
TEST_F(PosixFileSystemTest, DirectoryInPlaceOfFile) {
  fs::create_directory(folder_ / "NewHof.Asc");
  ChannelTable channels(*files_);
  EXPECT_EQ(fault_of([&] { channels.open_for_output(2, "newhof.asc", kTestPlace); }),
            kPathFileAccessError);
  EXPECT_EQ(fault_of([&] { channels.open_for_input(1, "newhof.asc", kTestPlace); }),
            kPathFileAccessError);
  EXPECT_EQ(fault_of([&] { channels.open_for_input(1, "C:\\", kTestPlace); }),
            kPathFileAccessError);
  EXPECT_FALSE(channels.is_open(1));
  EXPECT_FALSE(channels.is_open(2));
}

// A read-only output file is fault 75 and keeps its contents. Permission bits do not stop
// root, so as root the open runs in a child that has given root up.
TEST_F(PosixFileSystemTest, ReadOnlyOutputFile) {
  write_file(folder_ / "NEWHOF.ASC", "kept");
  fs::permissions(folder_ / "NEWHOF.ASC", fs::perms::owner_read | fs::perms::others_read);
  fs::permissions(folder_, fs::perms::all);
  const int status = exit_status_of_child([&] {
    if (!give_up_root()) return kChildCannotDropRoot;
    auto files = make_posix_file_system(folder_.string());
    ChannelTable channels(*files);
    return fault_of([&] { channels.open_for_output(2, "newhof.asc", kTestPlace); });
  });
  if (status == kChildCannotDropRoot) GTEST_SKIP() << "running as root and cannot give it up";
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
      channels.open_for_output(2, "NEWHOF.ASC", kTestPlace);
      for (int i = 0; i < 50; ++i) channels.write_line(2, line, kTestPlace);
      channels.close_all(kTestPlace);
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
#if defined(HOF_ADDRESS_SANITIZER)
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
    return fault_of([&] { channels.open_for_input(1, "zuzavu.vuz", kTestPlace); });
  });
  EXPECT_EQ(status, kTooManyFiles);
}

// A FIFO without a writer does not hang the open; it reads as an empty file.
TEST_F(PosixFileSystemTest, FifoDoesNotHang) {
  ASSERT_EQ(mkfifo((folder_ / "ZUZAVU.VUZ").c_str(), 0600), 0);
  const int status = exit_status_of_child([&] {
    auto files = make_posix_file_system(folder_.string());
    ChannelTable channels(*files);
    channels.open_for_input(1, "zuzavu.vuz", kTestPlace);
    return channels.at_end(1, kTestPlace) ? 0 : 1;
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
    channels.open_for_input(1, "ZUzavu.vuz", kTestPlace);
    channels.open_for_output(2, "newhof.asc", kTestPlace);
    channels.write_line(2, channels.read_line(1, kTestPlace), kTestPlace);
    channels.close_all(kTestPlace);
  }
  EXPECT_EQ(fchdir(saved), 0);
  close(saved);
  EXPECT_GT(deep.string().size(), 129u);
  EXPECT_EQ(read_file(deep / "NEWHOF.ASC"), "deep\r\n");
}

// Refusals that the host really gives, each with the fault that fits it: a FIFO without a
// reader, a program that is running, a file in place of a folder, a link that loops (a bulletin
// that cannot be found), and (without root, which permission bits do not stop) an unreadable
// bulletin.
TEST_F(PosixFileSystemTest, RealRefusalsBecomeTheirFaults) {
  ASSERT_EQ(mkfifo((folder_ / "NEWHOF.ASC").c_str(), 0600), 0);
  fs::copy_file("/bin/sleep", folder_ / "NEWHOF.ANS");
  fs::permissions(folder_ / "NEWHOF.ANS", fs::perms::owner_all);
  write_file(folder_ / "PLAIN", "not a folder");
  fs::create_symlink("LOOP.B", folder_ / "LOOP.A");
  fs::create_symlink("LOOP.A", folder_ / "LOOP.B");
  write_file(folder_ / "ZUZAVU.VUZ", "title\r\n");
  fs::permissions(folder_ / "ZUZAVU.VUZ", fs::perms::none);
  fs::permissions(folder_, fs::perms::all);

  // The program file is busy while it runs.
  const pid_t running = fork();
  if (running == 0) {
    const std::string program = (folder_ / "NEWHOF.ANS").string();
    execl(program.c_str(), program.c_str(), "20", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(running, 0);
  for (int tries = 0;
       tries < 200 && read_file("/proc/" + std::to_string(running) + "/comm") != "NEWHOF.ANS\n";
       ++tries) {
    usleep(10000);
  }

  struct Case {
    std::string story;
    bool output;
    std::string name;
    int fault;
  };
  const Case cases[] = {
      {"a FIFO without a reader", true, "newhof.asc", kDeviceUnavailable},
      {"a program that is running", true, "newhof.ans", kPermissionDenied},
      {"a file in place of a folder", false, "plain\\zuzavu.vuz", kPathNotFound},
      {"a link that loops", false, "loop.a", kFileNotFound},
  };
  for (const Case& c : cases) {
    ChannelTable channels(*files_);
    EXPECT_EQ(fault_of([&] {
                if (c.output) {
                  channels.open_for_output(2, c.name, kTestPlace);
                } else {
                  channels.open_for_input(1, c.name, kTestPlace);
                }
              }),
              c.fault)
        << c.story;
  }
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);

  const int unreadable = exit_status_of_child([&] {
    if (!give_up_root()) return kChildCannotDropRoot;
    auto files = make_posix_file_system(folder_.string());
    ChannelTable channels(*files);
    return fault_of([&] { channels.open_for_input(1, "ZUzavu.vuz", kTestPlace); });
  });
  if (unreadable != kChildCannotDropRoot) {
    EXPECT_EQ(unreadable, kPathFileAccessError);
  }
}

constexpr const char* kBulletin = "ZUZAVU.VUZ";
constexpr const char* kPlain = "NEWHOF.ASC";
constexpr const char* kColour = "NEWHOF.ANS";
const std::string kBulletinBytes = "Hall of Fame\r\n============\r\n12/01  Alpha ....  500\r\n";

// Opens the three channels as the run does (the bulletin, then the plain file, then the colour
// file), each under the name the run gives it, until one fails. Gives the channel that failed
// (0 when none did) and its fault.
struct OpenOutcome {
  int channel = 0;
  int fault = 0;
  friend bool operator==(const OpenOutcome&, const OpenOutcome&) = default;
};

OpenOutcome open_as_the_run_does(ChannelTable& channels) {
  const struct {
    int channel;
    bool output;
    const char* name;
  } opens[] = {{1, false, "ZUzavu.vuz"}, {2, true, "newhof.asc"}, {3, true, "NEWHOF.ANS"}};
  for (const auto& open : opens) {
    const int fault = fault_of([&] {
      open.output ? channels.open_for_output(open.channel, open.name, kTestPlace)
                  : channels.open_for_input(open.channel, open.name, kTestPlace);
    });
    if (fault != 0) return OpenOutcome{open.channel, fault};
  }
  return OpenOutcome{};
}

enum class Link { symbolic, hard };

struct LinkCase {
  Link kind;
  std::string name;    // made as a link...
  std::string target;  // ...to this file, which holds old bytes (the bulletin's own, for it)
  int channel;         // the channel whose open finds the file already open
};

// One file under two of the three names, by either kind of link, each pair and each direction:
// the later open of the two is fault 55 before anything is written, and the bulletin is never
// changed (here, as in a run, every channel still open is closed after the fault).
TEST_F(PosixFileSystemTest, SameFileUnderTwoNamesIsAlreadyOpen) {
  const LinkCase cases[] = {
      {Link::symbolic, kPlain, kBulletin, 2},  {Link::hard, kPlain, kBulletin, 2},
      {Link::symbolic, kColour, kBulletin, 3}, {Link::hard, kColour, kBulletin, 3},
      {Link::symbolic, kColour, kPlain, 3},    {Link::hard, kColour, kPlain, 3},
      {Link::symbolic, kPlain, kColour, 3},    {Link::symbolic, kBulletin, kColour, 3},
      {Link::hard, kBulletin, kColour, 3},     {Link::symbolic, kBulletin, kPlain, 2},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name + (c.kind == Link::symbolic ? " a symbolic link to " : " a hard link to ") +
                 c.target);
    for (const auto& entry : fs::directory_iterator(folder_)) fs::remove(entry.path());
    if (c.name != kBulletin) write_file(folder_ / kBulletin, kBulletinBytes);
    if (c.target != kBulletin) write_file(folder_ / c.target, kBulletinBytes + "old\r\n");
    if (c.kind == Link::symbolic) {
      fs::create_symlink(c.target, folder_ / c.name);
    } else {
      fs::create_hard_link(folder_ / c.target, folder_ / c.name);
    }
    const std::string before = read_fixture(folder_ / kBulletin);
    {
      ChannelTable channels(*files_);
      const OpenOutcome outcome = open_as_the_run_does(channels);
      EXPECT_EQ(outcome.channel, c.channel);
      EXPECT_EQ(outcome.fault, kFileAlreadyOpen);
      EXPECT_FALSE(channels.is_open(outcome.channel));
      channels.close_all_despite_faults([](const RunError&) {}, kTestPlace);
    }
    EXPECT_EQ(read_file(folder_ / kBulletin), before);
    if (c.channel == 2) {
      EXPECT_FALSE(fs::exists(folder_ / kColour));
    }
  }
}

// Two inputs may read one file under two names; an input is refused a file open for output.
TEST_F(PosixFileSystemTest, InputsShareAFileUnderTwoNames) {
  write_file(folder_ / kBulletin, kBulletinBytes);
  fs::create_symlink(kBulletin, folder_ / "COPY.VUZ");
  fs::create_hard_link(folder_ / kBulletin, folder_ / "SAME.VUZ");
  ChannelTable channels(*files_);
  channels.open_for_input(1, "zuzavu.vuz", kTestPlace);
  channels.open_for_input(4, "copy.vuz", kTestPlace);
  channels.open_for_input(5, "same.vuz", kTestPlace);
  EXPECT_EQ(channels.read_line(4, kTestPlace), "Hall of Fame");
  EXPECT_EQ(channels.read_line(5, kTestPlace), "Hall of Fame");
  channels.close_all(kTestPlace);
  channels.open_for_output(2, "newhof.asc", kTestPlace);
  fs::create_hard_link(folder_ / kPlain, folder_ / "PLAIN.LNK");
  EXPECT_EQ(fault_of([&] { channels.open_for_input(4, "plain.lnk", kTestPlace); }),
            kFileAlreadyOpen);
}

struct HeldLockCase {
  std::string file;  // which of the three files the other program locks
  HeldLock lock;
};

// Another program's lock, of each kind, on each of the three files: a lock that a reader's
// shared lock goes with lets the run read the bulletin; any other is fault 70 at that file's
// open, with the file unchanged (an old file of a new name is not cut) and its channel closed.
TEST_F(PosixFileSystemTest, AnotherProgramsLockIsPermissionDenied) {
  const std::string old_plain(700, 'p');
  const std::string old_colour(700, 'c');
  for (const char* file : {kBulletin, kPlain, kColour}) {
    for (const HeldLock lock : kEveryHeldLock) {
      SCOPED_TRACE(std::string(file) + " held under a " + describe(lock));
      write_file(folder_ / kBulletin, kBulletinBytes);
      write_file(folder_ / kPlain, old_plain);
      write_file(folder_ / kColour, old_colour);
      const std::string before = read_fixture(folder_ / file);
      const int channel = file == std::string(kBulletin) ? 1 : file == std::string(kPlain) ? 2 : 3;
      const bool goes_with_it = channel == 1 && is_shared(lock);
      {
        const LockHolder holder(folder_ / file, lock);
        ASSERT_TRUE(holder.holding());
        ChannelTable channels(*files_);
        const OpenOutcome outcome = open_as_the_run_does(channels);
        EXPECT_EQ(outcome.channel, goes_with_it ? 0 : channel);
        EXPECT_EQ(outcome.fault, goes_with_it ? 0 : kPermissionDenied);
        channels.close_all_despite_faults([](const RunError&) {}, kTestPlace);
        if (!goes_with_it) {
          EXPECT_EQ(read_file(folder_ / file), before);
        }
      }
      // With the other program gone, the same opens go through.
      ChannelTable channels(*files_);
      EXPECT_EQ(open_as_the_run_does(channels).fault, 0);
    }
  }
}

// While the run has its files open, another program gets a shared lock on the bulletin and no
// lock at all on a new file; once they are closed, every lock is free again. So a second run in
// the same folder cannot write the new files while the first one does.
TEST_F(PosixFileSystemTest, TheRunsLocksAreHeldWhileItsFilesAreOpen) {
  write_file(folder_ / kBulletin, kBulletinBytes);
  ChannelTable channels(*files_);
  ASSERT_EQ(open_as_the_run_does(channels).fault, 0);
  for (const char* file : {kBulletin, kPlain, kColour}) {
    for (const HeldLock lock : kEveryHeldLock) {
      const bool allowed = file == std::string(kBulletin) && is_shared(lock);
      EXPECT_EQ(LockHolder(folder_ / file, lock).holding(), allowed)
          << file << " under a " << describe(lock);
    }
  }
  const auto second_files = make_posix_file_system(folder_.string());
  ChannelTable second_run(*second_files);
  EXPECT_EQ(open_as_the_run_does(second_run), (OpenOutcome{2, kPermissionDenied}));
  second_run.close_all(kTestPlace);
  EXPECT_EQ(read_file(folder_ / kPlain), "");

  channels.write_line(2, "first run", kTestPlace);
  channels.close_all(kTestPlace);
  EXPECT_EQ(read_file(folder_ / kPlain), "first run\r\n");
  for (const char* file : {kBulletin, kPlain, kColour}) {
    EXPECT_TRUE(LockHolder(folder_ / file, HeldLock::flock_exclusive).holding()) << file;
    EXPECT_TRUE(LockHolder(folder_ / file, HeldLock::record_write).holding()) << file;
  }
}

struct ElsewhereCase {
  std::string story;
  std::string name;    // a symbolic link of this name...
  std::string target;  // ...to this path (relative ones from the folder)
  int channel;         // the channel that fails
  int fault;
  bool at_write_out;  // the fault comes at the first write-out, not at the open
};

// Names that lead elsewhere: a link to nothing (in the folder or outside it) is fault 53 and
// makes no file at its target; a link through a file used as a folder is fault 76; a device or
// a FIFO that is being read cannot be cut to length 0, so its first write-out is fault 75 and
// nothing is written to it.
TEST_F(PosixFileSystemTest, NamesThatLeadElsewhere) {
  const fs::path outside = folder_ / "outside";
  const ElsewhereCase cases[] = {
      {"a link to nothing outside the folder", kPlain, (outside / "NEWHOF.ASC").string(), 2,
       kFileNotFound, false},
      {"a link into a missing folder", kColour, (outside / "gone" / "NEWHOF.ANS").string(), 3,
       kFileNotFound, false},
      {"a link to nothing in the folder", kColour, "newhof.new", 3, kFileNotFound, false},
      {"a bulletin through a file used as a folder", kBulletin, "PLAIN/ZUZAVU.VUZ", 1,
       kPathNotFound, false},
      {"a new file through a file used as a folder", kPlain, "PLAIN/NEWHOF.ASC", 2, kPathNotFound,
       false},
      {"the null device", kPlain, "/dev/null", 2, kPathFileAccessError, true},
      {"the full device", kColour, "/dev/full", 3, kPathFileAccessError, true},
      {"a FIFO that a program reads", kPlain, "READ.FIFO", 2, kPathFileAccessError, true},
  };
  for (const ElsewhereCase& c : cases) {
    SCOPED_TRACE(c.story);
    fs::remove_all(folder_);
    fs::create_directories(outside);
    write_file(folder_ / "PLAIN", "a file");
    if (c.name != kBulletin) write_file(folder_ / kBulletin, kBulletinBytes);
    ASSERT_EQ(mkfifo((folder_ / "READ.FIFO").c_str(), 0600), 0);
    const int reader = open((folder_ / "READ.FIFO").c_str(), O_RDONLY | O_NONBLOCK);
    fs::create_symlink(c.target, folder_ / c.name);
    files_ = make_posix_file_system(folder_.string());
    {
      ChannelTable channels(*files_);
      OpenOutcome outcome = open_as_the_run_does(channels);
      if (c.at_write_out) {
        EXPECT_EQ(outcome.fault, 0);
        channels.write_line(c.channel, "entry", kTestPlace);
        outcome = OpenOutcome{c.channel,
                              fault_of([&] { channels.close_channel(c.channel, kTestPlace); })};
      }
      EXPECT_EQ(outcome.channel, c.channel);
      EXPECT_EQ(outcome.fault, c.fault);
      channels.close_all_despite_faults([](const RunError&) {}, kTestPlace);
    }
    char byte = 0;
    EXPECT_LT(read(reader, &byte, 1), 1) << "the FIFO's reader got bytes";
    close(reader);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(fs::exists(folder_ / "newhof.new"), false);
    if (c.name != kBulletin) {
      EXPECT_EQ(read_file(folder_ / kBulletin), kBulletinBytes);
    }
  }
}

// File systems of our own in a private mount namespace: read-only, full, without a free entry.
// Mounting needs root (CAP_SYS_ADMIN); without it the test is skipped.
class MountedFileSystemTest : public PosixFileSystemTest {
 protected:
  static constexpr int kCannotMount = 98;

  // Runs the action in a child in which `mount` is a tmpfs of the options on folder_/mnt; the
  // bulletin lies there when the action runs (written before a read-only remount).
  int in_mounted_folder(const std::string& options, bool read_only,
                        const std::function<int(FileSystem&)>& action) {
    const fs::path mount_point = folder_ / "mnt";
    fs::create_directory(mount_point);
    return exit_status_of_child([&] {
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", mount_point.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return kCannotMount;
      }
      write_file(mount_point / "ZUZAVU.VUZ", "title\r\n");
      if (read_only && mount(nullptr, mount_point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                             options.c_str()) != 0) {
        return kCannotMount;
      }
      auto files = make_posix_file_system(mount_point.string());
      return action(*files);
    });
  }
};

// A read-only file system is this host's write-protected disk: fault 70, for a new file and for
// an existing one; reading works.
TEST_F(MountedFileSystemTest, ReadOnlyFileSystemIsWriteProtected) {
  const int status = in_mounted_folder("size=64k", true, [](FileSystem& files) {
    ChannelTable channels(files);
    channels.open_for_input(1, "ZUzavu.vuz", kTestPlace);
    if (channels.read_line(1, kTestPlace) != "title") return 1;
    channels.close_channel(1, kTestPlace);
    const int creation = fault_of([&] { channels.open_for_output(2, "newhof.asc", kTestPlace); });
    const int existing = fault_of([&] { channels.open_for_output(3, "zuzavu.vuz", kTestPlace); });
    if (creation != kPermissionDenied) return 2;
    if (existing != kPermissionDenied) return 3;
    return 0;
  });
  if (status == kCannotMount) GTEST_SKIP() << "mounting a tmpfs needs root (CAP_SYS_ADMIN)";
  EXPECT_EQ(status, 0);
}

// A disk that fills is fault 61; a folder that can take no further entry is fault 67.
TEST_F(MountedFileSystemTest, FullDiskAndFullFolder) {
  const int full_disk = in_mounted_folder("size=8k", false, [](FileSystem& files) {
    ChannelTable channels(files);
    return fault_of([&] {
      channels.open_for_output(2, "newhof.asc", kTestPlace);
      for (int i = 0; i < 200; ++i) channels.write_line(2, std::string(98, 'x'), kTestPlace);
      channels.close_all(kTestPlace);
    });
  });
  if (full_disk == kCannotMount) GTEST_SKIP() << "mounting a tmpfs needs root (CAP_SYS_ADMIN)";
  EXPECT_EQ(full_disk, kDiskFull);
  // Room for the folder itself and the bulletin, and no further entry.
  const int full_folder = in_mounted_folder("nr_inodes=2", false, [](FileSystem& files) {
    ChannelTable channels(files);
    return fault_of([&] { channels.open_for_output(2, "newhof.asc", kTestPlace); });
  });
  EXPECT_EQ(full_folder, kTooManyFiles);
}

// What takes the name of an existing new file between the look at it and its open.
struct SwapCase {
  std::string story;
  std::function<void(const fs::path& name)> swap;
  std::optional<std::string> left;  // what then stands at the name; nothing when empty
};

// A name that another file takes, or that goes away, between the look and the open is "Path/File
// access error", before anything is written. The empty file that the open itself made there is
// removed again, so that nothing stands in the way of the next run; any file that someone else
// put there stays as it is.
TEST(FileSystemRaceTest, NameChangedWhileOpeningIsRefusedAndLeavesNothingMade) {
  const SwapCase cases[] = {
      {"the name removed", [](const fs::path& name) { fs::remove(name); }, std::nullopt},
      {"another file with lines put in its place",
       [](const fs::path& name) {
         write_file(name.parent_path() / "other", "someone's lines\r\n");
         fs::rename(name.parent_path() / "other", name);
       },
       "someone's lines\r\n"},
      {"an empty file with a second name put in its place",
       [](const fs::path& name) {
         write_file(name.parent_path() / "other", "");
         fs::create_hard_link(name.parent_path() / "other", name.parent_path() / "second");
         fs::rename(name.parent_path() / "other", name);
       },
       ""},
  };
  for (const SwapCase& c : cases) {
    SCOPED_TRACE(c.story);
    ScratchFolder scratch;
    const fs::path name = scratch.path() / "NEWHOF.ASC";
    write_file(name, "the last run's table\r\n");
    bool swapped = false;
    const auto files = make_posix_file_system(scratch.path().string(), [&] {
      if (!swapped) c.swap(name);
      swapped = true;
    });
    ChannelTable channels(*files);
    EXPECT_EQ(fault_of([&] { channels.open_for_output(2, "NEWHOF.ASC", kTestPlace); }),
              kPathFileAccessError);
    channels.close_all_despite_faults([](const RunError&) {}, kTestPlace);
    EXPECT_TRUE(swapped);
    EXPECT_EQ(fs::exists(name), c.left.has_value());
    if (c.left) {
      EXPECT_EQ(read_file(name), *c.left);
    }
  }
}
}  // namespace
}  // namespace hof
