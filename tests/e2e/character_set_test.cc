// The terminal's own character set, end to end: every glyph of the board's code page on a
// terminal of each character set that the program chooses from its environment, and the
// choice itself made from LC_ALL, LC_CTYPE, LANG and TERM.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/hof_run.h"
#include "tests/e2e/terminal_bytes.h"
#include "tests/e2e/terminal_modes.h"

namespace hof::e2e {
namespace {

const std::string kCrLf = "\r\n";
constexpr int kColumns = 80;

// Every code that shows as a glyph in a title: the control codes that neither the line files
// nor the console driver act on, then 127 to 255.
std::string every_glyph() {
  std::string codes;
  for (int code = 1; code < 32; ++code) {
    if (code == 7 || code == 8 || code == 9 || code == 10 || code == 13 || code == 26 ||
        code == 27) {
      continue;
    }
    codes += static_cast<char>(code);
  }
  for (int code = 127; code < 256; ++code) codes += static_cast<char>(code);
  return codes;
}

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The designation of G0 that the stream leaves in force, or "" when it has none.
std::string last_designation(const std::string& raw) {
  const std::size_t at = raw.rfind("\x1b(");
  return at == std::string::npos ? "" : raw.substr(at, 3);
}

class CharacterSetTest : public HofRunTest, public ::testing::WithParamInterface<TerminalMode> {};

// Each glyph shows as itself or as its stand-in, one cell each, in the plain file and in the
// colour file; the terminal is never left in the graphics set, a PC ANSI terminal gets no set
// designation, and ASCII gets no byte above 127.
TEST_P(CharacterSetTest, EveryGlyphShowsInTheTerminalsCharacterSet) {
  const std::string title = every_glyph();
  ASSERT_GT(title.size(), static_cast<std::size_t>(kColumns));
  put_bulletin(title + kCrLf + "Sub" + kCrLf + "12/01  Alpha .........  500" + kCrLf);
  PtyOptions options = run_options();
  options.environment = GetParam().environment;
  options.codeset = GetParam().codeset;
  const TerminalCodeset codeset = GetParam().codeset;
  const std::string first_row = shown_text(title.substr(0, kColumns), codeset);
  const std::string second_row = trimmed(shown_text(title.substr(kColumns), codeset));

  auto& screen = start(options);
  ASSERT_TRUE(information_screen_shown());
  press_at_pause("x");
  ASSERT_TRUE(second_prompt_shown()) << screen.screen_dump();
  EXPECT_EQ(screen.screen_row(1), first_row);
  EXPECT_EQ(screen.screen_row(2), second_row);
  EXPECT_EQ(screen.screen_row(3), "Sub");
  press_at_pause("y");
  EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
  EXPECT_EQ(screen.screen_row(2), first_row);
  EXPECT_EQ(screen.screen_row(3), second_row);

  expect_terminal_left_clean();
  const std::string& raw = screen.raw_output();
  if (codeset == TerminalCodeset::cp437) {
    EXPECT_EQ(last_designation(raw), "");
  } else {
    EXPECT_EQ(visible(last_designation(raw)), visible("\x1b(B"));
  }
  if (codeset == TerminalCodeset::utf8 || codeset == TerminalCodeset::cp437) {
    EXPECT_EQ(raw.find("\x1b(0"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, CharacterSetTest, ::testing::ValuesIn(terminal_modes()),
                         [](const auto& param_info) { return param_info.param.name; });

// The choice is made from the environment as the C library reads a locale: LC_ALL before
// LC_CTYPE before LANG, an empty one counting as unset; and a PC ANSI terminal's TERM before
// them all. The box corner of the example's title tells which set the run chose.
using CharacterSetChoiceTest = HofRunTest;

TEST_F(CharacterSetChoiceTest, ChoiceFollowsTheEnvironment) {
  struct Case {
    std::string story;
    std::vector<std::string> variables;  // LC_ALL, LC_CTYPE, LANG, TERM
    TerminalCodeset codeset;
    std::string corner;
  };
  const std::vector<Case> cases = {
      {"LANG alone", {"LANG=C.UTF-8", "TERM=xterm"}, TerminalCodeset::utf8, "\xE2\x95\x94"},
      {"LC_CTYPE before LANG",
       {"LC_ALL=", "LC_CTYPE=C", "LANG=C.UTF-8", "TERM=xterm"},
       TerminalCodeset::ascii,
       "\x1b(0l"},
      {"LC_ALL before LC_CTYPE",
       {"LC_ALL=C.UTF-8", "LC_CTYPE=C", "TERM=xterm"},
       TerminalCodeset::utf8,
       "\xE2\x95\x94"},
      {"no locale at all", {"TERM=xterm"}, TerminalCodeset::ascii, "\x1b(0l"},
      {"a PC ANSI terminal", {"LC_ALL=C.UTF-8", "TERM=syncterm"}, TerminalCodeset::cp437, "\xC9"},
  };
  const GoldenCase& golden = put_golden_bulletin();
  ASSERT_EQ(static_cast<unsigned char>(golden.plain[0]), 0xC9) << "the example's title";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    PtyOptions options = run_options();
    options.environment = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=/tmp"};
    for (const std::string& variable : c.variables) options.environment.push_back(variable);
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) {
        options.environment.push_back(std::string(name) + "=" + value);
      }
    }
    options.codeset = c.codeset;
    EXPECT_EQ(run_to_the_end(options), 0) << session().screen_dump();
    EXPECT_NE(session().raw_output().find(c.corner), std::string::npos);
    // The colour file's title stands on row 2.
    EXPECT_TRUE(session().screen_row(2).starts_with(shown_text("\xC9", c.codeset)))
        << session().screen_dump();
    expect_terminal_left_clean();
  }
}

}  // namespace
}  // namespace hof::e2e
