// Runs whose files are not the run's alone: one file under two of the three names (links), files
// that another program holds locked, a second run in the same folder, names that lead out of
// the folder or onto a device, and names that another user planted in a folder that others can
// write. Whatever happens, the bulletin is never changed, no file is made or cut through a name
// that leads to one that is in use, and nothing is written through another user's link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "tests/e2e/hof_run.h"
#include "tests/support/lock_holder.h"
#include "tests/support/shared_folders.h"

namespace hof::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kBulletin = "ZUZAVU.VUZ";
const std::string kPlain = "NEWHOF.ASC";
const std::string kColour = "NEWHOF.ANS";

class SharedFilesTest : public HofRunTest {
 protected:
  // A run with standard output in a file, a key typed at its first pause and, when the run gets
  // there, at its second: what the operator sees of it is the report line at the end of that
  // output. Gives the exit status.
  int run_with_output_in_a_file() {
    PtyOptions options = run_options();
    options.stdout_file = output_file();
    auto& screen = start(options);
    EXPECT_TRUE(output_shows(kFirstPrompt)) << visible(output());
    press_at_pause("x");
    if (screen.wait_until([&] { return output().find(kSecondPrompt) != std::string::npos; })) {
      press_at_pause("y");
    }
    return screen.wait_for_exit();
  }

  // The output ends with the report line of the fault.
  ::testing::AssertionResult reported(std::string_view fault_text) const {
    const std::string written = output();
    if (std::regex_search(written, std::regex("\r\n" + fault_line_pattern(fault_text) + "\r\n$")))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "no \"" << fault_text << "\" at the end of "
           << visible(written.substr(written.size() > 200 ? written.size() - 200 : 0));
  }

  void empty_the_folder() const {
    for (const auto& entry : fs::directory_iterator(folder_.path())) fs::remove_all(entry.path());
  }
};

enum class Link { symbolic, hard };

struct LinkCase {
  Link kind;
  std::string name;    // made as a link...
  std::string target;  // ...to this file, which exists (the bulletin or an old new file)
};

// One file under two of the three names, through either kind of link, each pair and direction:
// "File already open", status 255, and the bulletin unchanged, whichever name it has.
TEST_F(SharedFilesTest, OneFileUnderTwoNames) {
  const std::string old_bytes = kSmallBulletin + "an old file\r\n";
  const LinkCase cases[] = {
      {Link::symbolic, kPlain, kBulletin},  {Link::hard, kPlain, kBulletin},
      {Link::symbolic, kColour, kBulletin}, {Link::hard, kColour, kBulletin},
      {Link::symbolic, kColour, kPlain},    {Link::hard, kColour, kPlain},
      {Link::symbolic, kPlain, kColour},    {Link::symbolic, kBulletin, kColour},
      {Link::hard, kBulletin, kColour},     {Link::symbolic, kBulletin, kPlain},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name + (c.kind == Link::symbolic ? " a symbolic link to " : " a hard link to ") +
                 c.target);
    empty_the_folder();
    if (c.name != kBulletin) put_bulletin(kSmallBulletin);
    if (c.target != kBulletin) write_file(in_folder(c.target), old_bytes);
    if (c.kind == Link::symbolic) {
      fs::create_symlink(c.target, in_folder(c.name));
    } else {
      fs::create_hard_link(in_folder(c.target), in_folder(c.name));
    }
    const std::string bulletin = read_file(in_folder(kBulletin)).value_or("");
    EXPECT_EQ(run_with_output_in_a_file(), kFaultStatus);
    EXPECT_TRUE(reported("File already open"));
    EXPECT_TRUE(file_holds(in_folder(kBulletin), bulletin));
    EXPECT_NE(read_file(in_folder(kPlain)), kSmallPlain) << "the plain file was written";
    expect_terminal_left_clean();
  }
}

struct LockCase {
  std::string file;  // which file another program holds locked
  HeldLock lock;
};

