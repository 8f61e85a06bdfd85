// Runs that end on a fault: the one report line, the key prompt on a console, status 255, the
// new files holding what was written before the fault, and the terminal as it was.
#include <regex>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"

namespace hof::e2e {
namespace {

// ESC and "[", before every colour code.
const std::string kEscPrefix = "\x1b[";
const std::string kHeadersPlain = "Hall of Fame\r\n============\r\n \r\n";
const std::string kHeadersColour = kEscPrefix + "2J\r\n" + kEscPrefix + "1;34mHall of Fame\r\n" +
                                   kEscPrefix + "1;31m============\r\n \r\n";
const std::string kTitles = "Hall of Fame\r\n============\r\n";
const std::string kAlpha = "  12/01  Alpha .........  500\r\n";
const std::string kBo = "12/02  Bo ...... 42  \r\n";
// A name of 31 characters.
const std::string kLongName = "12/03  Abcdefghijklmnopqrstuvwxyz01234 .....  7\r\n";

// The plain and colour lines of the two good entries, laid out by hand.
const std::string kAlphaPlain =
    std::string(17, ' ') + "12/01  Alpha" + std::string(25, '.') + std::string(6, ' ') + "500\r\n";
const std::string kBoPlain =
    std::string(17, ' ') + "12/02  Bo" + std::string(28, '.') + std::string(7, ' ') + "42\r\n";
const std::string kAlphaColour = std::string(17, ' ') + kEscPrefix + "1;33m12/01 " + kEscPrefix +
                                 "1;36m Alpha" + std::string(24, '.') + kEscPrefix + "1;37m  " +
                                 std::string(5, ' ') + "500\r\n";
const std::string kBoColour = std::string(17, ' ') + kEscPrefix + "1;33m12/02 " + kEscPrefix +
                              "1;36m Bo" + std::string(27, '.') + kEscPrefix + "1;37m  " +
                              std::string(6, ' ') + "42\r\n";

using FaultRunTest = HofRunTest;

// A missing bulletin: after the first key the report of fault 53 with its place, an empty line,
// the key prompt; status 255 and no new file.
TEST_F(FaultRunTest, MissingBulletinOnTheConsole) {
  auto& screen = start();
  ASSERT_TRUE(information_screen_shown());
  press_at_pause("x");
  const int report_row = wait_for_fault_line("File not found");
  ASSERT_NE(report_row, 0) << screen.screen_dump();
  ASSERT_TRUE(screen.wait_for_text(kKeyPrompt)) << screen.screen_dump();
  EXPECT_EQ(screen.screen_row(report_row + 1), "");
  EXPECT_EQ(screen.screen_row(report_row + 2), kKeyPrompt) << screen.screen_dump();

  EXPECT_EQ(answer_key_prompt(), kFaultStatus);
  EXPECT_EQ(folder_listing(), "");
  expect_terminal_left_clean();
}

// Keys typed before the key prompt are thrown away: they do not end it, nor reach the shell.
TEST_F(FaultRunTest, KeysTypedBeforeTheKeyPromptDoNotEndIt) {
  auto& screen = start();
  ASSERT_TRUE(information_screen_shown());
  press_at_pause("xyz");  // x ends the pause, y and z wait in the queue
  ASSERT_TRUE(screen.wait_for_text(kKeyPrompt)) << screen.screen_dump();
  screen.pump_for(milliseconds(1000));
  EXPECT_FALSE(screen.has_exited()) << "a key typed before the prompt ended it";
  EXPECT_EQ(answer_key_prompt(), kFaultStatus);
  const std::string typed = screen.take_typed_ahead();
  EXPECT_EQ(typed.find_first_not_of(' '), std::string::npos) << visible(typed);
  expect_terminal_left_clean();
}

// With standard output in a file, the report goes there between its line ends, with no prompt.
TEST_F(FaultRunTest, MissingBulletinWithStandardOutputRedirected) {
  PtyOptions options = run_options();
  options.stdout_file = output_file();
  auto& screen = start(options);
  ASSERT_TRUE(output_shows(kFirstPrompt)) << visible(output());
  press_at_pause("x");
  EXPECT_EQ(screen.wait_for_exit(), kFaultStatus);

  std::string written = output();
  ASSERT_TRUE(take_information_screen(written));
  EXPECT_TRUE(
      std::regex_match(written, std::regex("\r\n" + fault_line_pattern("File not found") + "\r\n")))
      << visible(written);
  EXPECT_EQ(folder_listing(), "");
  expect_terminal_left_clean();
}

// With standard input from /dev/null there is no prompt either; the pause still waits for a key
// on the terminal.
TEST_F(FaultRunTest, MissingBulletinWithStandardInputRedirected) {
  PtyOptions options = run_options();
  options.stdin_file = "/dev/null";
  auto& screen = start(options);
  ASSERT_TRUE(information_screen_shown());
  screen.pump_for(milliseconds(300));
  EXPECT_FALSE(screen.has_exited()) << "the pause did not wait for a key";
  press_at_pause("x");
  EXPECT_NE(wait_for_fault_line("File not found"), 0) << screen.screen_dump();
  EXPECT_EQ(screen.wait_for_exit(), kFaultStatus);
  EXPECT_FALSE(screen.wait_for_text(kKeyPrompt, milliseconds(0)));
  expect_terminal_left_clean();
}

// Faults of the read and the write phase: each report names its fault, and the new files hold
// exactly the lines written before it.
TEST_F(FaultRunTest, FaultsLeaveTheLinesWrittenBeforeThem) {
  struct Case {
    std::string story;
    std::string bulletin;
    std::string fault;
    std::string plain;
    std::string colour;
  };
  const Case cases[] = {
      {"a one-line bulletin", "Hall of Fame\r\n", "Input past end of file", "Hall of Fame\r\n",
       kEscPrefix + "2J\r\n" + kEscPrefix + "1;34mHall of Fame\r\n"},
      {"a name of 31 characters in the first entry", kTitles + kLongName + kAlpha,
       "Illegal function call", kHeadersPlain, kHeadersColour},
      {"a name of 31 characters in a later entry", kTitles + kAlpha + kBo + kLongName,
       "Illegal function call", kHeadersPlain + kAlphaPlain + kBoPlain,
       kHeadersColour + kAlphaColour + kBoColour},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.story);
    std::filesystem::remove(in_folder("NEWHOF.ASC"));
    std::filesystem::remove(in_folder("NEWHOF.ANS"));
    put_bulletin(c.bulletin);
    auto& screen = start();
    ASSERT_TRUE(information_screen_shown());
    press_at_pause("x");
    EXPECT_NE(wait_for_fault_line(c.fault), 0) << screen.screen_dump();
    EXPECT_EQ(answer_key_prompt(), kFaultStatus);
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), c.plain));
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), c.colour));
    EXPECT_TRUE(file_holds(in_folder("ZUZAVU.VUZ"), c.bulletin));
    expect_terminal_left_clean();
  }
}

