// The normal run of hofrepair as the operator sees it: the information screen, the plain file,
// the colour file in its colours, and the two new files beside the untouched bulletin.
#include <regex>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"
#include "tests/e2e/terminal_modes.h"

namespace hof::e2e {
namespace {

// The ANSI colours that the colour file asks for, in their bright form.
constexpr int kRed = 1;
constexpr int kYellow = 3;
constexpr int kBlue = 4;
constexpr int kCyan = 6;
constexpr int kWhite = 7;

std::vector<std::string> split_lines(std::string_view file) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < file.size();) {
    std::size_t end = file.find("\r\n", at);
    if (end == std::string_view::npos) end = file.size();
    lines.emplace_back(file.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string without_colour_sequences(const std::string& line) {
  static const std::regex kSgr("\x1b\\[[0-9;]*[mJ]");
  return std::regex_replace(line, kSgr, "");
}

std::string shown(std::string_view line, TerminalCodeset codeset) {
  std::string glyphs = shown_text(line, codeset);
  glyphs.erase(glyphs.find_last_not_of(' ') + 1);
  return glyphs;
}

// A bright colour, as SGR 90-97 or as bold with 30-37 sets it, on the default or a black
// background.
bool in_bright(const CellLook& cell, int colour) {
  const bool bright = cell.foreground == 8 + colour || (cell.foreground == colour && cell.bold);
  return bright && (cell.background == -1 || cell.background == 0);
}

// The non-blank cells of a row from one column to another all stand in the bright colour.
::testing::AssertionResult row_in_bright(const PtySession& screen, int row, int first, int last,
                                         int colour) {
  for (int column = first; column <= last; ++column) {
    const CellLook cell = screen.cell(row, column);
    if (cell.text != " " && !in_bright(cell, colour)) {
      return ::testing::AssertionFailure()
             << "row " << row << " column " << column << " \"" << cell.text << "\" has colour "
             << cell.foreground << (cell.bold ? " bold" : "") << " on " << cell.background
             << ", not bright " << colour;
    }
  }
  return ::testing::AssertionSuccess();
}

// The screen rows from row 1 on show the lines of a file as its display leaves them.
void expect_rows_show(const PtySession& screen, const std::vector<std::string>& lines,
                      int first_row) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int row = first_row + static_cast<int>(i);
    if (row > 22) break;
    EXPECT_EQ(screen.screen_row(row), shown(lines[i], screen.codeset())) << "row " << row;
  }
}

using NormalRunTest = HofRunTest;

class NormalRunInEveryCharacterSet : public HofRunTest,
                                     public ::testing::WithParamInterface<TerminalMode> {};

// The whole run on the example bulletin, on a terminal of each character set: both screens in
// its glyphs, both files, status 0, and the terminal as it was, with the two keys still typed
// ahead for the shell.
TEST_P(NormalRunInEveryCharacterSet, ExampleBulletinOnTheConsole) {
  const GoldenCase& golden = put_golden_bulletin();
  PtyOptions options = run_options();
  options.environment = GetParam().environment;
  options.codeset = GetParam().codeset;
  auto& screen = start(options);
  ASSERT_TRUE(information_screen_shown());

  press_at_pause("x");
  ASSERT_TRUE(screen.wait_until([&] { return screen.screen_row(23) == kSecondPrompt; }))
      << screen.screen_dump();
  EXPECT_TRUE(screen.wait_until(
      [&] {
        return screen.cursor() == CursorPosition{23, 28};
      },
      milliseconds(1000)))
      << screen.screen_dump();
  EXPECT_FALSE(screen.cursor_visible()) << "the cursor shows during a pause";
  const auto plain_lines = split_lines(golden.plain);
  expect_rows_show(screen, plain_lines, 1);

  press_at_pause("y");
  EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();

  // The colour file: its clear sequence leaves row 1 empty, its lines follow from row 2.
  const auto colour_lines = split_lines(golden.colour);
  ASSERT_GE(colour_lines.size(), 4u);
  EXPECT_EQ(screen.screen_row(1), "");
  for (std::size_t line = 1; line < colour_lines.size() && line < 24; ++line) {
    const int row = static_cast<int>(line) + 1;
    EXPECT_EQ(screen.screen_row(row),
              shown(without_colour_sequences(colour_lines[line]), screen.codeset()))
        << "row " << row;
  }
  EXPECT_TRUE(row_in_bright(screen, 2, 1, 80, kBlue));
  EXPECT_TRUE(row_in_bright(screen, 3, 1, 80, kRed));
  for (int row = 5; row <= static_cast<int>(colour_lines.size()) && row <= 24; ++row) {
    EXPECT_TRUE(row_in_bright(screen, row, 18, 23, kYellow));
    EXPECT_TRUE(row_in_bright(screen, row, 24, 53, kCyan));
    EXPECT_TRUE(row_in_bright(screen, row, 54, 63, kWhite));
  }

  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), golden.plain));
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), golden.colour));
  EXPECT_TRUE(file_holds(in_folder("ZUZAVU.VUZ"), golden.bulletin));
  EXPECT_EQ(folder_listing(), "NEWHOF.ANS NEWHOF.ASC ZUZAVU.VUZ");
  expect_terminal_left_clean();
  EXPECT_EQ(visible(screen.take_typed_ahead()), "xy");
}

