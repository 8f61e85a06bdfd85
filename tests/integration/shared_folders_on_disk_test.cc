// The line files on the host's files in folders that other users can write: names planted as
// symbolic links, other users' files in sticky folders, and files that cannot be cut to length 0
// (a FIFO that a program reads, a terminal, an append-only file). Giving files to other users
// needs root; without it those tests are skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "services/channel_table.h"
#include "services/run_error.h"
#include "tests/support/fault_of.h"
#include "tests/support/files.h"
#include "tests/support/pseudo_terminals.h"
#include "tests/support/shared_folders.h"
#include "tests/support/test_place.h"

namespace hof {
namespace {

namespace fs = std::filesystem;

const std::string kSecret = "the operator's own\r\nprivate lines\r\n";
const std::string kLine(48, 'x');  // 50 bytes with CR LF

class SharedFolderTest : public ::testing::Test {
 protected:
  ScratchFolder scratch_;
  const fs::path board_ = scratch_.path() / "board";
  const fs::path private_ = scratch_.path() / "private.txt";

  // Writes the line count times to the channel, then closes every channel; gives the first fault
  // and counts the faults of the closing that follows it, as the fault report's closing does.
  int write_and_close(ChannelTable& channels, int channel, int count, int& later_faults) {
    int fault = 0;
    for (int i = 0; i < count && fault == 0; ++i) {
      fault = fault_of([&] { channels.write_line(channel, kLine, kTestPlace); });
    }
    if (fault == 0) fault = fault_of([&] { channels.close_all(kTestPlace); });
    later_faults = 0;
    channels.close_all_despite_faults([&](const RunError&) { ++later_faults; }, kTestPlace);
    return fault;
  }
};

// Who owns a planted name.
struct Owner {
  const char* story;
  uid_t uid;
};

// A symbolic link among the names, to the operator's private file: followed only when it is the
// operator's or the folder owner's, in every kind of folder; another user's link is "Path/File
// access error" before anything is read, cut or written, and the private file keeps its bytes.
TEST_F(SharedFolderTest, LinksAreFollowedOnlyWhenTheOperatorsOrTheFolderOwners) {
  if (!can_give_files_away()) GTEST_SKIP() << kNeedsRoot;
  const Owner owners[] = {
      {"the operator's", geteuid()},
      {"the folder owner's", kFolderOwner},
      {"another user's", kOtherUser},
  };
  for (const SharedFolderKind& folder : kSharedFolderKinds) {
    for (const Owner& owner : owners) {
      for (const bool bulletin : {true, false}) {
        const std::string name = bulletin ? "ZUZAVU.VUZ" : "NEWHOF.ANS";
        SCOPED_TRACE(std::string(folder.story) + ", " + name + " " + owner.story + " link");
        fs::remove_all(board_);
        make_folder(board_, folder.mode, kFolderOwner, kBoardGroup);
        write_file(private_, kSecret);
        fs::permissions(private_, fs::perms::owner_read | fs::perms::owner_write);
        fs::create_symlink(private_, board_ / name);
        give_to(board_ / name, owner.uid);
        const bool followed = owner.uid != kOtherUser;

        const auto files = make_posix_file_system(board_.string());
        ChannelTable channels(*files);
        if (bulletin) {
          std::string first;
          const int fault = fault_of([&] {
            channels.open_for_input(1, "ZUzavu.vuz", kTestPlace);
            first = channels.read_line(1, kTestPlace);
          });
          EXPECT_EQ(fault, followed ? 0 : kPathFileAccessError);
          EXPECT_EQ(first, followed ? "the operator's own" : "");
          channels.close_all(kTestPlace);
        } else {
          const int fault =
              fault_of([&] { channels.open_for_output(3, "NEWHOF.ANS", kTestPlace); });
          EXPECT_EQ(fault, followed ? 0 : kPathFileAccessError);
          if (followed) channels.write_line(3, "new", kTestPlace);
          channels.close_all(kTestPlace);
          EXPECT_EQ(read_file(private_), followed ? "new\r\n" : kSecret);
        }
      }
    }
  }
}

struct Link {
  std::string name;    // relative to the scratch folder
  std::string target;  // as the link holds it
  uid_t owner;
};

struct ChainCase {
  std::string story;
  std::vector<Link> links;  // the first is the board's NEWHOF.ASC
  bool followed;
};

// Chains of links are judged link by link, each against the owner of the folder that holds it,
// and a relative target is taken from that folder: a link into another folder is followed there
// only when it is the operator's or that folder's owner's.
TEST_F(SharedFolderTest, ChainsOfLinksAreJudgedLinkByLink) {
  if (!can_give_files_away()) GTEST_SKIP() << kNeedsRoot;
  const uid_t me = geteuid();
  std::vector<Link> ten_links;
  for (int i = 0; i < 10; ++i) {
    ten_links.push_back({i == 0 ? "board/NEWHOF.ASC" : "board/L" + std::to_string(i),
                         i == 9 ? "../private.txt" : "L" + std::to_string(i + 1), me});
  }
  const std::string other = "deep/other/";
  const ChainCase cases[] = {
      {"into another folder, each link its own folder owner's",
       {{"board/NEWHOF.ASC", "../" + other + "NEXT", kFolderOwner},
        {other + "NEXT", "../../private.txt", kOtherUser}},
       true},
      {"the second link is the first folder owner's, not its own folder owner's",
       {{"board/NEWHOF.ASC", "../" + other + "NEXT", kFolderOwner},
        {other + "NEXT", "../../private.txt", kFolderOwner}},
       false},
      {"the first link is another user's, the second the operator's",
       {{"board/NEWHOF.ASC", "../" + other + "NEXT", kOtherUser},
        {other + "NEXT", "../../private.txt", me}},
       false},
      {"ten links of the operator's, one after another", ten_links, true},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.story);
    fs::remove_all(board_);
    fs::remove_all(scratch_.path() / "deep");
    make_folder(board_, 01777, kFolderOwner);
    // The other folder is the other user's.
    make_folder(scratch_.path() / other, 01777, kOtherUser);
    write_file(private_, kSecret);
    for (const Link& link : c.links) {
      fs::create_symlink(link.target, scratch_.path() / link.name);
      give_to(scratch_.path() / link.name, link.owner);
    }
    const auto files = make_posix_file_system(board_.string());
    ChannelTable channels(*files);
    EXPECT_EQ(fault_of([&] { channels.open_for_output(2, "newhof.asc", kTestPlace); }),
              c.followed ? 0 : kPathFileAccessError);
    if (c.followed) channels.write_line(2, "new", kTestPlace);
    channels.close_all(kTestPlace);
    EXPECT_EQ(read_file(private_), c.followed ? "new\r\n" : kSecret);
  }
}

struct StickyCase {
  std::string story;
  mode_t folder_mode;
  uid_t folder_owner;
  uid_t file_owner;
  bool fifo;  // a FIFO that a program reads, else a regular file that all may write
};

// Another user's new file in a sticky folder is opened as the kernel opens a file to write it
// (O_CREAT): refused ("Path/File access error", the file unchanged) where fs.protected_regular
// or fs.protected_fifos refuses it on this machine, written where they allow it. A FIFO gets no
// byte either way: what the kernel lets open cannot be cut.
TEST_F(SharedFolderTest, OtherUsersFilesInStickyFoldersFollowTheKernelsRule) {
  if (!can_give_files_away()) GTEST_SKIP() << kNeedsRoot;
  const std::optional<int> regular = protected_setting("protected_regular");
  const std::optional<int> fifos = protected_setting("protected_fifos");
  if (!regular || !fifos) GTEST_SKIP() << "cannot read fs.protected_regular or protected_fifos";
  const uid_t me = geteuid();
  const StickyCase cases[] = {
      {"a sticky folder that all may write", 01777, me, kOtherUser, false},
      {"a sticky folder that the group may write", 01775, me, kOtherUser, false},
      {"the folder owner's file", 01777, kFolderOwner, kFolderOwner, false},
      {"a folder without the sticky bit", 0777, me, kOtherUser, false},
      {"a FIFO in a sticky folder that all may write", 01777, me, kOtherUser, true},
      {"a FIFO in a sticky folder that the group may write", 01775, me, kOtherUser, true},
  };
  const std::string old_bytes = "another user's bytes\r\n";
  for (const StickyCase& c : cases) {
    const bool folder_owners = c.file_owner == c.folder_owner;
    const bool refused =
        !folder_owners && kernel_refuses_in_sticky(c.fifo ? *fifos : *regular, c.folder_mode);
    SCOPED_TRACE(c.story + (refused ? ": the kernel refuses it here" : ": the kernel allows it"));
    fs::remove_all(board_);
    make_folder(board_, c.folder_mode, c.folder_owner);
    const fs::path file = board_ / "NEWHOF.ASC";
    int reader = -1;
    if (c.fifo) {
      ASSERT_EQ(mkfifo(file.c_str(), 0666), 0);
      reader = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
    } else {
      write_file(file, old_bytes);
    }
    give_to(file, c.file_owner);
    chmod(file.c_str(), 0666);

    const auto files = make_posix_file_system(board_.string());
    ChannelTable channels(*files);
    const int open_fault = fault_of([&] { channels.open_for_output(2, "newhof.asc", kTestPlace); });
    EXPECT_EQ(open_fault, refused ? kPathFileAccessError : 0);
    int later_faults = 0;
    const int fault = open_fault != 0 ? open_fault : write_and_close(channels, 2, 12, later_faults);
    EXPECT_EQ(later_faults, 0);
    if (c.fifo) {
      EXPECT_EQ(fault, kPathFileAccessError);
      char byte = 0;
      EXPECT_LT(read(reader, &byte, 1), 1) << "the FIFO's reader got bytes";
      close(reader);
    } else {
      std::string table;
      for (int i = 0; i < 12; ++i) table += kLine + "\r\n";
      EXPECT_EQ(fault, refused ? kPathFileAccessError : 0);
      EXPECT_EQ(read_file(file), refused ? old_bytes : table);
    }
  }
}

// A name that leads to a file that cannot be cut to length 0 (a FIFO that another program reads,
// planted as the name itself; the operator's own terminal, through the operator's own link)
// gets no byte, whether its first write-out comes as its buffer fills or at its close: the fault
// is "Path/File access error", once, and the closing after it writes nothing more.
TEST_F(SharedFolderTest, FilesThatCannotBeCutGetNoByte) {
  for (const bool terminal : {false, true}) {
    // The FIFO's cases have run by then.
    if (terminal) HOF_SKIP_WITHOUT_PSEUDO_TERMINALS();
    for (const int lines : {2, 12}) {
      SCOPED_TRACE(std::string(terminal ? "the operator's terminal" : "a FIFO that is read") +
                   ", " + std::to_string(lines * 50) + " bytes");
      fs::remove_all(board_);
      fs::create_directories(board_);
      write_file(board_ / "NEWHOF.ANS", "the other new file's old bytes\r\n");
      int reader = -1;
      int terminal_side = -1;
      if (terminal) {
        reader = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ASSERT_EQ(grantpt(reader), 0);
        ASSERT_EQ(unlockpt(reader), 0);
        // Held open, so that whatever reaches the terminal waits to be read.
        terminal_side = open(ptsname(reader), O_RDWR | O_NOCTTY | O_CLOEXEC);
        fs::create_symlink(ptsname(reader), board_ / "NEWHOF.ASC");
      } else {
        ASSERT_EQ(mkfifo((board_ / "NEWHOF.ASC").c_str(), 0666), 0);
        reader = open((board_ / "NEWHOF.ASC").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        if (can_give_files_away()) give_to(board_ / "NEWHOF.ASC", kOtherUser);
      }
      const auto files = make_posix_file_system(board_.string());
      ChannelTable channels(*files);
      channels.open_for_output(2, "newhof.asc", kTestPlace);
      channels.open_for_output(3, "newhof.ans", kTestPlace);
      channels.write_line(3, "colour", kTestPlace);
      int later_faults = 0;
      EXPECT_EQ(write_and_close(channels, 2, lines, later_faults), kPathFileAccessError);
      EXPECT_EQ(later_faults, 0);
      char byte = 0;
      EXPECT_LT(read(reader, &byte, 1), 1) << "bytes reached the reader";
      EXPECT_EQ(read_file(board_ / "NEWHOF.ANS"), "colour\r\n");
      close(reader);
      if (terminal_side >= 0) close(terminal_side);
    }
  }
}

// An old new file that is append-only cannot be rewritten: "Path/File access error" at its open,
// and it keeps its bytes. Skipped where the file system (or the user) cannot make it so.
TEST_F(SharedFolderTest, AppendOnlyOldFileIsLeftAsItWas) {
  fs::create_directories(board_);
  const std::string old_bytes(700, 'o');
  write_file(board_ / "NEWHOF.ANS", old_bytes);
  const AppendOnly append_only(board_ / "NEWHOF.ANS");
  if (!append_only.failure().empty()) {
    GTEST_SKIP() << "cannot make a file append-only here: " << append_only.failure();
  }
  const auto files = make_posix_file_system(board_.string());
  ChannelTable channels(*files);
  EXPECT_EQ(fault_of([&] { channels.open_for_output(3, "NEWHOF.ANS", kTestPlace); }),
            kPathFileAccessError);
  channels.close_all(kTestPlace);
  EXPECT_EQ(read_file(board_ / "NEWHOF.ANS"), old_bytes);
}

}  // namespace
}  // namespace hof
