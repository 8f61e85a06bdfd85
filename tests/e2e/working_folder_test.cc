// The run's folder and terminal as an operator may have them: a deep folder, names stored in
// any case, old files of the new names, terminals of other sizes.
#include "tests/e2e/cp437.h"
#include "tests/e2e/hof_run.h"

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

// A larger terminal changes nothing: the prompts stand on rows 22 and 23.
TEST_F(WorkingFolderTest, LargerTerminal) {
  const GoldenCase& golden = put_golden_bulletin();
  PtyOptions options = run_options();
  options.rows = 50;
  options.columns = 132;
  EXPECT_EQ(run_to_the_end(options), 0);
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), golden.colour));
  expect_terminal_left_clean();
}

// A terminal too small for the first prompt's row: the cursor cannot be placed on row 22, and the
// run ends with fault 5 before any file is opened.
TEST_F(WorkingFolderTest, TerminalTooSmallForThePrompt) {
  put_golden_bulletin();
  PtyOptions options = run_options();
  options.rows = 20;
  auto& screen = start(options);
  EXPECT_NE(wait_for_fault_line("Illegal function call"), 0) << screen.screen_dump();
  EXPECT_EQ(answer_key_prompt(), kFaultStatus);
  EXPECT_EQ(folder_listing(), "ZUZAVU.VUZ");
  expect_terminal_left_clean();
}

}  // namespace
}  // namespace hof::e2e