INSTANTIATE_TEST_SUITE_P(Terminals, NormalRunInEveryCharacterSet,
                         ::testing::ValuesIn(terminal_modes()),
                         [](const auto& param_info) { return param_info.param.name; });

// With standard output in a file, the screen texts and both files land there as bytes, and the
// display stays blank.
TEST_F(NormalRunTest, StandardOutputRedirected) {
  const GoldenCase& golden = put_golden_bulletin();
  PtyOptions options = run_options();
  options.stdout_file = output_file();
  auto& screen = start(options);

  ASSERT_TRUE(output_shows(std::string(kFirstPrompt) + "\r\n")) << visible(output());
  press_at_pause("x");
  ASSERT_TRUE(output_shows(kSecondPrompt)) << visible(output());
  press_at_pause("y");
  EXPECT_EQ(screen.wait_for_exit(), 0);

  std::string written = output();
  ASSERT_TRUE(take_information_screen(written));
  EXPECT_TRUE(same_bytes("standard output after the first prompt", written,
                         golden.plain + std::string(kSecondPrompt) + golden.colour));
  for (int row = 1; row <= screen.rows(); ++row) EXPECT_EQ(screen.screen_row(row), "") << row;
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ASC"), golden.plain));
  EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), golden.colour));
  expect_terminal_left_clean();
}

// A key typed before the information screen is drawn does not end the first pause; a key
// typed during it does, and both stay typed ahead.
TEST_F(NormalRunTest, KeyTypedBeforeThePauseDoesNotEndIt) {
  put_golden_bulletin();
  auto& screen = start();
  screen.send_keys("a");
  ASSERT_TRUE(information_screen_shown());
  screen.pump_for(milliseconds(500));
  EXPECT_EQ(screen.screen_row(22), kFirstPrompt) << screen.screen_dump();

  press_at_pause("x");
  ASSERT_TRUE(screen.wait_until([&] { return screen.screen_row(23) == kSecondPrompt; }))
      << screen.screen_dump();
  press_at_pause("y");
  EXPECT_EQ(screen.wait_for_exit(), 0);
  EXPECT_EQ(visible(screen.take_typed_ahead()), "axy");
  expect_terminal_left_clean();
}