// Another program's lock on the bulletin that is not a reader's, or any lock on a new file of
// the run: "Permission denied", status 255, and the locked file unchanged; nothing is written.
TEST_F(SharedFilesTest, FilesLockedByAnotherProgram) {
  const std::string old_plain = "an old plain file\r\n";
  const std::string old_colour = "an old colour file\r\n";
  const LockCase cases[] = {
      {kBulletin, HeldLock::record_write},   {kBulletin, HeldLock::flock_exclusive},
      {kPlain, HeldLock::description_write}, {kPlain, HeldLock::flock_shared},
      {kPlain, HeldLock::record_write_part}, {kColour, HeldLock::record_read},
      {kColour, HeldLock::flock_exclusive},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.file + " under a " + describe(c.lock));
    empty_the_folder();
    put_bulletin(kSmallBulletin);
    if (c.file != kBulletin) write_file(in_folder(kPlain), old_plain);
    if (c.file == kColour) write_file(in_folder(kColour), old_colour);
    const std::string before = read_file(in_folder(c.file)).value_or("");
    const LockHolder holder(in_folder(c.file), c.lock);
    ASSERT_TRUE(holder.holding());
    EXPECT_EQ(run_with_output_in_a_file(), kFaultStatus);
    EXPECT_TRUE(reported("Permission denied"));
    EXPECT_TRUE(file_holds(in_folder(c.file), before));
    EXPECT_TRUE(file_holds(in_folder(kBulletin), kSmallBulletin));
    if (c.file != kColour) {
      EXPECT_FALSE(file_exists(in_folder(kColour)));
    }
    expect_terminal_left_clean();
  }
}

// A reader's lock on the bulletin (a door showing it) goes with the run's own: the run ends
// normally with both files written.
TEST_F(SharedFilesTest, BulletinBeingReadByAnotherProgram) {
  const GoldenCase& golden = put_golden_bulletin();
  const LockHolder holder(in_folder(kBulletin), HeldLock::flock_shared);
  ASSERT_TRUE(holder.holding());
  const LockHolder record(in_folder(kBulletin), HeldLock::record_read);
  ASSERT_TRUE(record.holding());
  EXPECT_EQ(run_to_the_end(run_options()), 0);
  EXPECT_TRUE(file_holds(in_folder(kPlain), golden.plain));
  EXPECT_TRUE(file_holds(in_folder(kColour), golden.colour));
  expect_terminal_left_clean();
}

