// Tests of the screen texts, the cursor and the screen's clearing, on the cell model and in
// the redirected form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/console.h"
#include "tests/support/callers_place.h"
#include "tests/support/fake_console_host.h"
#include "tests/support/test_place.h"

namespace hof {
namespace {

// The codes of one row as text, trailing blanks cut.
std::string row_text(const CellScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.columns; ++column) {
    text += static_cast<char>(screen.at(row, column).code);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::pair<int, int> cursor(const ConsoleServices& console) {
  return {console.console().cursor_row(), console.console().cursor_column()};
}

bool all_blank(const CellScreen& screen) {
  for (const Cell& cell : screen.cells) {
    if (cell != Cell{' ', 7}) return false;
  }
  return true;
}

class ConsoleScreen : public ::testing::Test {
 protected:
  void SetUp() override { rig.console.start_up(); }
  const CellScreen& screen() const { return rig.console.console().screen; }
  FakeConsoleHost rig;
};

// Clearing blanks every cell, the last row included, and puts the cursor home; the display is
// shown the result.
TEST_F(ConsoleScreen, ClearScreen) {
  rig.console.place_cursor(25, 1, kTestPlace);
  rig.console.show_text("last row");
  rig.console.place_cursor(10, 5, kTestPlace);
  rig.console.show_text("middle");
  rig.console.clear_screen();
  EXPECT_TRUE(all_blank(screen()));
  EXPECT_EQ(cursor(rig.console), std::make_pair(1, 1));
  EXPECT_EQ(rig.display.last_screen.cells, screen().cells);
  EXPECT_EQ(rig.display.last_screen.cursor_row, 1);
  EXPECT_FALSE(rig.display.last_screen.cursor_visible);
}

// A text of the full width from column 1 fills the row and leaves a pending wrap; the line end
// after it moves one row, with no empty row between.
TEST_F(ConsoleScreen, ExactWidthText) {
  const std::string full(80, 'a');
  rig.console.show_text(full);
  EXPECT_EQ(cursor(rig.console), std::make_pair(1, 81));

  rig.console.show_line("");
  EXPECT_EQ(cursor(rig.console), std::make_pair(2, 1));
  rig.console.show_line(full);
  rig.console.show_line("next");
  EXPECT_EQ(row_text(screen(), 1), full);
  EXPECT_EQ(row_text(screen(), 2), full);
  EXPECT_EQ(row_text(screen(), 3), "next");
  EXPECT_EQ(cursor(rig.console), std::make_pair(4, 1));
}

// The fit rule: a text that does not fit in the rest of the row starts on a new row, one that
// fits exactly stays, and one longer than a row wraps at the right edge.
TEST_F(ConsoleScreen, FitRule) {
  struct Case {
    std::string before;
    std::string text;
    std::vector<std::string> rows;  // rows 1.. afterwards
    std::pair<int, int> cursor;
  };
  const std::string a77(77, 'a');
  const std::string b78(78, 'b');
  const std::vector<Case> cases = {
      {"xyz", a77, {"xyz" + a77, ""}, {1, 81}},
      {"xyz", b78, {"xyz", b78}, {2, 79}},
      {"",
       std::string(200, 'c'),
       {std::string(80, 'c'), std::string(80, 'c'), std::string(40, 'c')},
       {3, 41}},
      {"xyz",
       std::string(170, 'd'),
       {"xyz", std::string(80, 'd'), std::string(80, 'd'), "dddddddddd"},
       {4, 11}},
      {std::string(80, 'e'), "", {std::string(80, 'e'), ""}, {1, 81}},
      {std::string(80, 'e'), "f", {std::string(80, 'e'), "f"}, {2, 2}},
      {"xyz", "", {"xyz"}, {1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.substr(0, 5) + "|" + c.text.substr(0, 5));
    FakeConsoleHost case_rig;
    case_rig.console.start_up();
    case_rig.console.show_text(c.before);
    case_rig.console.show_text(c.text);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(row_text(case_rig.console.console().screen, static_cast<int>(i) + 1), c.rows[i])
          << i;
    }
    EXPECT_EQ(cursor(case_rig.console), c.cursor);
  }
}

// A line end on the window's bottom row scrolls rows 1 to 24 only; the last row keeps its
// text, and a line end on the last row scrolls the window too. The row scrolled in is blank in
// the text's colours, the terminal's own, like the rest of the screen.
TEST_F(ConsoleScreen, ScrollKeepsLastRow) {
  rig.console.show_line("first");
  rig.console.show_line("second");
  rig.console.place_cursor(25, 1, kTestPlace);
  rig.console.show_text("status");
  rig.console.place_cursor(24, 1, kTestPlace);
  rig.console.show_line("bottom");
  EXPECT_EQ(row_text(screen(), 1), "second");
  EXPECT_EQ(row_text(screen(), 23), "bottom");
  EXPECT_EQ(row_text(screen(), 24), "");
  int other_cells = 0;
  for (int column = 1; column <= 80; ++column)
    other_cells += screen().at(24, column) != Cell{' ', 7};
  EXPECT_EQ(other_cells, 0) << "cells of the row scrolled in are not blanks in attribute 7";
  EXPECT_EQ(row_text(screen(), 25), "status");
  EXPECT_EQ(cursor(rig.console), std::make_pair(24, 1));

  rig.console.place_cursor(25, 20, kTestPlace);
  rig.console.show_line("more");
  EXPECT_EQ(row_text(screen(), 25), "status             more");
  EXPECT_EQ(row_text(screen(), 22), "bottom");
  EXPECT_EQ(cursor(rig.console), std::make_pair(24, 1));

  // A text that does not fit on the last row moves into the window, never below it.
  rig.console.place_cursor(25, 75, kTestPlace);
  rig.console.show_text("0123456789");
  EXPECT_EQ(row_text(screen(), 24), "0123456789");
  EXPECT_EQ(row_text(screen(), 25), "status             more");
}

// A wrap on the window's bottom row scrolls the window as a line end does.
TEST_F(ConsoleScreen, WrapOnBottomRowScrolls) {
  rig.console.place_cursor(24, 1, kTestPlace);
  rig.console.show_text(std::string(80, 'w') + "xy");
  EXPECT_EQ(row_text(screen(), 23), std::string(80, 'w'));
  EXPECT_EQ(row_text(screen(), 24), "xy");
  EXPECT_EQ(cursor(rig.console), std::make_pair(24, 3));
}

// The cursor's limits: rows of the window or the last row, columns 1 to 80; anything else is
// fault 5 at the caller's place, and the cursor stays where it was.
TEST_F(ConsoleScreen, PlaceCursorLimits) {
  struct Case {
    int row;
    int column;
    bool valid;
  };
  const std::vector<Case> cases = {
      {1, 1, true},   {22, 1, true},   {23, 1, true},     {24, 80, true}, {25, 1, true},
      {25, 80, true}, {0, 1, false},   {26, 1, false},    {1, 0, false},  {1, 81, false},
      {0, 0, false},  {26, 81, false}, {255, 255, false}, {-1, 1, false}, {1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    rig.console.place_cursor(3, 4, kTestPlace);
    if (c.valid) {
      rig.console.place_cursor(c.row, c.column, kTestPlace);
      EXPECT_EQ(cursor(rig.console), std::make_pair(c.row, c.column));
      rig.console.screen().present();
      EXPECT_EQ(rig.display.last_screen.cursor_row, c.row);
      EXPECT_EQ(rig.display.last_screen.cursor_column, c.column);
      continue;
    }
    EXPECT_TRUE(raises_at_callers_place(kIllegalFunctionCall, [&](Place place) {
      rig.console.place_cursor(c.row, c.column, place);
    }));
    EXPECT_EQ(cursor(rig.console), std::make_pair(3, 4));
    EXPECT_EQ(screen().cursor_row, 3);
    EXPECT_EQ(screen().cursor_column, 4);
  }
}

// An ESC in a screen text shows as a glyph and the characters after it as they are: no
// sequence is interpreted on the screen.
TEST_F(ConsoleScreen, EscapeShowsAsGlyph) {
  rig.console.show_text("ok");
  rig.console.show_line("\x1b[2J\x1b[31mred");
  EXPECT_EQ(row_text(screen(), 1), "ok\x1b[2J\x1b[31mred");
  EXPECT_EQ(screen().at(1, 3).attribute, 7);
  EXPECT_EQ(cursor(rig.console), std::make_pair(2, 1));
}

// Control codes with an action, and the limits of the cursor codes at the edges.
TEST_F(ConsoleScreen, ControlCodes) {
  struct Case {
    std::string text;
    std::vector<std::string> rows;
    std::pair<int, int> cursor;
  };
  const std::vector<Case> cases = {
      {"a\tb", {"a       b"}, {1, 10}},
      {"12345678\tb", {"12345678        b"}, {1, 18}},
      {std::string(79, 'x') + "\t", {std::string(79, 'x')}, {1, 81}},  // the tab stops at the edge
      {"ab\rcd\nef", {"ab", "cd", "ef"}, {3, 3}},
      {"ab\r\ncd", {"ab", "", "cd"}, {3, 3}},
      {"abc\x0bZ", {"Zbc"}, {1, 2}},
      {"abc\x0c"
       "d",
       {"d", ""},
       {1, 2}},
      {"abc\x1dZ", {"abZ"}, {1, 4}},
      {"a\x1cZ", {"a Z"}, {1, 4}},
      {"\x1d\x1dZ", {"Z"}, {1, 2}},
      {"ab\x1fZ", {"ab", "  Z"}, {2, 4}},
      {"\x1f\x1eZ", {"Z"}, {1, 2}},
      {"\x1eZ", {"Z"}, {1, 2}},
      {std::string(80, 'x') + "\x1c", {std::string(80, 'x'), ""}, {1, 81}},
      {std::string("a\x01\x02\x1b\x7f\x00\xff", 7),
       {std::string("a\x01\x02\x1b\x7f\x00\xff", 7)},
       {1, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 12));
    FakeConsoleHost case_rig;
    case_rig.console.start_up();
    case_rig.console.show_text(c.text);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(row_text(case_rig.console.console().screen, static_cast<int>(i) + 1), c.rows[i])
          << i;
    }
    EXPECT_EQ(cursor(case_rig.console), c.cursor);
    EXPECT_EQ(case_rig.display.bell_count, 0);
  }
}

// The cursor codes stop at the window's edges: down does not scroll, up leaves the last row
// for the window's bottom row.
TEST_F(ConsoleScreen, CursorCodesAtTheEdges) {
  rig.console.place_cursor(24, 5, kTestPlace);
  rig.console.show_text("\x1f");
  EXPECT_EQ(cursor(rig.console), std::make_pair(24, 5));
  rig.console.place_cursor(25, 5, kTestPlace);
  rig.console.show_text("\x1f");
  EXPECT_EQ(cursor(rig.console), std::make_pair(25, 5));
  rig.console.show_text("\x1e");
  EXPECT_EQ(cursor(rig.console), std::make_pair(24, 5));
  EXPECT_TRUE(all_blank(screen()));
}

// A bell code rings the display's bell and writes nothing.
TEST_F(ConsoleScreen, Bell) {
  rig.console.show_text(
      "a\x07"
      "b");
  EXPECT_EQ(rig.display.bell_count, 1);
  EXPECT_EQ(row_text(screen(), 1), "ab");
}

// The screen texts and the cursor's place are shown at the next rest (here a key wait), all of
// them in one frame with the cursor hidden; a clear is shown at once.
TEST_F(ConsoleScreen, PresentsAtRest) {
  const int before = rig.display.present_count;
  rig.console.show_text("one");
  rig.console.show_line("two");
  rig.console.place_cursor(5, 5, kTestPlace);
  EXPECT_EQ(rig.display.present_count, before);
  rig.console.clear_screen();
  EXPECT_EQ(rig.display.present_count, before + 1);
  EXPECT_TRUE(all_blank(rig.display.last_screen));
  rig.console.show_line("three");
  rig.console.show_text("four");
  rig.keyboard.type_at(2);
  rig.console.pause_for_key(0);
  EXPECT_EQ(rig.display.last_screen.cells, screen().cells);
  EXPECT_EQ(row_text(rig.display.last_screen, 2).substr(0, 4), "four");
  EXPECT_EQ(rig.display.last_screen.cursor_row, 2);
  EXPECT_FALSE(rig.display.last_screen.cursor_visible);
}

class RedirectedScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.streams.output_console = false;
    rig.console.start_up();
  }
  FakeConsoleHost rig;
};

// Redirected, a line of three letters goes out as those bytes and CR LF; the display is
// neither changed nor drawn.
TEST_F(RedirectedScreen, ShowLineWritesBytes) {
  const int presents = rig.display.present_count;
  rig.console.show_line("abc");
  EXPECT_EQ(rig.streams.output, "abc\r\n");
  EXPECT_TRUE(all_blank(rig.console.console().screen));
  EXPECT_EQ(cursor(rig.console), std::make_pair(1, 1));
  EXPECT_EQ(rig.display.present_count, presents);
}

// Redirected texts: bytes unchanged, CR LF for each 13 or 10, and the fit rule counting the
// characters since the last line end.
TEST_F(RedirectedScreen, TextsAndFitRule) {
  struct Case {
    std::vector<std::string> texts;  // shown with show_text, in order
    std::string output;
  };
  const std::string x70(70, 'x');
  const std::vector<Case> cases = {
      {{"ab\ncd\re"}, "ab\r\ncd\r\ne"},
      {{"\x1b[2J\x07\t\x0c"}, "\x1b[2J\x07\t\x0c"},
      {{x70, std::string(10, 'y')}, x70 + std::string(10, 'y')},
      {{x70, std::string(11, 'y')}, x70 + "\r\n" + std::string(11, 'y')},
      {{x70, "\n", std::string(11, 'y')}, x70 + "\r\n" + std::string(11, 'y')},
      {{"", std::string(300, 'z')}, std::string(300, 'z')},
      {{"a", std::string(300, 'z'), "b"}, "a\r\n" + std::string(300, 'z') + "\r\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output.substr(0, 12));
    FakeConsoleHost case_rig;
    case_rig.streams.output_console = false;
    case_rig.console.start_up();
    for (const std::string& text : c.texts) case_rig.console.show_text(text);
    EXPECT_EQ(case_rig.streams.output, c.output);
    EXPECT_TRUE(all_blank(case_rig.console.console().screen));
  }
}

// Clearing and placing the cursor still act on the display when output is redirected.
TEST_F(RedirectedScreen, CursorAndClearActOnDisplay) {
  rig.console.place_cursor(22, 7, kTestPlace);
  EXPECT_EQ(cursor(rig.console), std::make_pair(22, 7));
  rig.console.show_text("abc");
  EXPECT_EQ(cursor(rig.console), std::make_pair(22, 7));
  EXPECT_THROW(rig.console.place_cursor(0, 1, kTestPlace), RunError);
  rig.console.clear_screen();
  EXPECT_EQ(cursor(rig.console), std::make_pair(1, 1));
  EXPECT_EQ(rig.streams.output, "abc");
}

// On a display of another size the window and its limits follow the size.
TEST(ConsoleScreenSize, SmallDisplay) {
  FakeConsoleHost rig;
  rig.display.size_value = DisplaySize{3, 10};
  rig.console.start_up();
  rig.console.show_line("one");
  rig.console.show_line("two");
  rig.console.show_line("three");
  EXPECT_EQ(row_text(rig.console.console().screen, 1), "three");
  EXPECT_EQ(row_text(rig.console.console().screen, 2), "");
  rig.console.place_cursor(3, 10, kTestPlace);
  EXPECT_THROW(rig.console.place_cursor(4, 1, kTestPlace), RunError);
  EXPECT_THROW(rig.console.place_cursor(1, 11, kTestPlace), RunError);
  rig.console.show_text("abcdefghijkl");
  EXPECT_EQ(row_text(rig.console.console().screen, 1), "abcdefghij");
  EXPECT_EQ(row_text(rig.console.console().screen, 2), "kl");
}

}  // namespace
}  // namespace hof
