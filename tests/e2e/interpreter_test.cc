// The command interpreter as the run calls it: the one named by COMSPEC, with "/C" and the
// command's words, in the program's environment; our own when COMSPEC names no absolute path.
#include <sys/stat.h>

#include "tests/e2e/cp437.h"
#include "tests/e2e/hof_run.h"

namespace hof::e2e {
namespace {

using InterpreterTest = HofRunTest;

// An interpreter named by COMSPEC is started for each display command, gets "/C" and the
// command's words and the program's environment, and its output is shown.
TEST_F(InterpreterTest, ComspecNamesTheInterpreter) {
  const GoldenCase& golden = put_golden_bulletin();
  const std::string recorder = outside_.file("recorder.sh");
  const std::string calls = outside_.file("calls.txt");
  write_file(recorder, "#!/bin/sh\nprintf '[%s]' \"$GREETING\" \"$@\" >> '" + calls +
                           "'\necho >> '" + calls + "'\nexec '" HOFCMD_PATH "' \"$@\"\n");
  chmod(recorder.c_str(), 0755);

  PtyOptions options = run_options();
  options.environment.push_back("GREETING=hello");
  options.environment.push_back("COMSPEC=" + recorder);
  EXPECT_EQ(run_to_the_end(options), 0);
  EXPECT_TRUE(file_holds(calls, "[hello][/C][type][newhof.asc]\n[hello][/C][type][newhof.ans]\n"));
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), golden.colour));
  expect_terminal_left_clean();
}

// A COMSPEC that is no absolute path (DOS-style, as DOS emulators set it, or relative) is not
// used, even when the bulletin's folder holds a program of exactly that name: our own
// interpreter shows both files, and the planted program never runs.
TEST_F(InterpreterTest, ComspecWithoutAnAbsolutePathIsNotUsed) {
  const GoldenCase& golden = golden_case();
  const std::string ran = outside_.file("planted-program-ran");
  for (const std::string comspec : {"C:\\COMMAND.COM", "COMMAND.COM", "bin/cmd", ""}) {
    SCOPED_TRACE("COMSPEC=" + comspec);
    std::filesystem::remove(ran);
    put_bulletin(golden.bulletin);
    if (!comspec.empty()) {
      std::filesystem::create_directories(in_folder(comspec).parent_path());
      write_script(in_folder(comspec).string(),
                   "echo planted > '" + ran + "'\necho PLANTED-PROGRAM\n");
    }
    PtyOptions options = run_options();
    options.environment.push_back("COMSPEC=" + comspec);
    EXPECT_EQ(run_to_the_end(options), 0);
    EXPECT_FALSE(file_exists(ran)) << "the planted program ran";
    EXPECT_EQ(session().raw_output().find("PLANTED-PROGRAM"), std::string::npos);
    // The colour file was shown: its first title line stands on row 2.
    const std::string first_title = golden.plain.substr(0, golden.plain.find("\r\n"));
    EXPECT_EQ(session().screen_row(2), cp437_to_utf8(first_title)) << session().screen_dump();
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), golden.colour));
    expect_terminal_left_clean();
  }
}

// The second prompt overwrites only the first 27 cells of row 23: what the plain file's display
// left on that row from column 28 on still shows behind it, out to the last column.
TEST_F(InterpreterTest, SecondPromptLeavesTheRestOfItsRow) {
  put_golden_bulletin();
  const std::string row_text =
      "row 23 as the display left it: abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUV";
  ASSERT_EQ(row_text.size(), 80u);
  // An interpreter that shows the file, then writes a whole row onto row 23.
  const std::string interpreter = outside_.file("interpreter.sh");
  write_file(interpreter, std::string("#!/bin/sh\n'") + HOFCMD_PATH + "' \"$@\"\n" +
                              "if [ \"$3\" = newhof.asc ]; then printf '\\033[23;1H%s' '" +
                              row_text + "'; fi\n");
  chmod(interpreter.c_str(), 0755);

  PtyOptions options = run_options();
  options.environment.push_back("COMSPEC=" + interpreter);
  auto& screen = start(options);
  ASSERT_TRUE(information_screen_shown());
  press_at_pause("x");
  ASSERT_TRUE(second_prompt_shown()) << screen.screen_dump();
  EXPECT_TRUE(screen.wait_until(
      [&] {
        return screen.cursor() == CursorPosition{23, 28};
      },
      milliseconds(1000)))
      << screen.screen_dump();
  EXPECT_EQ(screen.screen_row(23),
            "Press ENTER to Continue....it: abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUV")
      << screen.screen_dump();
  press_at_pause("y");
  EXPECT_EQ(screen.wait_for_exit(), 0);
  expect_terminal_left_clean();
}

}  // namespace
}  // namespace hof::e2e
