// The command line: --help and --version answer on standard output and end at once, leaving the
// terminal, the folder and its files as they were; any other argument starts the usual run.
#include <string>
#include <vector>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"

namespace hof::e2e {
namespace {

constexpr std::string_view kUsage =
    "Usage: hofrepair [OPTION]\n"
    "Realign the hall-of-fame bulletin ZUZAVU.VUZ of the game doors.\n"
    "\n"
    "Run it without arguments in the folder that holds ZUZAVU.VUZ. It shows an\n"
    "information screen, waits for a key, and writes two realigned replacements\n"
    "beside the bulletin, replacing files of those names:\n"
    "  NEWHOF.ASC  the plain table\n"
    "  NEWHOF.ANS  the same table in ANSI colours\n"
    "Then it shows both, with a key wait between them. ZUZAVU.VUZ is only read.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "The new files are shown through the command interpreter that COMSPEC names;\n"
    "without COMSPEC, through hofcmd, installed with hofrepair.\n"
    "\n"
    "Exit status:\n"
    " 0    the new files were written and shown\n"
    " 255  a fault ended the run; its report line is on standard output\n"
    "\n"
    "Full documentation: man hofrepair\n";

// The name and the project's version (set in one place by the build), the copyright holders,
// the licence and no warranty.
constexpr std::string_view kVersion =
    "hofrepair " HOF_VERSION
    "\n"
    "Copyright (C) 2026 the hofrepair authors\n"
    "License MIT: <https://spdx.org/licenses/MIT.html>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

struct AnswerCase {
  std::vector<std::string> arguments;
  std::string_view expected;
};

// The options asked for, alone and among others: the first of the two decides.
const std::vector<AnswerCase> kAnswerCases = {
    {{"--help"}, kUsage},
    {{"--version"}, kVersion},
    {{"--version", "--help"}, kVersion},
    {{"--help", "--version"}, kUsage},
    {{"ZUZAVU.VUZ", "--help"}, kUsage},
};

// A terminal turns each LF that a program writes into CR LF.
std::string as_terminal_gets(std::string_view text) {
  std::string bytes;
  for (char c : text) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return bytes;
}

class CommandLineTest : public HofRunTest {
 protected:
  // A bulletin and an old NEWHOF.ASC in the folder: a run would read the one and replace the
  // other.
  void SetUp() override {
    HofRunTest::SetUp();
    if (IsSkipped()) return;
    put_golden_bulletin();
    write_file(in_folder("NEWHOF.ASC"), "old plain file\r\n");
  }

  PtyOptions options_with(const std::vector<std::string>& arguments) const {
    PtyOptions options = run_options();
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    return options;
  }

  // Nothing of a run happened: no file was made or changed, the terminal is as it was.
  void expect_no_trace() {
    EXPECT_EQ(folder_listing(), "NEWHOF.ASC ZUZAVU.VUZ");
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), "old plain file\r\n"));
    EXPECT_TRUE(file_holds(in_folder("ZUZAVU.VUZ"), golden_case().bulletin));
    EXPECT_TRUE(
        same_terminal_settings(session().terminal_settings(), session().settings_at_start()))
        << describe_terminal_settings(session().terminal_settings());
  }
};

// On the terminal, the answer is the whole of what the terminal receives: no drawing, no cursor
// hidden or shown, no colours.
TEST_F(CommandLineTest, AnswerOnTheTerminal) {
  for (const AnswerCase& answer : kAnswerCases) {
    SCOPED_TRACE(answer.arguments.front() + " ...");
    auto& screen = start(options_with(answer.arguments));
    EXPECT_EQ(screen.wait_for_exit(), 0);
    EXPECT_TRUE(
        same_bytes("the terminal's bytes", screen.raw_output(), as_terminal_gets(answer.expected)));
    expect_no_trace();
  }
}

// With standard output in a file, the file holds the answer as it is, and the terminal receives
// nothing at all.
TEST_F(CommandLineTest, AnswerIntoAFile) {
  for (const AnswerCase& answer : kAnswerCases) {
    SCOPED_TRACE(answer.arguments.front() + " ...");
    PtyOptions options = options_with(answer.arguments);
    options.stdout_file = output_file();
    auto& screen = start(options);
    EXPECT_EQ(screen.wait_for_exit(), 0);
    EXPECT_TRUE(file_holds(output_file(), answer.expected));
    EXPECT_EQ(visible(screen.raw_output()), "");
    expect_no_trace();
  }
}

// An answer that standard output cannot take is an error on standard error, with status 1.
TEST_F(CommandLineTest, AnswerThatCannotBeWritten) {
  for (const std::string option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    PtyOptions options = options_with({option});
    options.stdout_file = "/dev/full";
    auto& screen = start(options);
    EXPECT_EQ(screen.wait_for_exit(), 1);
    EXPECT_EQ(screen.raw_output(), "hofrepair: write error: No space left on device\r\n");
    expect_no_trace();
  }
}

// Any other argument is ignored: the run goes ahead as without arguments.
TEST_F(CommandLineTest, OtherArgumentsAreIgnored) {
  const GoldenCase& golden = golden_case();
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"-h"}, {"--HELP"}, {"--help=all"}, {"-V", "--versions"}, {"/?"}, {""}}) {
    SCOPED_TRACE(arguments.front());
    EXPECT_EQ(run_to_the_end(options_with(arguments)), 0);
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), golden.plain));
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), golden.colour));
    expect_terminal_left_clean();
  }
}

}  // namespace
}  // namespace hof::e2e
