// A terminal window resized while the program runs. The display's size at the start is the
// program's mode and stays so: the screen is redrawn in full on the new window, at its top left,
// cut to it when it is smaller, and neither file's display is ever blanked by a resize, nor is a
// fault's report while it waits for its key.
#include "tests/e2e/hof_run.h"

namespace hof::e2e {
namespace {

const std::string kTitle = "Hall of Fame " + std::string(62, '*');  // 75 characters
const std::string kBulletin = kTitle + "\r\n====\r\n12/01  Alpha .........  500\r\n";
// The entry as the colour file shows it: the name field's 30th character is a blank.
const std::string kColourEntryRow =
    std::string(17, ' ') + "12/01  Alpha" + std::string(24, '.') + std::string(7, ' ') + "500";

// The row as a window of the width shows it: cut, without its trailing blanks.
std::string cut(const std::string& row, int columns) {
  std::string shown = row.substr(0, static_cast<std::size_t>(columns));
  shown.erase(shown.find_last_not_of(' ') + 1);
  return shown;
}

struct Window {
  int rows;
  int columns;
};

class ResizeTest : public HofRunTest {
 protected:
  // The plain file's display on the window, cut to it, with the second prompt on row 23 where
  // the window has one and nothing else on the screen; waits for it, within the bound.
  void expect_plain_file_shown(const Window& window) {
    auto& screen = session();
    const std::vector<std::string> plain = {cut(kTitle, window.columns), "====", "",
                                            cut(kSmallEntryRow, window.columns)};
    EXPECT_TRUE(screen.wait_until([&] {
      for (std::size_t i = 0; i < plain.size(); ++i) {
        if (screen.screen_row(static_cast<int>(i) + 1) != plain[i]) return false;
      }
      return true;
    })) << screen.screen_dump();
    if (window.rows >= 23) {
      EXPECT_EQ(screen.screen_row(23), kSecondPrompt);
      EXPECT_EQ(screen.cursor(), (CursorPosition{23, 28}));
    }
    for (int row = 5; row <= window.rows; ++row) {
      if (row == 23) continue;
      EXPECT_EQ(screen.screen_row(row), "") << "row " << row;
    }
  }

  // The colour file's display at the end, cut to the window, and nothing else on the screen.
  void expect_colour_file_shown(const Window& window) {
    auto& screen = session();
    const std::vector<std::string> colour = {"", cut(kTitle, window.columns), "====", "",
                                             cut(kColourEntryRow, window.columns)};
    for (std::size_t i = 0; i < colour.size(); ++i) {
      EXPECT_EQ(screen.screen_row(static_cast<int>(i) + 1), colour[i]) << screen.screen_dump();
    }
    for (int row = 6; row <= window.rows; ++row) EXPECT_EQ(screen.screen_row(row), "") << row;
  }
};

// Resized during the second pause, smaller and larger: the plain file's display is drawn again
// as it stands, then the colour file's display follows, both cut to the window.
TEST_F(ResizeTest, DisplaysSurviveAResizeInTheSecondPause) {
  for (const Window& window : {Window{20, 60}, Window{30, 100}}) {
    SCOPED_TRACE(std::to_string(window.rows) + " x " + std::to_string(window.columns));
    put_bulletin(kBulletin);
    auto& screen = start();
    ASSERT_TRUE(information_screen_shown());
    press_at_pause("x");
    ASSERT_TRUE(second_prompt_shown()) << screen.screen_dump();
    screen.resize(window.rows, window.columns);
    expect_plain_file_shown(window);
    press_at_pause("y");
    EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
    expect_colour_file_shown(window);
    expect_terminal_left_clean();
  }
}

// Resized while the first command shows the plain file, larger or smaller (a resize that only
// the command's process group hears of, since it has the terminal's foreground): the screen is
// drawn again on the new window, cut to it, and once the command has ended its display stays on
// the screen behind the second prompt, in the program's mode of 25 x 80; the colour file's
// display follows, cut to the window too.
TEST_F(ResizeTest, ResizeDuringACommandKeepsItsDisplay) {
  for (const Window& window : {Window{30, 100}, Window{24, 70}}) {
    SCOPED_TRACE(std::to_string(window.rows) + " x " + std::to_string(window.columns));
    put_bulletin(kBulletin);
    PtyOptions options = run_options();
    options.environment.push_back("COMSPEC=" + slow_interpreter(outside_, 1.0));
    auto& screen = start(options);
    ASSERT_TRUE(information_screen_shown());
    press_at_pause("x");
    ASSERT_TRUE(screen.wait_until([&] { return screen.screen_row(4) == kSmallEntryRow; }))
        << screen.screen_dump();
    screen.resize(window.rows, window.columns);
    ASSERT_TRUE(second_prompt_shown()) << screen.screen_dump();
    expect_plain_file_shown(window);
    press_at_pause("y");
    EXPECT_EQ(screen.wait_for_exit(), 0) << screen.screen_dump();
    expect_colour_file_shown(window);
    expect_terminal_left_clean();
  }
}

// Resized while a fault's report waits for its key (here a missing bulletin), to a sliver of 3
// rows and 40 columns and then larger: the report's screen is drawn again for each size before
// any key comes, at the top left and cut to the window. A terminal left to itself would show the
// sliver a row up (it keeps the cursor's row, the fourth, in sight), and the larger window with
// the report line still cut to 40 columns. Then a key ends the run with status 255.
TEST_F(ResizeTest, ReportDrawnAgainWhileItWaitsForTheKey) {
  auto& screen = start();
  ASSERT_TRUE(information_screen_shown());
  press_at_pause("x");
  const int report_row = wait_for_fault_line("File not found");
  ASSERT_NE(report_row, 0) << screen.screen_dump();
  ASSERT_TRUE(screen.wait_until([&] { return screen.screen_row(report_row + 2) == kKeyPrompt; }))
      << screen.screen_dump();
  std::vector<std::string> report_screen;
  for (int row = 1; row <= screen.rows(); ++row) report_screen.push_back(screen.screen_row(row));
  // Past the prompt's short pause: the run waits in its read of the key.
  screen.pump_for(milliseconds(500));

  for (const Window& window : {Window{3, 40}, Window{30, 100}}) {
    SCOPED_TRACE(std::to_string(window.rows) + " x " + std::to_string(window.columns));
    screen.resize(window.rows, window.columns);
    const bool redrawn = screen.wait_until([&] {
      for (int row = 1; row <= window.rows; ++row) {
        const std::size_t at = static_cast<std::size_t>(row - 1);
        const std::string expected =
            at < report_screen.size() ? cut(report_screen[at], window.columns) : "";
        if (screen.screen_row(row) != expected) return false;
      }
      return true;
    });
    EXPECT_TRUE(redrawn) << screen.screen_dump();
    EXPECT_FALSE(screen.has_exited()) << "the prompt ended without a key";
  }
  EXPECT_EQ(answer_key_prompt(), kFaultStatus) << screen.screen_dump();
  expect_terminal_left_clean();
}

}  // namespace
}  // namespace hof::e2e
