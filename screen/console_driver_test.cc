#include "screen/console_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace hof {
namespace {

CellScreen blank_screen(int rows = 25, int columns = 80) { return CellScreen(rows, columns); }

// The colours in force: the attribute that the driver gives the next glyph, read off a glyph
// written onto a screen of its own, so the screen under test stays as it is.
std::uint8_t attribute_in_force(ConsoleDriver& driver) {
  CellScreen probe(1, 80);
  driver.feed(probe, "X");
  return probe.at(1, 1).attribute;
}

// The codes of one row as text, trailing blanks cut, for readable failures.
std::string row_text(const CellScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.columns; ++column) {
    text += static_cast<char>(screen.at(row, column).code);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

CellScreen fed(std::string_view bytes, CellScreen screen = blank_screen()) {
  ConsoleDriver driver;
  driver.feed(screen, bytes);
  return screen;
}

// The first cell in which two screens of one size differ, or "" when none does.
std::string first_difference(const CellScreen& actual, const CellScreen& expected) {
  for (int row = 1; row <= expected.rows; ++row) {
    for (int column = 1; column <= expected.columns; ++column) {
      const Cell got = actual.at(row, column);
      const Cell want = expected.at(row, column);
      if (got == want) continue;
      return "row " + std::to_string(row) + " column " + std::to_string(column) + ": code " +
             std::to_string(got.code) + " attribute " + std::to_string(got.attribute) +
             ", expected code " + std::to_string(want.code) + " attribute " +
             std::to_string(want.attribute);
    }
  }
  return "";
}

bool holds_escape(const CellScreen& screen) {
  for (const Cell& cell : screen.cells) {
    if (cell.code == 27) return true;
  }
  return false;
}

// Printable bytes go in at the cursor in the current colour; the right edge wraps at once.
TEST(ConsoleDriverText, WritesAndWrapsAtOnce) {
  CellScreen screen = fed(std::string(80, 'a') + "b");
  EXPECT_EQ(row_text(screen, 1), std::string(80, 'a'));
  EXPECT_EQ(row_text(screen, 2), "b");
  EXPECT_EQ(screen.at(2, 1).attribute, 7);
  EXPECT_EQ(screen.cursor_row, 2);
  EXPECT_EQ(screen.cursor_column, 2);

  // Exactly 80 characters leave the cursor on the next row already: no pending wrap.
  screen = fed(std::string(80, 'a'));
  EXPECT_EQ(screen.cursor_row, 2);
  EXPECT_EQ(screen.cursor_column, 1);
}

// CR, LF, BS and TAB move the cursor as a DOS console does; other control codes are glyphs.
TEST(ConsoleDriverText, ControlCodes) {
  struct Case {
    std::string bytes;
    int row;
    int column;
    std::string first_row;
  };
  const std::vector<Case> cases = {
      {"abc\r", 1, 1, "abc"},
      {"abc\n", 2, 4, "abc"},
      {"abc\r\nd", 2, 2, "abc"},
      {"abc\b\bX", 1, 3, "aXc"},
      {"\b\bX", 1, 2, "X"},
      {"a\tb", 1, 10, "a       b"},
      {"12345678\tb", 1, 18, "12345678        b"},
      {std::string("a\x01\x0c\x1b", 3) + "b", 1, 5,
       "a\x01\x0c"
       "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const CellScreen screen = fed(c.bytes);
    EXPECT_EQ(screen.cursor_row, c.row);
    EXPECT_EQ(screen.cursor_column, c.column);
    EXPECT_EQ(row_text(screen, 1), c.first_row);
  }
  // Codes without an action show as glyphs, the ESC of an unfinished sequence never does.
  const CellScreen glyphs = fed(std::string("\x00\x01\x1c\x7f\xff", 5));
  EXPECT_EQ(glyphs.at(1, 1).code, 0);
  EXPECT_EQ(glyphs.at(1, 2).code, 1);
  EXPECT_EQ(glyphs.at(1, 3).code, 28);
  EXPECT_EQ(glyphs.at(1, 4).code, 127);
  EXPECT_EQ(glyphs.at(1, 5).code, 255);
}

// A line feed on the last row scrolls the whole display, the last row included.
TEST(ConsoleDriverText, LineFeedOnLastRowScrollsEveryRow) {
  CellScreen screen = blank_screen(3, 10);
  ConsoleDriver driver;
  driver.feed(screen, "one\r\ntwo\r\nthree");
  driver.feed(screen, "\r\nfour");
  EXPECT_EQ(row_text(screen, 1), "two");
  EXPECT_EQ(row_text(screen, 2), "three");
  EXPECT_EQ(row_text(screen, 3), "four");
  EXPECT_EQ(screen.cursor_row, 3);

  // Filling the last cell of the display scrolls at once and leaves the cursor on the last row.
  screen = blank_screen(2, 3);
  ConsoleDriver wrapping;
  wrapping.feed(screen, "abcdef");
  EXPECT_EQ(row_text(screen, 1), "def");
  EXPECT_EQ(row_text(screen, 2), "");
  EXPECT_EQ(screen.cursor_row, 2);
  EXPECT_EQ(screen.cursor_column, 1);

  // The row that scrolls in is blank in the colours in force, as an erase is: a line end after
  // a blue background leaves a blue last row.
  screen = blank_screen(2, 4);
  ConsoleDriver coloured;
  coloured.feed(screen, "one\r\ntwo\x1b[44m\r\n");
  EXPECT_EQ(row_text(screen, 1), "two");
  for (int column = 1; column <= 4; ++column) {
    EXPECT_EQ(screen.at(2, column), (Cell{' ', 0x17})) << column;
  }
}

// SGR sets the colour state in DOS form: low nibble foreground, bit 3 bright, high nibble
// background, bit 7 from blink.
TEST(ConsoleDriverColours, SelectGraphicRendition) {
  struct Case {
    std::string sequence;
    std::uint8_t attribute;
  };
  const std::vector<Case> cases = {
      {"\x1b[0m", 0x07},       {"\x1b[m", 0x07},          {"\x1b[1m", 0x0F},
      {"\x1b[31m", 0x04},      {"\x1b[34m", 0x01},        {"\x1b[33m", 0x06},
      {"\x1b[1;31m", 0x0C},    {"\x1b[44m", 0x17},        {"\x1b[41m", 0x47},
      {"\x1b[1;33;44m", 0x1E}, {"\x1b[5m", 0x87},         {"\x1b[7m", 0x70},
      {"\x1b[1;7m", 0x78},     {"\x1b[8m", 0x00},         {"\x1b[32;45;8m", 0x55},
      {"\x1b[94m", 0x09},      {"\x1b[102m", 0xA7},       {"\x1b[31;42;39;49m", 0x07},
      {"\x1b[1;31;0m", 0x07},  {"\x1b[1;22m", 0x07},      {"\x1b[7;27m", 0x07},
      {"\x1b[36;99m", 0x03},   {"\x1b[0;1;37;40m", 0x0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence.substr(1));
    ConsoleDriver driver;
    CellScreen screen = blank_screen();
    driver.feed(screen, c.sequence + "X");
    EXPECT_EQ(attribute_in_force(driver), c.attribute);
    EXPECT_EQ(screen.at(1, 1).code, 'X');
    EXPECT_EQ(screen.at(1, 1).attribute, c.attribute);
  }

  // A sequence without parameters resets as one 0 does, and so does an empty parameter: the
  // colours set before it are gone.
  ConsoleDriver driver;
  CellScreen screen = blank_screen();
  driver.feed(screen, "\x1b[1;5;7;33;44m\x1b[m");
  EXPECT_EQ(attribute_in_force(driver), 0x07);
  driver.feed(screen, "\x1b[1;33;44m\x1b[;34m");
  EXPECT_EQ(attribute_in_force(driver), 0x01);
}

// Every SGR parameter the driver knows, each from a state in which its effect shows, and
// parameters it does not know, which change nothing.
TEST(ConsoleDriverColours, EveryKnownParameter) {
  struct Case {
    std::string parameters;
    std::uint8_t attribute;
  };
  const std::vector<Case> cases = {
      {"1;5;7;8;31;44;0", 0x07},
      {"1", 0x0F},
      {"5", 0x87},
      {"6", 0x87},
      {"7", 0x70},
      {"8", 0x00},
      {"1;22", 0x07},
      {"5;25", 0x07},
      {"6;25", 0x07},
      {"7;27", 0x07},
      {"8;28", 0x07},
      {"30", 0x00},
      {"31", 0x04},
      {"32", 0x02},
      {"33", 0x06},
      {"34", 0x01},
      {"35", 0x05},
      {"36", 0x03},
      {"37", 0x07},
      {"31;39", 0x07},
      {"40", 0x07},
      {"41", 0x47},
      {"42", 0x27},
      {"43", 0x67},
      {"44", 0x17},
      {"45", 0x57},
      {"46", 0x37},
      {"47", 0x77},
      {"41;49", 0x07},
      {"90", 0x08},
      {"91", 0x0C},
      {"92", 0x0A},
      {"93", 0x0E},
      {"94", 0x09},
      {"95", 0x0D},
      {"96", 0x0B},
      {"97", 0x0F},
      {"100", 0x87},
      {"101", 0xC7},
      {"102", 0xA7},
      {"103", 0xE7},
      {"104", 0x97},
      {"105", 0xD7},
      {"106", 0xB7},
      {"107", 0xF7},
      // Reverse swaps the two colours, while bold still brightens the foreground and blink the
      // background; concealed text takes the background's colour.
      {"1;5;31;44;7", 0xC9},
      {"5;102", 0xA7},
      {"7;8", 0x77},
      {"1;31;7;27", 0x0C},
      // Unknown parameters change nothing, not even the colours before them.
      {"1;31;2;3;4;9;21;23;24;26;29;38", 0x0C},
      {"1;31;48;50;89;98;99;108;9999", 0x0C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    ConsoleDriver driver;
    CellScreen screen = blank_screen();
    driver.feed(screen, "\x1b[" + c.parameters + "mX");
    EXPECT_EQ(attribute_in_force(driver), c.attribute);
    EXPECT_EQ(screen.at(1, 1), (Cell{'X', c.attribute}));
  }
}

// The colour state lasts across feeds and is changed by nothing but SGR.
TEST(ConsoleDriverColours, StateLastsForTheRun) {
  ConsoleDriver driver;
  CellScreen screen = blank_screen();
  EXPECT_EQ(attribute_in_force(driver), 7);
  driver.feed(screen, "\x1b[1;32");
  driver.feed(screen, "m");
  driver.feed(screen, "\x1b[2J\x1b[K\x1b[5;5H\r\n");
  EXPECT_EQ(attribute_in_force(driver), 0x0A);
  // Erasing uses the current colour, as the DOS driver does.
  EXPECT_EQ(screen.at(25, 80).attribute, 0x0A);
}

// Cursor position and movement, clamped to the display.
TEST(ConsoleDriverCursor, PositionAndMovement) {
  struct Case {
    std::string sequence;
    int row;
    int column;
  };
  const std::vector<Case> cases = {
      {"\x1b[5;10H", 5, 10},
      {"\x1b[H", 1, 1},
      {"\x1b[;7f", 1, 7},
      {"\x1b[12f", 12, 1},
      {"\x1b[0;0H", 1, 1},
      {"\x1b[99;999H", 25, 80},
      {"\x1b[5;5H\x1b[2A", 3, 5},
      {"\x1b[5;5H\x1b[A", 4, 5},
      {"\x1b[5;5H\x1b[9A", 1, 5},
      {"\x1b[5;5H\x1b[3B", 8, 5},
      {"\x1b[5;5H\x1b[99B", 25, 5},
      {"\x1b[5;5H\x1b[4C", 5, 9},
      {"\x1b[5;5H\x1b[200C", 5, 80},
      {"\x1b[5;5H\x1b[2D", 5, 3},
      {"\x1b[5;5H\x1b[0D", 5, 4},
      {"\x1b[5;5H\x1b[s\x1b[9;9H\x1b[u", 5, 5},
      {"\x1b[3;4H\x1b"
       "7\x1b[H\x1b"
       "8",
       3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence.substr(1));
    const CellScreen screen = fed(c.sequence);
    EXPECT_EQ(screen.cursor_row, c.row);
    EXPECT_EQ(screen.cursor_column, c.column);
    EXPECT_EQ(row_text(screen, c.row), "");
  }
}

// Erase in display and in line.
TEST(ConsoleDriverCursor, Erase) {
  const std::string filled = "abcdef\r\nghijkl\r\nmnopqr";
  struct Case {
    std::string sequence;
    std::vector<std::string> rows;
    int row;
    int column;
  };
  const std::vector<Case> cases = {
      {"\x1b[2J", {"", "", ""}, 1, 1},
      {"\x1b[2;3H\x1b[J", {"abcdef", "gh", ""}, 2, 3},
      {"\x1b[2;3H\x1b[1J", {"", "   jkl", "mnopqr"}, 2, 3},
      {"\x1b[2;3H\x1b[K", {"abcdef", "gh", "mnopqr"}, 2, 3},
      {"\x1b[2;3H\x1b[1K", {"abcdef", "   jkl", "mnopqr"}, 2, 3},
      {"\x1b[2;3H\x1b[2K", {"abcdef", "", "mnopqr"}, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence.substr(1));
    const CellScreen screen = fed(filled + c.sequence, blank_screen(3, 7));
    for (int row = 1; row <= 3; ++row) {
      EXPECT_EQ(row_text(screen, row), c.rows[static_cast<std::size_t>(row - 1)]) << row;
    }
    EXPECT_EQ(screen.cursor_row, c.row);
    EXPECT_EQ(screen.cursor_column, c.column);
  }
}

// Every sequence outside the safe subset is dropped whole: nothing of it reaches a cell, the
// cursor or the colour state.
TEST(ConsoleDriverHostile, UnsafeSequencesAreDropped) {
  const std::vector<std::string> sequences = {
      "\x1b]0;evil title\x07",
      "\x1b]2;evil title\x1b\\",
      "\x1b]52;c;ZWNobyBwd25lZAo=\x07",
      "\x1bP1$qm\x1b\\",
      "\x1bPq#0;2;0;0;0#1;2;100;100;0\x1b\\",
      "\x1bX sos text \x1b\\",
      "\x1b^ private message \x1b\\",
      "\x1b_ application \x1b\\",
      "\x1b[6n",
      "\x1b[c",
      "\x1b[>c",
      "\x1b[5n",
      "\x1b[0;68;\"dir\";13p",
      "\x1b[\"hello world\"p",
      "\x1b[65;66p",
      "\x1b[?25l",
      "\x1b[?1049h",
      "\x1b[?1000h",
      "\x1b[4 q",
      "\x1b[38:5:1m",
      "\x1b[1;31$m",
      "\x1b[2i",
      "\x1b[3g",
      "\x1b[20h",
      "\x1bZ",
      "\x1b(0",
      "\x1b#8",
      "\x1b"
      "c",
      "\x1b[5;5r",
      "\x1b]8;;http://example.invalid\x07",
  };
  for (const std::string& sequence : sequences) {
    SCOPED_TRACE(sequence.substr(1));
    ConsoleDriver driver;
    CellScreen screen = blank_screen();
    driver.feed(screen, sequence + "X");
    CellScreen expected = blank_screen();
    expected.at(1, 1).code = 'X';
    EXPECT_EQ(screen.cells, expected.cells);
    EXPECT_EQ(screen.cursor_row, 1);
    EXPECT_EQ(screen.cursor_column, 2);
    EXPECT_EQ(attribute_in_force(driver), 7);
  }
}

// A control sequence with a private marker (?, >, =, <, :) or an intermediate byte is dropped
// whole, whatever its final byte: the text already on the screen, the cursor away from the
// home position and the colour in force all stay as they were, so an erase, a cursor position
// or a colour that the driver acted on would show.
TEST(ConsoleDriverHostile, PrivateAndIntermediateFormsAreDropped) {
  const std::vector<std::string> sequences = {
      "\x1b[?2J",    "\x1b[?J",    "\x1b[>5;5H",  "\x1b[=1m",   "\x1b[?25h", "\x1b[<1;2H",
      "\x1b[?1;31m", "\x1b[?0m",   "\x1b[>2K",    "\x1b[=1K",   "\x1b[:3A",  "\x1b[?5B",
      "\x1b[>9C",    "\x1b[=4D",   "\x1b[?7;7f",  "\x1b[5;5?H", "\x1b[2>J",  "\x1b[1 J",
      "\x1b[2 J",    "\x1b[3;3!H", "\x1b[1;31 m", "\x1b[?u",
  };
  // What the screen must hold after each: the two rows in the default colour, and the X in
  // green behind the second.
  CellScreen expected = blank_screen();
  const std::string first = "first row";
  const std::string second = "second row";
  for (std::size_t i = 0; i < first.size(); ++i) {
    expected.at(1, static_cast<int>(i) + 1).code = static_cast<std::uint8_t>(first[i]);
  }
  for (std::size_t i = 0; i < second.size(); ++i) {
    expected.at(2, static_cast<int>(i) + 1).code = static_cast<std::uint8_t>(second[i]);
  }
  expected.at(2, 11) = Cell{'X', 0x02};
  for (const std::string& sequence : sequences) {
    SCOPED_TRACE(sequence.substr(1));
    ConsoleDriver driver;
    CellScreen screen = blank_screen();
    // Two rows of text, the cursor at row 2 column 11, green in force.
    driver.feed(screen, "first row\r\nsecond row\x1b[32m");
    driver.feed(screen, sequence + "X");
    EXPECT_EQ(first_difference(screen, expected), "");
    EXPECT_EQ(screen.cursor_row, 2);
    EXPECT_EQ(screen.cursor_column, 12);
    EXPECT_EQ(attribute_in_force(driver), 0x02);
  }
}

// An escape sequence with intermediate bytes (a set designation, a line's size, the screen
// alignment test) is dropped, whatever its final byte: one that ends like ESC 8 does not
// restore the cursor saved before, and one that ends like ESC 7 does not save it, so an ESC 8
// afterwards still goes back to the place saved by the ESC 7.
TEST(ConsoleDriverHostile, EscapeSequencesWithIntermediateBytesDoNothing) {
  const std::vector<std::string> sequences = {
      "\x1b#8", "\x1b(8", "\x1b)8", "\x1b*8",  "\x1b 8",  "\x1b%8", "\x1b#7",
      "\x1b(7", "\x1b)7", "\x1b 7", "\x1b$(8", "\x1b (7", "\x1b#3", "\x1b(0",
  };
  for (const std::string& sequence : sequences) {
    SCOPED_TRACE(sequence.substr(1));
    ConsoleDriver driver;
    CellScreen screen = blank_screen();
    // Saved at row 1 column 3, then on to row 3 column 5 in green; the sequence there.
    driver.feed(screen,
                "ab\x1b"
                "7\r\n\r\ncdef\x1b[32m");
    driver.feed(screen, sequence + "X");
    EXPECT_EQ(row_text(screen, 1), "ab");
    EXPECT_EQ(row_text(screen, 3), "cdefX");
    EXPECT_EQ(screen.at(3, 5), (Cell{'X', 0x02}));
    // Whatever the sequence did, the place saved before is still the one that ESC 8 restores.
    driver.feed(screen,
                "\x1b"
                "8Y");
    EXPECT_EQ(row_text(screen, 1), "abY");
    EXPECT_EQ(attribute_in_force(driver), 0x02);
  }
}

// Malformed, truncated and overlong sequences end without a crash and leave no raw ESC.
TEST(ConsoleDriverHostile, MalformedSequences) {
  struct Case {
    std::string bytes;
    std::string first_row;
  };
  const std::vector<Case> cases = {
      {"\x1b[" + std::string(5000, '9') + "mX", "X"},
      {"\x1b[" + std::string(5000, ';') + "mX", "X"},
      {"\x1b[1;99999999999999999999HX", std::string(79, ' ') + "X"},
      {"\x1b[12\x18X", "X"},  // CAN abandons a sequence
      {"\x1b]0;title\x1a"
       "X",
       "X"},                     // SUB abandons a string
      {"\x1b[\x1b[1mX", "X"},    // a new ESC starts over
      {"\x1b[1\xb3X", "\xb3X"},  // a high byte ends the sequence and shows
      {"\x1b[1\x80X", "\x80X"},  // the lowest of them too
      {"\x1b\xffX", "\xffX"},
      // An overlong sequence is dropped; the text after it shows.
      {"\x1b[\"" + std::string(1000, 'a') + "X", std::string(80, 'a')},
      {"\x1b\x1b\x1b[mX", "X"},
      {"\x1b", ""},
      {"\x1b[", ""},
      {"\x1b]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 20));
    const CellScreen screen = fed(c.bytes);
    EXPECT_FALSE(holds_escape(screen));
    EXPECT_EQ(row_text(screen, 1), c.first_row);
  }
}

// The edges of sequences: a BEL inside a string other than OSC, an ESC inside a string that is
// not ST, DEL and control codes inside a sequence, and the limit of sixteen parameters.
TEST(ConsoleDriverHostile, SequenceEdges) {
  const auto repeated = [](const std::string& text, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += text;
    return bytes;
  };
  struct Case {
    std::string bytes;
    std::string first_row;
    std::vector<std::uint8_t> attributes;  // of the cells of first_row
    bool bell;
  };
  const std::vector<Case> cases = {
      // A BEL ends neither a DCS nor an SOS, PM or APC string, and never rings there; it ends
      // an OSC string, silently.
      {"A\x1bPq\x07"
       "B\x1b\\C",
       "AC",
       {7, 7},
       false},
      {"A\x1b_x\x07"
       "B\x1b\\C",
       "AC",
       {7, 7},
       false},
      {"A\x1bXs\x07"
       "B\x1b\\C",
       "AC",
       {7, 7},
       false},
      {"A\x1b^p\x07"
       "B\x1b\\C",
       "AC",
       {7, 7},
       false},
      {"A\x1b]0;t\x07"
       "C",
       "AC",
       {7, 7},
       false},
      // An ESC inside a string that is not ST ends the string; the sequence it starts is taken
      // whole.
      {"A\x1bPq\x1b[1;31mB", "AB", {7, 0x0C}, false},
      {"AB\x1b_x\x1b"
       "7CD\x1b"
       "8E",
       "ABED",
       {7, 7, 7, 7},
       false},
      {"ABC\x1b]0;t\x1b[44m\x1b[1KD", "   D", {0x17, 0x17, 0x17, 0x17}, false},
      {"A\x1b]0;t\x1b]2;u\x07"
       "B",
       "AB",
       {7, 7},
       false},
      // DEL inside a sequence or a string is ignored; outside one it is a glyph.
      {"\x1b[3\x7f"
       "1mA",
       "A",
       {0x04},
       false},
      {"AB\x1b\x7f"
       "7C\x1b"
       "8D",
       "ABD",
       {7, 7, 7},
       false},
      {"\x1b(\x7f"
       "0A",
       "A",
       {7},
       false},
      {"\x1b]0;\x7f\x07"
       "A",
       "A",
       {7},
       false},
      {"A\x7f", "A\x7f", {7, 7}, false},
      // A key redefinition abandoned inside its quoted text (by CAN, or by an ESC that starts
      // a new sequence) leaves no quote open: the next sequence is read as usual.
      {"\x1b[0;68;\"di\x18\x1b[31mA", "A", {0x04}, false},
      {"\x1b[\"di\x1b[31mA", "A", {0x04}, false},
      // A control code inside a sequence acts where it stands; the sequence goes on.
      {"AB\x1b[3\r1mC", "CB", {0x04, 7}, false},
      {"\x1b[3\x07"
       "1mA",
       "A",
       {0x04},
       true},
      // Sixteen parameters are read, the sixteenth included; a seventeenth drops the whole
      // sequence, so neither its resets nor its colours apply.
      {"\x1b[" + repeated("0;", 15) + "31mA", "A", {0x04}, false},
      {"\x1b[" + repeated("1;", 15) + "5mA", "A", {0x8F}, false},
      {"\x1b[31m\x1b[" + repeated("0;", 16) + "0mA", "A", {0x04}, false},
      {"\x1b[" + repeated("1;", 16) + "9999mA", "A", {0x07}, false},
      {"\x1b[" + repeated("5;", 16) + "5HA", "A", {0x07}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    ConsoleDriver driver;
    CellScreen screen = blank_screen();
    driver.feed(screen, c.bytes);
    EXPECT_EQ(row_text(screen, 1), c.first_row);
    for (std::size_t i = 0; i < c.attributes.size(); ++i) {
      EXPECT_EQ(screen.at(1, static_cast<int>(i) + 1).attribute, c.attributes[i]) << i + 1;
    }
    EXPECT_EQ(driver.take_bell(), c.bell);
  }
}

// A string that is never ended stops at the end of its line: the lines after it still show.
TEST(ConsoleDriverHostile, UnendedStringStopsAtTheLineEnd) {
  const std::vector<std::string> openers = {"\x1b]0;Eve", "\x1bPq", "\x1b_x", "\x1b]52;c;"};
  for (const std::string& opener : openers) {
    SCOPED_TRACE(opener.substr(1));
    const CellScreen screen = fed("A" + opener + " hidden\r\nNext line\r\n");
    EXPECT_EQ(row_text(screen, 1), "A");
    EXPECT_EQ(row_text(screen, 2), "Next line");
    EXPECT_EQ(screen.cursor_row, 3);
    EXPECT_EQ(screen.cursor_column, 1);
  }
}

// A sequence split across feed calls means what it means in one piece.
TEST(ConsoleDriverHostile, SequencesSplitAcrossFeeds) {
  const std::string bytes =
      "A\x1b[1;33;44mB\x1b]0;title\x07"
      "C\x1b[3;7HD\x1bP data \x1b\\E\x1b[6nF\x1b[2KG\r\n";
  CellScreen whole = blank_screen();
  ConsoleDriver whole_driver;
  whole_driver.feed(whole, bytes);
  CellScreen pieces = blank_screen();
  ConsoleDriver piece_driver;
  for (char c : bytes) piece_driver.feed(pieces, std::string_view(&c, 1));
  EXPECT_EQ(pieces.cells, whole.cells);
  EXPECT_EQ(pieces.cursor_row, whole.cursor_row);
  EXPECT_EQ(pieces.cursor_column, whole.cursor_column);
  EXPECT_EQ(attribute_in_force(piece_driver), attribute_in_force(whole_driver));
  EXPECT_EQ(row_text(whole, 3), "         G");  // EL 2 took "DEF"
}

// Random bytes, rich in sequence starters, never crash, never put ESC in a cell, and keep the
// cursor on the display.
TEST(ConsoleDriverHostile, RandomBytes) {
  std::mt19937 random(20240601);
  const std::string starters = "\x1b[];?\"0123456789mHJKABCDfsupnc\x07\x08\x09\x0a\x0d\x18\\P";
  for (int round = 0; round < 300; ++round) {
    CellScreen screen = round % 3 == 0 ? blank_screen(2, 3) : blank_screen();
    ConsoleDriver driver;
    for (int chunk = 0; chunk < 8; ++chunk) {
      std::string bytes;
      for (int i = 0; i < 300; ++i) {
        const unsigned pick = random() % 4;
        bytes +=
            pick == 0 ? static_cast<char>(random() % 256) : starters[random() % starters.size()];
      }
      driver.feed(screen, bytes);
      ASSERT_FALSE(holds_escape(screen));
      ASSERT_GE(screen.cursor_row, 1);
      ASSERT_LE(screen.cursor_row, screen.rows);
      ASSERT_GE(screen.cursor_column, 1);
      ASSERT_LE(screen.cursor_column, screen.columns);
    }
  }
}

// A cursor outside the display, or a screen without cells, is handled without harm.
TEST(ConsoleDriverHostile, OddScreens) {
  CellScreen screen = blank_screen(3, 4);
  screen.cursor_column = 5;
  screen.cursor_row = 9;
  ConsoleDriver driver;
  driver.feed(screen, "X");
  EXPECT_EQ(screen.at(2, 4).code, 'X');  // placed in the last cell, then scrolled up

  // Without cells nothing is drawn, but the bytes still move the parser and the colour state:
  // a sequence begun there keeps its meaning when the rest comes onto a real screen.
  CellScreen empty(0, 0);
  ConsoleDriver parser;
  parser.feed(empty, "abc\x1b[2J\r\n\t\x1b[1;3");
  CellScreen real = blank_screen();
  parser.feed(real, "1mX");
  EXPECT_EQ(row_text(real, 1), "X");
  EXPECT_EQ(real.at(1, 1).attribute, 0x0C);
  EXPECT_EQ(attribute_in_force(parser), 0x0C);
}

// A BEL rings the bell once and writes nothing.
TEST(ConsoleDriverText, Bell) {
  ConsoleDriver driver;
  CellScreen screen = blank_screen();
  EXPECT_FALSE(driver.take_bell());
  driver.feed(screen,
              "a\x07"
              "b");
  EXPECT_TRUE(driver.take_bell());
  EXPECT_FALSE(driver.take_bell());
  EXPECT_EQ(row_text(screen, 1), "ab");
}

}  // namespace
}  // namespace hof