// Two runs in one folder: while the first one has its files open (its bulletin, a FIFO, is
// still coming), the second reports "Permission denied" and cuts nothing; the first then ends
// normally, its files whole.
TEST_F(SharedFilesTest, SecondRunInTheSameFolder) {
  const GoldenCase& golden = golden_case();
  ASSERT_EQ(mkfifo(in_folder(kBulletin).c_str(), 0600), 0);
  // Read and write: the FIFO has a writer from now on, so the first run waits for its bytes.
  const int feed = open(in_folder(kBulletin).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(feed, 0);
  write_file(in_folder(kPlain), "an old plain file\r\n");

  auto& first = start();
  ASSERT_TRUE(information_screen_shown());
  press_at_pause("x");
  // The colour file is made after the plain one is locked.
  ASSERT_TRUE(first.wait_until([&] { return file_exists(in_folder(kColour)); }))
      << first.screen_dump();

  PtyOptions options = run_options();
  options.stdout_file = output_file();
  PtySession second(options);
  EXPECT_TRUE(second.wait_until([&] { return output().find(kFirstPrompt) != std::string::npos; }));
  second.pump_for(milliseconds(200));
  second.send_keys("x");
  EXPECT_EQ(second.wait_for_exit(), kFaultStatus);
  EXPECT_TRUE(reported("Permission denied"));
  EXPECT_TRUE(file_holds(in_folder(kPlain), "an old plain file\r\n"));

  ASSERT_EQ(write(feed, golden.bulletin.data(), golden.bulletin.size()),
            static_cast<ssize_t>(golden.bulletin.size()));
  close(feed);
  EXPECT_TRUE(second_prompt_shown()) << first.screen_dump();
  press_at_pause("y");
  EXPECT_EQ(first.wait_for_exit(), 0);
  EXPECT_TRUE(file_holds(in_folder(kPlain), golden.plain));
  EXPECT_TRUE(file_holds(in_folder(kColour), golden.colour));
  expect_terminal_left_clean();
}

struct ElsewhereCase {
  std::string story;
  std::string name;    // a symbolic link of this name...
  std::string target;  // ...to this path
  std::string fault;
};

// Names that lead elsewhere, each with the fault that the manual gives for it: a new file's name
// that is a link to nothing outside the folder makes nothing there ("File not found"); a device
// cannot be cut to length 0 ("Path/File access error"); a bulletin reached through a file used
// as a folder is "Path not found". The bulletin is unchanged.
TEST_F(SharedFilesTest, NamesThatLeadElsewhere) {
  const fs::path target = outside_.path() / "boards" / "NEWHOF.ASC";
  fs::create_directories(target.parent_path());
  const ElsewhereCase cases[] = {
      {"a link to nothing outside the folder", kPlain, target.string(), "File not found"},
      {"a link to the null device", kColour, "/dev/null", "Path/File access error"},
      {"a link to the full device", kPlain, "/dev/full", "Path/File access error"},
      {"a bulletin through a file used as a folder", kBulletin, "PLAIN/ZUZAVU.VUZ",
       "Path not found"},
  };
  for (const ElsewhereCase& c : cases) {
    SCOPED_TRACE(c.story);
    empty_the_folder();
    put_bulletin(kSmallBulletin);
    write_file(in_folder("PLAIN"), kSmallBulletin);
    if (c.name == kBulletin) fs::remove(in_folder(kBulletin));
    fs::create_symlink(c.target, in_folder(c.name));
    EXPECT_EQ(run_with_output_in_a_file(), kFaultStatus);
    EXPECT_TRUE(reported(c.fault));
    EXPECT_TRUE(fs::is_empty(target.parent_path()));
    if (c.name != kBulletin) {
      EXPECT_TRUE(file_holds(in_folder(kBulletin), kSmallBulletin));
    }
    expect_terminal_left_clean();
  }
}

// The golden bulletin with a first title line that would take over a terminal that got it raw:
// a clipboard write, a device query and a text to look for.
std::string bulletin_with_a_hostile_title(const GoldenCase& golden) {
  const std::string rest = golden.bulletin.substr(golden.bulletin.find("\r\n"));
  return "\x1b]52;c;c2VjcmV0\x07\x1b[cTITLE-FOR-NOBODY Hall of Fame" + rest;
}

const std::string kPrivateBytes =
    "The operator's own notes\r\n========================\r\n12/01  Private ....  42\r\n";

struct PlantedCase {
  std::string story;
  mode_t folder_mode;  // of the run's folder
  std::string name;    // the planted name
  enum Kind {
    fifo_that_is_read,     // a FIFO of another user's, with a reader
    link_to_the_terminal,  // a symbolic link to /dev/tty
    link_to_private,       // a symbolic link to the operator's private file
    file_all_may_write,    // another user's regular file that all may write
  } kind;
  uid_t owner;  // of the planted name (of the link itself, for a link)
};

// Names that another user planted in a folder that others can write, of the three kinds the
// boards meet: a FIFO that the planter reads, a link to the operator's terminal, a link to the
// operator's private file (in a plain, a sticky and a setgid group folder, as each of the three
// names), and that user's own file that all may write in a sticky folder. The run ends with
// "Path/File access error" and status 255 before anything reaches the planted name's file: the
// reader, the terminal and the private file get no byte of the bulletin, and no new file holds
// the private file's lines. Another user's own file in a sticky folder is refused where the
// kernel's fs.protected_regular refuses it on this machine, and written where it allows it.
TEST_F(SharedFilesTest, NamesThatAnotherUserPlanted) {
  if (!can_give_files_away()) GTEST_SKIP() << kNeedsRoot;
  const std::optional<int> protected_regular = protected_setting("protected_regular");
  if (!protected_regular) GTEST_SKIP() << "cannot read fs.protected_regular";
  const GoldenCase& golden = golden_case();
  using K = PlantedCase::Kind;
  const uid_t me = geteuid();
  std::vector<PlantedCase> cases = {
      {"a FIFO that another user reads", 0755, kPlain, K::fifo_that_is_read, kOtherUser},
      {"a FIFO that another user reads, in a sticky folder", 01777, kPlain, K::fifo_that_is_read,
       kOtherUser},
      {"the operator's own link to the terminal", 0755, kPlain, K::link_to_the_terminal, me},
      {"another user's link to the terminal", 01777, kColour, K::link_to_the_terminal, kOtherUser},
      {"another user's file that all may write, in a sticky folder", 01777, kPlain,
       K::file_all_may_write, kOtherUser},
  };
  for (const SharedFolderKind& folder : kSharedFolderKinds) {
    for (const std::string& name : {kBulletin, kPlain, kColour}) {
      cases.push_back(
          {"another user's link to the operator's private file as " + name + ", in " + folder.story,
           folder.mode, name, K::link_to_private, kOtherUser});
    }
  }
  const std::string private_file = outside_.file("private.txt");
  const std::string old_bytes = "that user's own bytes\r\n";
  const std::string bulletin = bulletin_with_a_hostile_title(golden);
  for (const PlantedCase& c : cases) {
    const bool written = c.kind == K::file_all_may_write &&
                         !kernel_refuses_in_sticky(*protected_regular, c.folder_mode);
    SCOPED_TRACE(c.story);
    empty_the_folder();
    ASSERT_EQ(chown(folder_.path().c_str(), me, kBoardGroup), 0);
    ASSERT_EQ(chmod(folder_.path().c_str(), c.folder_mode), 0);
    if (c.name != kBulletin) put_bulletin(written ? golden.bulletin : bulletin);
    write_file(private_file, kPrivateBytes);
    chmod(private_file.c_str(), 0600);
    int reader = -1;
    switch (c.kind) {
      case K::fifo_that_is_read:
        ASSERT_EQ(mkfifo(in_folder(c.name).c_str(), 0666), 0);
        reader = open(in_folder(c.name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        break;
      case K::link_to_the_terminal:
        fs::create_symlink("/dev/tty", in_folder(c.name));
        break;
      case K::link_to_private:
        fs::create_symlink(private_file, in_folder(c.name));
        break;
      case K::file_all_may_write:
        write_file(in_folder(c.name), old_bytes);
        chmod(in_folder(c.name).c_str(), 0666);
        break;
    }
    give_to(in_folder(c.name), c.owner);

    EXPECT_EQ(run_with_output_in_a_file(), written ? 0 : kFaultStatus);
    if (written) {
      EXPECT_TRUE(file_holds(in_folder(c.name), golden.plain));
    } else {
      EXPECT_TRUE(reported("Path/File access error"));
    }
    if (c.kind == K::file_all_may_write && !written) {
      EXPECT_TRUE(file_holds(in_folder(c.name), old_bytes));
    }
    if (reader >= 0) {
      char byte = 0;
      EXPECT_LT(read(reader, &byte, 1), 1) << "the FIFO's reader got bytes";
      close(reader);
    }
    EXPECT_TRUE(file_holds(private_file, kPrivateBytes));
    for (const std::string& made : {kPlain, kColour}) {
      if (made == c.name || !file_exists(in_folder(made))) continue;
      const std::string bytes = read_file(in_folder(made)).value_or("");
      EXPECT_EQ(bytes.find("Private"), std::string::npos) << made << " holds the private lines";
    }
    if (c.name != kBulletin) {
      EXPECT_TRUE(file_holds(in_folder(kBulletin), written ? golden.bulletin : bulletin));
    }
    EXPECT_EQ(session().raw_output().find("TITLE-FOR-NOBODY"), std::string::npos)
        << "the bulletin's title reached the terminal raw";
    expect_terminal_left_clean();
  }
  chmod(folder_.path().c_str(), 0700);
}

// An old colour file made append-only cannot be rewritten: "Path/File access error", and it keeps
// its bytes; the bulletin is unchanged. Skipped where the file system (or the user) cannot make
// a file append-only.
TEST_F(SharedFilesTest, AppendOnlyOldColourFile) {
  put_golden_bulletin();
  const std::string old_bytes(2000, 'c');
  write_file(in_folder(kColour), old_bytes);
  const AppendOnly append_only(in_folder(kColour));
  if (!append_only.failure().empty()) {
    GTEST_SKIP() << "cannot make a file append-only here: " << append_only.failure();
  }
  EXPECT_EQ(run_with_output_in_a_file(), kFaultStatus);
  EXPECT_TRUE(reported("Path/File access error"));
  EXPECT_TRUE(file_holds(in_folder(kColour), old_bytes));
  EXPECT_TRUE(file_holds(in_folder(kBulletin), golden_case().bulletin));
  expect_terminal_left_clean();
}

}  // namespace
}  // namespace hof::e2e
