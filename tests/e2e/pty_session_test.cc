#include "tests/e2e/pty_session.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/e2e/terminal_bytes.h"
#include "tests/support/files.h"
#include "tests/support/pseudo_terminals.h"

namespace hof::e2e {
namespace {

PtyOptions shell(const std::string& script) {
  PtyOptions options;
  options.argv = {"/bin/sh", "-c", script};
  options.environment = plain_environment();
  return options;
}

// Text and colours that a program prints land in the screen's cells, the cursor behind them.
TEST(PtySessionTest, ScreenHoldsPrintedTextAndColours) {
  HOF_SKIP_WITHOUT_PSEUDO_TERMINALS();
  PtySession session(shell("printf 'hello\\r\\n\\033[1;33mY\\033[0m \\033[93mZ\\033[44mB'"));
  ASSERT_TRUE(session.wait_for_text("Y Z")) << session.screen_dump();
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_EQ(session.screen_row(1), "hello");
  EXPECT_EQ(session.screen_row(2), "Y ZB");
  EXPECT_EQ(session.cursor(), (CursorPosition{2, 5}));

  const CellLook bold_yellow = session.cell(2, 1);
  EXPECT_TRUE(bold_yellow.bold);
  EXPECT_EQ(bold_yellow.foreground, 3);
  EXPECT_EQ(session.cell(2, 2).foreground, -1);
  EXPECT_EQ(session.cell(2, 3).foreground, 11);
  EXPECT_EQ(session.cell(2, 4).background, 4);
  EXPECT_EQ(session.cell(2, 3).background, -1);
}

// Keys typed into the terminal reach the program; its output reaches the screen; both stay in
// the raw bytes.
TEST(PtySessionTest, KeysReachTheProgram) {
  HOF_SKIP_WITHOUT_PSEUDO_TERMINALS();
  PtySession session(shell("read line; printf 'got:%s\\n' \"$line\""));
  session.send_keys("abc\r");
  ASSERT_TRUE(session.wait_for_text("got:abc")) << session.screen_dump();
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_NE(session.raw_output().find("got:abc"), std::string::npos);
}

// The exit status is the program's code, or 128 + the signal that ended it.
TEST(PtySessionTest, ExitStatusLikeAShell) {
  HOF_SKIP_WITHOUT_PSEUDO_TERMINALS();
  PtySession exits(shell("exit 7"));
  EXPECT_EQ(exits.wait_for_exit(), 7);
  PtySession killed(shell("kill -TERM $$"));
  EXPECT_EQ(killed.wait_for_exit(), 128 + SIGTERM);
}

// A program that does not end fails the test and is killed, with its children; the wait does not
// hang.
TEST(PtySessionTest, ProgramThatDoesNotEndIsKilled) {
  HOF_SKIP_WITHOUT_PSEUDO_TERMINALS();
  PtySession session(shell("sleep 30 & sleep 30"));
  int status = 0;
  EXPECT_NONFATAL_FAILURE(status = session.wait_for_exit(milliseconds(300)), "did not end");
  EXPECT_EQ(status, kNoExit);
  EXPECT_TRUE(session.has_exited());
}

// The working directory, the environment, and both redirections are the child's; the pty stays
// its controlling terminal, so /dev/tty still reaches the screen.
TEST(PtySessionTest, DirectoryEnvironmentAndRedirections) {
  HOF_SKIP_WITHOUT_PSEUDO_TERMINALS();
  ScratchFolder folder;
  write_file(folder.path() / "in.txt", "from a file\n");
  PtyOptions options =
      shell("read line; printf '%s|%s|%s' \"$(pwd)\" \"$GREETING\" \"$line\"; echo tty > /dev/tty");
  options.working_directory = folder.path().string();
  options.environment.push_back("GREETING=hi");
  options.stdin_file = folder.file("in.txt");
  options.stdout_file = folder.file("out.txt");
  PtySession session(options);
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_TRUE(file_holds(folder.path() / "out.txt", folder.path().string() + "|hi|from a file"));
  EXPECT_EQ(session.screen_row(1), "tty");
}

// The file size limit holds for the child: a write beyond it stores only what fits.
TEST(PtySessionTest, FileSizeLimit) {
  HOF_SKIP_WITHOUT_PSEUDO_TERMINALS();
  ScratchFolder folder;
  PtyOptions options = shell("trap '' XFSZ; printf 0123456789 > big; true");
  options.working_directory = folder.path().string();
  options.file_size_limit = 4;
  PtySession session(options);
  session.wait_for_exit();
  EXPECT_TRUE(file_holds(folder.path() / "big", "0123"));
}

// Settings changed by the program are seen from the session; keys nobody read stay queued.
TEST(PtySessionTest, TerminalSettingsAndTypedAhead) {
  HOF_SKIP_WITHOUT_PSEUDO_TERMINALS();
  PtySession untouched(shell("sleep 0.2"));
  untouched.send_keys("xy");
  EXPECT_EQ(untouched.wait_for_exit(), 0);
  EXPECT_TRUE(same_terminal_settings(untouched.terminal_settings(), untouched.settings_at_start()));
  EXPECT_EQ(untouched.take_typed_ahead(), "xy");

  PtySession changer(shell("stty -echo -icanon"));
  EXPECT_EQ(changer.wait_for_exit(), 0);
  EXPECT_FALSE(same_terminal_settings(changer.terminal_settings(), changer.settings_at_start()));
}

// Only the sequences that a cell renderer needs pass; queries, OSC, DCS, resets, other private
// modes, stray controls and broken UTF-8 are found.
TEST(ForeignSequencesTest, WhitelistOfARenderer) {
  struct Case {
    std::string bytes;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"plain text\r\n\a\b\t", {}},
      {"\x1b[1;1H\x1b[0m\x1b[1;33;40mA\x1b[K\x1b[2J\x1b[5;7f\x1b[3A\x1b[G", {}},
      {"\x1b[?25l\x1b[?25h\x1b[?7l\x1b[4 q\x1b[0 q\0337\0338", {}},
      {"\xe2\x95\x94\xe2\x95\x90\xc3\xa9", {}},
      {"\x1b]0;title\a", {"\\e]0;title"}},
      {"\x1b]52;c;SGVsbG8=\x1b\\", {"\\e]52;c;SGVsbG8=", "\\e\\"}},
      {"\x1bPq#0\x1b\\", {"\\ePq#0", "\\e\\"}},
      {"a\x1b[6nb\x1b[c", {"\\e[6n", "\\e[c"}},
      {"\x1b[?1049h\x1b[?1000h", {"\\e[?1049h", "\\e[?1000h"}},
      {"\033c", {"\\ec"}},
      {"\x1b[2;24r", {"\\e[2;24r (left set)"}},
      {"\x1b[1;24r\x1b[24H\n\x1b[r", {}},
      {"\x1b[1;24r\x1b[r\x1b[2;5r", {"\\e[2;5r (left set)"}},
      {"\x1b[24r\x1b[;5r\x1b[r", {"\\e[24r", "\\e[;5r"}},
      {"\x05\x0e\x7f", {"\\x05", "\\x0E", "\\x7F"}},
      {"\302\2336n", {"\\xC2 (not UTF-8, or a C1 control)", "\\x9B (not UTF-8, or a C1 control)"}},
      {"\x9b", {"\\x9B (not UTF-8, or a C1 control)"}},
      {"text\x1b", {"\\e (cut off at the end)"}},
      {"\x1b[12", {"\\e[12 (malformed or cut off)"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(foreign_sequences(c.bytes), c.found) << visible(c.bytes);
  }
}

// A difference is told by its first differing line, with ESC visible.
TEST(SameBytesTest, NamesTheFirstDifferingLine) {
  EXPECT_TRUE(same_bytes("file", "a\r\nb\r\n", "a\r\nb\r\n"));
  const auto result = same_bytes("file", "a\r\n\x1b[1;33mB\r\n", "a\r\n\x1b[1;36mB\r\n");
  ASSERT_FALSE(result);
  const std::string message = result.message();
  EXPECT_NE(message.find("line 2"), std::string::npos) << message;
  EXPECT_NE(message.find("\"\\e[1;33mB\\r\\n\""), std::string::npos) << message;
  EXPECT_NE(message.find("\"\\e[1;36mB\\r\\n\""), std::string::npos) << message;
}

}  // namespace
}  // namespace hof::e2e