// A disk that fills while the files are closed: fault 61 at that close. The plain file fits
// under the size limit and is complete; the colour file, the larger one, keeps only what fitted.
TEST_F(FaultRunTest, DiskFullAtTheClose) {
  const std::string plain = kHeadersPlain + kAlphaPlain + kBoPlain;
  const std::string colour = kHeadersColour + kAlphaColour + kBoColour;
  // Both files stay below one 512-byte block, so each is written out only at its close.
  ASSERT_LT(plain.size() + 20, colour.size());
  ASSERT_LT(colour.size(), 512u);
  const std::size_t limit = plain.size() + 20;

  put_bulletin(kTitles + kAlpha + kBo);
  PtyOptions options = run_options();
  options.file_size_limit = limit;
  auto& screen = start(options);
  ASSERT_TRUE(information_screen_shown());
  press_at_pause("x");
  EXPECT_NE(wait_for_fault_line("Disk full"), 0) << screen.screen_dump();
  EXPECT_EQ(answer_key_prompt(), kFaultStatus);

  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), plain));
  const std::string kept = read_file(in_folder("NEWHOF.ANS")).value_or("(missing)");
  EXPECT_LE(kept.size(), limit);
  EXPECT_TRUE(same_bytes("NEWHOF.ANS", kept, colour.substr(0, kept.size())));
  expect_terminal_left_clean();
}

// An interpreter that cannot be started: fault 5 at the first command, after both files are
// complete.
TEST_F(FaultRunTest, MissingCommandInterpreter) {
  const GoldenCase& golden = put_golden_bulletin();
  PtyOptions options = run_options();
  options.environment.push_back("COMSPEC=" + folder_.file("NOWHERE/COMMAND.COM"));
  auto& screen = start(options);
  ASSERT_TRUE(information_screen_shown());
  press_at_pause("x");
  EXPECT_NE(wait_for_fault_line("Illegal function call"), 0) << screen.screen_dump();
  EXPECT_EQ(answer_key_prompt(), kFaultStatus);
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), golden.plain));
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), golden.colour));
  expect_terminal_left_clean();
}

}  // namespace
}  // namespace hof::e2e
