// The run's folder and terminal as an operator may have them: a deep folder, names stored in
// any case, old files of the new names, terminals of other sizes.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/cp437.h"
#include "tests/e2e/hof_run.h"
#include "tests/support/child_process.h"

namespace hof::e2e {
namespace {

using WorkingFolderTest = HofRunTest;

// The name limits are those of the names given, not of the host's folder: a run in a folder
// whose path is far longer than 129 characters works.
TEST_F(WorkingFolderTest, DeepFolder) {
  const GoldenCase& golden = golden_case();
  std::filesystem::path deep = folder_.path();
  for (int level = 0; level < 8; ++level)
    deep /= "a-folder-of-the-board-level-" + std::to_string(level);
  std::filesystem::create_directories(deep);
  ASSERT_GT(deep.string().size(), 200u);
  write_file(deep / "ZUZAVU.VUZ", golden.bulletin);

  PtyOptions options = run_options();
  options.working_directory = deep.string();
  EXPECT_EQ(run_to_the_end(options), 0);
  EXPECT_TRUE(file_holds(deep / "NEWHOF.ASC", golden.plain));
  EXPECT_TRUE(file_holds(deep / "NEWHOF.ANS", golden.colour));
  expect_terminal_left_clean();
}

// Names match without regard to case: the bulletin is found under a lower-case name, and old
// files of the new names, longer than the new contents, are replaced where they stand.
TEST_F(WorkingFolderTest, NamesInAnyCaseAndOldFilesReplaced) {
  const GoldenCase& golden = golden_case();
  write_file(in_folder("zuzavu.vuz"), golden.bulletin);
  write_file(in_folder("newhof.asc"), std::string(5000, 'J'));
  write_file(in_folder("NeWhOf.AnS"), std::string(5000, 'K'));

  EXPECT_EQ(run_to_the_end(run_options()), 0);
  EXPECT_EQ(folder_listing(), "NeWhOf.AnS newhof.asc zuzavu.vuz");
  EXPECT_TRUE(file_holds(in_folder("newhof.asc"), golden.plain));
  EXPECT_TRUE(file_holds(in_folder("NeWhOf.AnS"), golden.colour));
  // The colour file was found and shown: its first title line stands on row 2.
  const std::string first_title = golden.plain.substr(0, golden.plain.find("\r\n"));
  EXPECT_EQ(session().screen_row(2), cp437_to_utf8(first_title)) << session().screen_dump();
  expect_terminal_left_clean();
}

// The user whom a run as root gives root up for, so that permission bits count.
constexpr uid_t kUnprivilegedUser = 65534;

// Whether a user may run the programs of the build and write the folder.
bool user_may_run_in(uid_t user, const std::filesystem::path& folder) {
  return exit_status_of_child([&] {
           if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) return 1;
           const bool may = access(HOFREPAIR_PATH, X_OK) == 0 && access(HOFCMD_PATH, X_OK) == 0 &&
                            access(folder.c_str(), W_OK | X_OK) == 0;
           return may ? 0 : 1;
         }) == 0;
}

// A umask that takes the owner's own write permission (0222, 0277) makes read-only new files,
// which the run writes through the open that made them, as a shell's redirection does: the run
// ends normally, both files hold their bytes and have the modes the umask gives. Permission bits
// do not stop root, so as root the run gives root up.
TEST_F(WorkingFolderTest, UmaskThatTakesTheOwnersWritePermission) {
  const GoldenCase& golden = golden_case();
  std::filesystem::permissions(folder_.path(), std::filesystem::perms::all);
  const bool as_root = geteuid() == 0;
  if (as_root && !user_may_run_in(kUnprivilegedUser, folder_.path())) {
    GTEST_SKIP() << "user " << kUnprivilegedUser << " cannot run the build's programs here";
  }
  for (const mode_t mask : {mode_t{0222}, mode_t{0277}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    std::filesystem::remove(in_folder("NEWHOF.ASC"));
    std::filesystem::remove(in_folder("NEWHOF.ANS"));
    put_bulletin(golden.bulletin);
    PtyOptions options = run_options();
    options.umask = mask;
    if (as_root) {
      options.user = kUnprivilegedUser;
      options.group = kUnprivilegedUser;
    }
    EXPECT_EQ(run_to_the_end(options), 0) << session().screen_dump();
    for (const auto& [name, bytes] :
         {std::pair{"NEWHOF.ASC", golden.plain}, std::pair{"NEWHOF.ANS", golden.colour}}) {
      EXPECT_TRUE(file_holds(in_folder(name), bytes));
      struct stat made {};
      ASSERT_EQ(stat(in_folder(name).c_str(), &made), 0) << name;
      EXPECT_EQ(made.st_mode & 0777, 0666 & ~mask) << name;
      EXPECT_EQ(made.st_uid, as_root ? kUnprivilegedUser : geteuid()) << name;
    }
    expect_terminal_left_clean();
  }
}

struct WidthCase {
  int rows;
  int columns;
  std::size_t title_length;             // of the bulletin's first title line
  std::vector<std::string> title_rows;  // the screen rows that show it
};

// The display is as wide as the terminal: what a command shows wraps at the terminal's right
// edge, not at column 80, and the prompts still stand on rows 22 and 23.
TEST_F(WorkingFolderTest, CommandOutputWrapsAtTheTerminalsEdge) {
  const std::string digits = "1234567890";
  std::string long_title;
  while (long_title.size() < 120) long_title += digits;
  const std::string hundred = long_title.substr(0, 100);
  const WidthCase cases[] = {
      {50, 132, 100, {hundred}},
      {25, 100, 120, {hundred, digits + digits}},
  };
  const std::string second_title = "Hall of Fame of the Doors";
  const std::string entry =
      std::string(17, ' ') + "12/01  Alpha" + std::string(25, '.') + std::string(6, ' ') + "500";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
    const std::string title = long_title.substr(0, c.title_length);
    put_bulletin(title + "\r\n" + second_title + "\r\n  12/01  Alpha .........  500\r\n");
    PtyOptions options = run_options();
    options.rows = c.rows;
    options.columns = c.columns;
    auto& screen = start(options);
    ASSERT_TRUE(information_screen_shown());
    press_at_pause("x");
    ASSERT_TRUE(second_prompt_shown()) << screen.screen_dump();

    // The plain file: the title on as many rows as the width needs, then the rest below it.
    int row = 1;
    for (const std::string& shown : c.title_rows) {
      EXPECT_EQ(screen.screen_row(row++), shown) << screen.screen_dump();
    }
    EXPECT_EQ(screen.screen_row(row++), second_title);
    EXPECT_EQ(screen.screen_row(row++), "");
    EXPECT_EQ(screen.screen_row(row++), entry);
    EXPECT_EQ(screen.screen_row(22), "");
    EXPECT_EQ(screen.screen_row(23), kSecondPrompt);

    // The colour file, after its clear sequence left row 1 empty: the same title rows.
    press_at_pause("y");
    EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
    EXPECT_EQ(screen.screen_row(1), "");
    row = 2;
    for (const std::string& shown : c.title_rows) {
      EXPECT_EQ(screen.screen_row(row++), shown) << screen.screen_dump();
    }
    EXPECT_EQ(screen.screen_row(row), second_title);
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"),
                           title + "\r\n" + second_title + "\r\n \r\n" + entry + "\r\n"));
    expect_terminal_left_clean();
  }
}