// The terminal's signal characters are keys like any other: Ctrl-C, Ctrl-\ and Ctrl-Z each end
// a pause and interrupt, quit or suspend nothing, and stay typed ahead.
TEST_F(NormalRunTest, SignalCharactersEndAPauseLikeAnyKey) {
  const GoldenCase& golden = put_golden_bulletin();
  for (const std::string key : {"\x03", "\x1c", "\x1a"}) {
    SCOPED_TRACE(visible(key));
    auto& screen = start();
    ASSERT_TRUE(information_screen_shown());
    press_at_pause(key);
    ASSERT_TRUE(screen.wait_until([&] { return screen.screen_row(23) == kSecondPrompt; }))
        << screen.screen_dump();
    press_at_pause(key);
    EXPECT_EQ(screen.wait_for_exit(), 0);
    EXPECT_TRUE(file_holds(in_folder("NEWHOF.ANS"), golden.colour));
    EXPECT_EQ(visible(screen.take_typed_ahead()), visible(key + key));
    expect_terminal_left_clean();
  }
}

// The end gives the terminal back whole, whatever an interpreter (COMSPEC) did to it directly:
// here a band of rows the scroll region, auto-wrap off, the graphics set in G0 and in G1 with G1
// shifted in, a blinking bar of a cursor hidden, a red background. The run's last screen stays; its
// last bytes are the whole hand-back, the cursor's own shape as the terminal's terminfo entry gives
// it (xterm's Se, a steady block; no shape at all for a type whose entry has no shapes, or that has
// no entry, since the run never touched it), and no set designations for a PC ANSI terminal.
TEST_F(NormalRunTest, WholeHandBackAtTheEnd) {
  struct Case {
    const char* term;
    TerminalCodeset codeset;
    std::string meddling;  // as printf(1) takes it
    std::string handback;
  };
  const std::string meddling = "\\033[2;5r\\033[?7l\\033(0\\033)0\\016\\033[5 q\\033[?25l\\033[41m";
  const Case cases[] = {
      {"xterm-256color", TerminalCodeset::utf8, meddling,
       "\x1b[m\x1b(B\x0f\x1b"
       "7\x1b[r\x1b"
       "8\x1b[?7h\x1b[2 q\x1b[?25h"},
      {"hof-no-such-terminal", TerminalCodeset::utf8, meddling,
       "\x1b[m\x1b(B\x0f\x1b"
       "7\x1b[r\x1b"
       "8\x1b[?7h\x1b[?25h"},
      {"vt100", TerminalCodeset::utf8, meddling,
       "\x1b[m\x1b(B\x0f\x1b"
       "7\x1b[r\x1b"
       "8\x1b[?7h\x1b[?25h"},
      {"ansi-bbs", TerminalCodeset::cp437, "\\033[?7l\\033[5 q\\033[?25l\\033[41m",
       "\x1b[m\x1b[?7h\x1b[?25h"},
  };
  const GoldenCase& golden = put_golden_bulletin();
  const auto colour_lines = split_lines(golden.colour);
  ASSERT_GE(colour_lines.size(), 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const std::string interpreter = outside_.file("meddling.sh");
    write_script(interpreter, "'" HOFCMD_PATH "' \"$@\"\nprintf '" + c.meddling + "' > /dev/tty\n");
    PtyOptions options = run_options();
    options.environment = environment_with("C.UTF-8", c.term);
    options.environment.push_back("COMSPEC=" + interpreter);
    options.codeset = c.codeset;
    EXPECT_EQ(run_to_the_end(options), 0) << session().screen_dump();
    const std::string& sent = session().raw_output();
    EXPECT_TRUE(sent.ends_with(c.handback)) << visible(sent.substr(sent.size() - 40));
    for (std::size_t line = 1; line < colour_lines.size() && line < 24; ++line) {
      const int row = static_cast<int>(line) + 1;
      EXPECT_EQ(session().screen_row(row),
                shown(without_colour_sequences(colour_lines[line]), c.codeset))
          << "row " << row;
    }
    EXPECT_TRUE(session().cursor_visible());
    EXPECT_TRUE(
        same_terminal_settings(session().terminal_settings(), session().settings_at_start()));
  }
}

}  // namespace
}  // namespace hof::e2e