// A terminal of fewer than 23 rows has no room for the prompts: with 21 rows the first prompt
// ends the run with fault 5 before any file is opened; with 22 the second prompt does, after
// both files are complete and the plain one shown.
TEST_F(WorkingFolderTest, TerminalTooSmallForThePrompts) {
  for (const int rows : {21, 22}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    std::filesystem::remove(in_folder("NEWHOF.ASC"));
    std::filesystem::remove(in_folder("NEWHOF.ANS"));
    put_bulletin(kSmallBulletin);
    PtyOptions options = run_options();
    options.rows = rows;
    auto& screen = start(options);
    if (rows == 22) {
      EXPECT_TRUE(screen.wait_until([&] { return screen.screen_row(22) == kFirstPrompt; }))
          << screen.screen_dump();
      press_at_pause("x");
    }
    EXPECT_NE(wait_for_fault_line("Illegal function call"), 0) << screen.screen_dump();
    EXPECT_EQ(answer_key_prompt(), kFaultStatus);
    if (rows == 21) {
      EXPECT_EQ(folder_listing(), "ZUZAVU.VUZ");
    } else {
      EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), kSmallPlain));
      EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), kSmallColour));
      EXPECT_NE(screen.raw_output().find("Alpha"), std::string::npos)
          << "the plain file never shown";
    }
    expect_terminal_left_clean();
  }
}

}  // namespace
}  // namespace hof::e2e
