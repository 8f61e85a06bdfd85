#include "screen/renderer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/emulated_terminal.h"
#include "tests/support/shown_cells.h"
#include "tests/support/visible_bytes.h"

namespace hof {
namespace {

// The cursor shapes of an xterm, as its terminfo entry gives them: Ss with the underline's
// number, and Se.
const CursorShapes kXtermShapes{"\x1b[3 q", "\x1b[2 q"};

// A text at a place of the screen, in an attribute.
struct Text {
  int row;
  int column;
  std::string text;
  std::uint8_t attribute = 7;
};

CellScreen screen_with(const std::vector<Text>& texts, int cursor_row = 1, int cursor_column = 1,
                       int rows = 4, int columns = 12) {
  CellScreen screen(rows, columns);
  for (const Text& text : texts) {
    for (std::size_t i = 0; i < text.text.size(); ++i) {
      screen.at(text.row, text.column + static_cast<int>(i)) =
          Cell{static_cast<std::uint8_t>(text.text[i]), text.attribute};
    }
  }
  screen.cursor_row = cursor_row;
  screen.cursor_column = cursor_column;
  return screen;
}

// Watches the G0 set as a terminal carries it from frame to frame, and finds every character
// printed in a set that may not show it as the model means: a character that is not a blank
// while G0 is not known, one that is not a line-drawing code (0x60..0x7E) while G0 holds the
// DEC special graphics set, and anything while G1 is in use (after an SO, before an SI).
class G0Watch {
 public:
  std::vector<std::string> feed(std::string_view bytes) {
    std::vector<std::string> found;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      const auto byte = static_cast<unsigned char>(bytes[at]);
      if (byte == 0x1B && at + 1 < bytes.size()) {
        const char kind = bytes[++at];
        if (kind == '(' && at + 1 < bytes.size()) {
          g0_ = bytes[++at];
        } else if (kind == '[') {
          while (at + 1 < bytes.size() && (bytes[at + 1] < 0x40 || bytes[at + 1] > 0x7E)) ++at;
          ++at;
        }
        continue;
      }
      if (byte == 0x0E) shifted_out_ = true;
      if (byte == 0x0F) shifted_out_ = false;
      if (byte <= 0x20 || byte >= 0x7F) continue;
      const bool fits = !shifted_out_ && (g0_ == 'B' || (g0_ == '0' && byte >= 0x60));
      if (!fits) {
        found.push_back(std::string(1, static_cast<char>(byte)) + " in G0 set '" +
                        (g0_ == 0 ? std::string("unknown") : std::string(1, g0_)) + "' at " +
                        std::to_string(at));
      }
    }
    return found;
  }
  char set() const { return g0_; }
  // Starts as a terminal that a command left with G1 in use.
  void shift_out() { shifted_out_ = true; }

 private:
  char g0_ = 0;
  bool shifted_out_ = false;
};

// Follows the pen's background through a terminal's bytes (SGR) and finds every erase (EL, ED,
// ECH) made while it is not the terminal's own: on a terminal without bce such an erase leaves
// blanks in the terminal's own colours where the model holds coloured ones. (libvterm erases in
// the pen's background, as bce says, and so would show the model all the same.)
class EraseWatch {
 public:
  std::vector<std::string> feed(std::string_view bytes) {
    std::vector<std::string> found;
    for (std::size_t at = 0; at + 1 < bytes.size(); ++at) {
      if (bytes[at] != '\x1b' || bytes[at + 1] != '[') continue;
      std::size_t end = at + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
      if (end == bytes.size()) break;
      const std::string parameters(bytes.substr(at + 2, end - at - 2));
      const char final = bytes[end];
      if (final == 'm') follow_sgr(parameters);
      if (final == 'X') ++erased_in_place_;
      if ((final == 'K' || final == 'J' || final == 'X') && coloured_) {
        found.push_back(std::string(1, final) + " in colour at " + std::to_string(at));
      }
      at = end;
    }
    return found;
  }
  // The runs of cells erased in place (ECH) so far.
  int erased_in_place() const { return erased_in_place_; }

 private:
  void follow_sgr(const std::string& parameters) {
    std::size_t from = 0;
    for (;;) {
      const std::size_t semicolon = parameters.find(';', from);
      const std::string number = parameters.substr(from, semicolon - from);
      const int value = number.empty() ? 0 : std::stoi(number);
      if (value == 0 || value == 49) coloured_ = false;
      if ((value >= 40 && value <= 47) || (value >= 100 && value <= 107)) coloured_ = true;
      if (semicolon == std::string::npos) break;
      from = semicolon + 1;
    }
  }

  bool coloured_ = true;  // not known at the start
  int erased_in_place_ = 0;
};

// What a window shows of the model: its top left part, blank beyond it.
CellScreen in_window(const CellScreen& screen, DisplaySize window) {
  CellScreen shown(window.rows, window.columns);
  for (int row = 1; row <= std::min(screen.rows, window.rows); ++row) {
    for (int column = 1; column <= std::min(screen.columns, window.columns); ++column) {
      shown.at(row, column) = screen.at(row, column);
    }
  }
  return shown;
}

// The bytes of one frame, before -> after, for the cases that matter: the cheapest cursor
// motion, erasing, colours set by their differences, the edges of the screen, and the G0 set.
TEST(Renderer, FrameBytes) {
  struct Case {
    const char* story;
    CharacterSet set;
    CellScreen before;
    CellScreen after;
    std::string bytes;
  };
  const std::string full_row = "abcdefghijkl";
  const std::vector<Case> cases = {
      {"nothing changes", CharacterSet::utf8, screen_with({{2, 1, "ab"}}),
       screen_with({{2, 1, "ab"}}), ""},
      {"the cursor alone moves", CharacterSet::utf8, screen_with({}), screen_with({}, 3, 5),
       "\x1b[3;5H"},
      {"a pending wrap shows in the last column", CharacterSet::utf8, screen_with({}),
       screen_with({}, 2, 13), "\x1b[2;12H"},
      {"a word gap is written over", CharacterSet::utf8, screen_with({{2, 1, "ab  cd"}}),
       screen_with({{2, 1, "xy  zw"}}), "\nxy  zw\x1b[H"},
      {"a row's tail erased", CharacterSet::utf8, screen_with({{2, 1, "hello world"}}),
       screen_with({{2, 1, "hello"}}), "\x1b[2;6H\x1b[K\x1b[H"},
      {"a row erased from its blank end, where the cursor stands", CharacterSet::utf8,
       screen_with({{2, 1, "ab    xyz"}}, 2, 3), screen_with({{2, 1, "ab"}}, 2, 3), "\x1b[K"},
      {"the screen erased below", CharacterSet::utf8,
       screen_with({{2, 1, full_row}, {3, 1, full_row}, {4, 1, full_row}}),
       screen_with({{2, 1, "ab"}}), "\nab\x1b[J\x1b[H"},
      {"a row erased whole", CharacterSet::utf8,
       screen_with({{3, 1, "hello"}, {4, 1, "end"}}, 3, 1), screen_with({{4, 1, "end"}}, 3, 1),
       "\x1b[K"},
      {"a full clear", CharacterSet::utf8,
       screen_with({{1, 1, full_row}, {2, 1, full_row}, {3, 1, "x"}}), screen_with({}), "\x1b[J"},
      {"the whole screen erased, then drawn", CharacterSet::utf8,
       screen_with({{1, 1, full_row}, {2, 1, full_row}, {3, 1, full_row}, {4, 1, "x"}}),
       screen_with({{3, 12, "z"}}), "\x1b[2J\x1b[3;12Hz\x1b[H"},
      {"a colour change sets only what differs", CharacterSet::utf8, screen_with({}),
       screen_with({{1, 1, "ab", 0x0E}, {1, 3, "cd", 0x0B}}), "\x1b[93;40mab\x1b[96mcd\x1b[m\r"},
      {"a blank keeps the pen's foreground", CharacterSet::utf8, screen_with({}),
       screen_with({{1, 1, "a", 0x0E}, {1, 2, " ", 0x0F}, {1, 3, "b", 0x0E}}),
       "\x1b[93;40ma b\x1b[m\r"},
      {"blanks need only their background", CharacterSet::utf8, screen_with({}),
       screen_with({{1, 1, "  ", 0x1F}}), "\x1b[44m  \x1b[m\r"},
      {"a wrap at the last column", CharacterSet::utf8, screen_with({}),
       screen_with({{1, 11, "xy"}, {2, 1, "zw"}}), "\x1b[11Gxy\x1b[2Hzw\x1b[H"},
      {"the last cell of the last row", CharacterSet::utf8, screen_with({}),
       screen_with({{4, 12, "z"}}), "\x1b[4;12H\x1b[?7lz\x1b[?7h\x1b[H"},
      {"lines in the graphics set, letters in ASCII", CharacterSet::ascii, screen_with({}),
       screen_with({{1, 1, "\xC9\xCD\xBB"}, {1, 4, "ab"}}), "\x1b(0lqk\x1b(Bab\r"},
      {"a capital behind a line needs the ASCII set again", CharacterSet::ascii, screen_with({}),
       screen_with({{1, 1,
                     "A\xCD"
                     "B"}}),
       "A\x1b(0q\x1b(BB\r"},
      {"a blank gap between lines is written over in the graphics set", CharacterSet::ascii,
       screen_with({{1, 1, "\xBA  \xBA"}}), screen_with({{1, 1, "\xC9  \xBB"}}),
       "\x1b(0l  k\x1b(B\r"},
      {"a capital between lines is moved over, not written in the graphics set",
       CharacterSet::ascii,
       screen_with({{1, 1,
                     "\xCD"
                     "A"
                     "\xCD"}}),
       screen_with({{1, 1,
                     "\xC9"
                     "A"
                     "\xBB"}}),
       "\x1b(0l\x1b[Ck\x1b(B\r"},
      {"a gap of lines is written over in the graphics set", CharacterSet::ascii,
       screen_with({{1, 1, "\xC9\xCD\xCD\xBB"}}), screen_with({{1, 1, "\xBA\xCD\xCD\xBA"}}),
       "\x1b(0xqqx\x1b(B\r"},
      {"code page 437 as bytes, control codes as stand-ins", CharacterSet::cp437, screen_with({}),
       screen_with({{1, 1, "\xC9\x01\x82"}}), "\xC9o\x82\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    Renderer renderer(glyphs_for(c.set));
    EmulatedTerminal terminal(4, 12, c.set);
    terminal.feed(renderer.frame(c.before));
    const std::string frame = renderer.frame(c.after);
    EXPECT_EQ(visible(frame), visible(c.bytes));
    terminal.feed(frame);
    EXPECT_TRUE(shows_all(terminal, c.after, c.set));
    EXPECT_EQ(terminal.cursor(),
              std::make_pair(c.after.cursor_row, std::min(c.after.cursor_column, 12)));
  }
}

// Coloured blanks are erased where the terminal's description declares that erasing fills with
// the pen's background (bce), and written out where it does not; a run of blanks is erased in
// place (ECH) where it declares ech, in colour only with bce. Each frame shows the model on
// libvterm, which erases as bce says.
TEST(Renderer, ErasingInColourAndInPlace) {
  struct Case {
    const char* story;
    Erasing erasing;
    CellScreen before;
    CellScreen after;
    std::string bytes;
  };
  const Erasing none{};
  const Erasing both{true, true};
  const Erasing ech_alone{false, true};
  const Erasing bce_alone{true, false};
  const auto wide = [](const std::vector<Text>& texts) { return screen_with(texts, 1, 1, 4, 20); };
  const std::string row(20, ' ');
  const CellScreen coloured_tail = wide({{2, 1, "ab", 0x1F}, {2, 3, std::string(18, ' '), 0x1F}});
  const CellScreen coloured_lead = wide({{2, 1, std::string(15, ' '), 0x0F}, {2, 16, "ab", 0x0E}});
  const CellScreen coloured_ends = wide(
      {{2, 1, std::string(8, ' '), 0x0F}, {2, 9, "ab", 0x0E}, {2, 11, std::string(10, ' '), 0x0F}});
  const CellScreen coloured_below = wide(
      {{2, 1, "hi"}, {2, 3, std::string(18, ' '), 0x1F}, {3, 1, row, 0x1F}, {4, 1, row, 0x1F}});
  const std::vector<Case> cases = {
      {"a coloured tail, written out without bce", none, wide({}), coloured_tail,
       "\n\x1b[97;44mab                  \x1b[m\x1b[H"},
      {"a coloured tail, erased with bce", bce_alone, wide({}), coloured_tail,
       "\n\x1b[97;44mab\x1b[K\x1b[m\x1b[H"},
      {"a coloured run, written out with ech alone", ech_alone, wide({}), coloured_lead,
       "\n\x1b[40m               \x1b[93mab\x1b[m\x1b[H"},
      {"a coloured run, erased in place with bce and ech", both, wide({}), coloured_lead,
       "\n\x1b[40m\x1b[15X\x1b[16G\x1b[93mab\x1b[m\x1b[H"},
      {"a coloured row, erased whole before its text", bce_alone, wide({}), coloured_ends,
       "\n\x1b[40m\x1b[K\x1b[9G\x1b[93mab\x1b[m\x1b[H"},
      {"a run in the terminal's colours, erased in place with ech", ech_alone,
       wide({{2, 1, "abcdefghijklmnopqrst"}}), wide({{2, 1, "a"}, {2, 18, "rst"}}),
       "\na\x1b[16X\x1b[H"},
      {"the same without ech", none, wide({{2, 1, "abcdefghijklmnopqrst"}}),
       wide({{2, 1, "a"}, {2, 18, "rst"}}), "\n\x1b[Ka\x1b[18Grst\x1b[H"},
      {"the screen erased below in colour", bce_alone, wide({{2, 1, "hello"}, {3, 1, "world"}}),
       coloured_below, "\nhi\x1b[44m\x1b[J\x1b[m\x1b[H"},
      {"the screen cleared in colour", bce_alone, wide({{1, 1, "x"}}),
       wide({{1, 1, row, 0x1F},
             {2, 1, row, 0x1F},
             {3, 1, "ab", 0x1F},
             {3, 3, std::string(18, ' '), 0x1F},
             {4, 1, row, 0x1F}}),
       "\x1b[44m\x1b[2J\x1b[3H\x1b[97mab\x1b[m\x1b[H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    Renderer renderer(glyphs_for(CharacterSet::utf8), {}, c.erasing);
    EmulatedTerminal terminal(4, 20, CharacterSet::utf8);
    terminal.feed(renderer.frame(c.before));
    const std::string frame = renderer.frame(c.after);
    EXPECT_EQ(visible(frame), visible(c.bytes));
    terminal.feed(frame);
    EXPECT_TRUE(shows_all(terminal, c.after));
  }
}

// Frames in the C locale, where lines and corners are drawn through the DEC special graphics set,
// beside every kind of ASCII character (capitals, digits, dots, "#", "/", "_", "`", "~", small
// letters) and blanks, in colour and at the screen's edges: every character that is printed
// goes out in the set that shows it on every terminal, and each frame leaves G0 in ASCII.
TEST(Renderer, CLocaleFramesPrintEachCharacterInItsSet) {
  struct Case {
    const char* story;
    std::vector<CellScreen> frames;
  };
  const std::string line(10, '\xCD');
  const std::vector<Case> cases = {
      {"a box round a text",
       {screen_with({{1, 1, "\xC9" + line + "\xBB"},
                     {2, 1,
                      "\xBA"
                      "AZ 09.#/_`\xBA"},
                     {3, 1, "\xBA" + line + "\xBA"}}),
        screen_with({{1, 1, "\xC9" + line + "\xBB"},
                     {2, 1,
                      "\xBA"
                      " 12/01 .. "
                      "\xBA"},
                     {3, 1, "\xBA" + line + "\xBA"}})}},
      {"lines touching each kind of character",
       {screen_with({{1, 1,
                      "\xCD"
                      "A"
                      "\xCD"
                      "0"
                      "\xCD"
                      "."
                      "\xCD"
                      "#"
                      "\xCD"
                      "/"
                      "\xCD"
                      "_"},
                     {2, 1,
                      "\xCD"
                      "`"
                      "\xCD"
                      "~"
                      "\x07"
                      "q"
                      "\xCD"
                      "a"
                      "\xB1"
                      "Z"
                      "\xF8"
                      "+"},
                     {3, 1, "-\xCD,\xCD:\xCD@\xCD^\xCD{\xCD"},
                     {4, 1, "\xFE\xCD\xDB\xCD\xFE \xCD \x82\xCD"}}),
        screen_with({{1, 1,
                      "0\xCD"
                      "1"
                      "\xCD"
                      "2"
                      "\xCD"
                      "3"
                      "\xCD"
                      "4"
                      "\xCD"
                      "5"
                      "\xCD"},
                     {2, 1,
                      "\xCD\xCD"
                      "Q"
                      "\xCD\xCD"
                      "q"
                      "\xCD\xCD"
                      "~"
                      "\x07\x07"
                      "."}})}},
      {"dates, names and scores in colour between lines",
       {screen_with({{1, 1,
                      "\xBA"
                      "12/01 Ann.. "
                      "\xBA",
                      0x1F}},
                    1, 1, 4, 14),
        screen_with({{1, 1,
                      "\xBA"
                      "12/02 Bob.. "
                      "\xBA",
                      0x0E},
                     {2, 1,
                      "\xBA"
                      "  48210",
                      0x0B}},
                    1, 1, 4, 14)}},
      {"one changed cell beside lines, then another",
       {screen_with({{2, 1,
                      "\xCD"
                      "A"
                      "\xCD"
                      "B"
                      "\xCD"
                      "C"
                      "\xCD"}}),
        screen_with({{2, 1,
                      "\xCD"
                      "X"
                      "\xCD"
                      "B"
                      "\xCD"
                      "Y"
                      "\xCD"}}),
        screen_with({{2, 1,
                      "\xC9"
                      "X"
                      "\xCD"
                      "B"
                      "\xCD"
                      "Y"
                      "\xBB"}})}},
      {"the last cell, a line and then a letter",
       {screen_with({{4, 11, "A\xCD"}}), screen_with({{4, 11, "\xCDZ"}}),
        screen_with({{4, 1, "a\xCD"}})}},
      {"rows cut back to their lines",
       {screen_with({{1, 1,
                      "\xBA"
                      "abcdefghij"
                      "\xBA"},
                     {2, 1,
                      "\xBA"
                      "0123456789"
                      "\xBA"}}),
        screen_with({{1, 1, "\xBA"},
                     {2, 1,
                      "\xBA"
                      "   "}})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    Renderer renderer{GlyphTable(CharacterSet::ascii)};
    const int rows = c.frames.front().rows;
    const int columns = c.frames.front().columns;
    EmulatedTerminal terminal(rows, columns, CharacterSet::ascii);
    G0Watch watch;
    watch.shift_out();
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i + 1));
      const std::string frame = renderer.frame(c.frames[i]);
      EXPECT_EQ(watch.feed(frame), std::vector<std::string>{}) << visible(frame);
      EXPECT_EQ(watch.set(), 'B') << visible(frame);
      terminal.feed(frame);
      EXPECT_TRUE(shows_all(terminal, c.frames[i], CharacterSet::ascii)) << visible(frame);
    }
  }
}

// The first frame knows nothing of the terminal: it hides the cursor, sets the colours, clears,
// puts the terminal in its ASCII set (and G0 in use: SI) before the first character that is not
// a blank, draws, and gives the cursor its shape where the terminal's description says how.
TEST(Renderer, FirstFrame) {
  const CellScreen screen = screen_with({{2, 1, "  Ab"}});
  for (CharacterSet set : {CharacterSet::utf8, CharacterSet::ascii}) {
    Renderer renderer{GlyphTable(set)};
    EXPECT_EQ(visible(renderer.frame(screen)),
              visible("\x1b[?25l\x1b[r\x1b[m\x1b[2J\x1b[2;3H\x0f\x1b(BAb\x1b[H"));
    Renderer shaping{GlyphTable(set), kXtermShapes};
    EXPECT_EQ(visible(shaping.frame(screen)),
              visible("\x1b[?25l\x1b[r\x1b[m\x1b[2J\x1b[2;3H\x0f\x1b(BAb\x1b[H\x1b[2 q"));
  }
  // A PC ANSI terminal knows no set designations.
  Renderer cp437{GlyphTable(CharacterSet::cp437)};
  EXPECT_EQ(visible(cp437.frame(screen)), visible("\x1b[?25l\x1b[m\x1b[2J\x1b[2;3HAb\x1b[H"));
  // Nothing drawn: the ASCII set is still made sure of.
  Renderer blank{GlyphTable(CharacterSet::ascii)};
  EXPECT_EQ(visible(blank.frame(screen_with({}))),
            visible("\x1b[?25l\x1b[r\x1b[m\x1b[2J\x0f\x1b(B\x1b[H"));
}

// Attribute 7 is the terminal's own colours; others show as their SGR colours. The SGR and
// the palette indices are written out here.
TEST(Renderer, Colours) {
  struct Case {
    std::uint8_t attribute;
    std::string sequence;  // from the terminal's own colours
  };
  const std::vector<Case> cases = {
      {0x07, ""},
      {0x00, "\x1b[30;40m"},
      {0x01, "\x1b[34;40m"},
      {0x04, "\x1b[31;40m"},
      {0x0E, "\x1b[93;40m"},
      {0x0B, "\x1b[96;40m"},
      {0x0F, "\x1b[97;40m"},
      {0x1F, "\x1b[97;44m"},
      {0x70, "\x1b[30;47m"},
      {0x8C, "\x1b[91;100m"},
      {0x36, "\x1b[33;46m"},
      {0xCA, "\x1b[92;101m"},
      {0x5D, "\x1b[95;45m"},
      {0x63, "\x1b[36;43m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.attribute});
    Renderer renderer{GlyphTable(CharacterSet::utf8)};
    EmulatedTerminal terminal(4, 12);
    terminal.feed(renderer.frame(screen_with({})));
    const CellScreen screen = screen_with({{1, 2, "x", c.attribute}, {1, 3, "y"}});
    const std::string frame = renderer.frame(screen);
    const std::string back = c.sequence.empty() ? "" : "\x1b[m";
    EXPECT_EQ(visible(frame), visible(" " + c.sequence + "x" + back + "y\r"));
    terminal.feed(frame);
    EXPECT_TRUE(shows_all(terminal, screen));
  }
}

// The glyphs of each character set reach the terminal as its own bytes: a box corner, a block,
// an accented letter and the glyph of a control code.
TEST(Renderer, GlyphsOfEachCharacterSet) {
  struct Case {
    std::uint8_t code;
    std::string utf8, cp437, latin1, ascii;  // the bytes of the glyph, with its G0 set
  };
  const std::vector<Case> cases = {
      {0xC9, "\xE2\x95\x94", "\xC9", "\x1b(0l\x1b(B", "\x1b(0l\x1b(B"},
      {0xDB, "\xE2\x96\x88", "\xDB", "#", "#"},
      {0x82, "\xC3\xA9", "\x82", "\xE9", "e"},
      {0x01, "\xE2\x98\xBA", "o", "o", "o"},
  };
  for (const Case& c : cases) {
    for (CharacterSet set : kAllSets) {
      SCOPED_TRACE(std::to_string(c.code) + " in set " + std::to_string(static_cast<int>(set)));
      Renderer renderer{glyphs_for(set)};
      EmulatedTerminal terminal(4, 12, set);
      terminal.feed(renderer.frame(screen_with({})));
      const CellScreen screen = screen_with({{1, 2, std::string(1, static_cast<char>(c.code))}});
      const std::string frame = renderer.frame(screen);
      const std::string& glyph = set == CharacterSet::utf8    ? c.utf8
                                 : set == CharacterSet::cp437 ? c.cp437
                                 : set == CharacterSet::ascii ? c.ascii
                                                              : c.latin1;
      EXPECT_EQ(visible(frame), visible(" " + glyph + "\r"));
      terminal.feed(frame);
      EXPECT_TRUE(shows_all(terminal, screen, set));
    }
  }
}

// The cursor ends at its place, shown or hidden, in its shape; drawing hides it.
TEST(Renderer, Cursor) {
  CellScreen screen(5, 10);
  screen.cursor_row = 4;
  screen.cursor_column = 7;
  Renderer renderer{GlyphTable(CharacterSet::utf8), kXtermShapes};
  EmulatedTerminal terminal(5, 10);
  terminal.feed(renderer.frame(screen));
  EXPECT_EQ(terminal.cursor(), std::make_pair(4, 7));
  EXPECT_FALSE(terminal.cursor_visible);

  screen.cursor_visible = true;
  screen.cursor_shape = CursorShape::underline;
  screen.cursor_row = 5;
  screen.cursor_column = 10;
  std::string frame = renderer.frame(screen);
  EXPECT_EQ(visible(frame), visible("\x1b[B   \x1b[3 q\x1b[?25h"));
  terminal.feed(frame);
  EXPECT_EQ(terminal.cursor(), std::make_pair(5, 10));
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.cursor_shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);

  screen.at(1, 1).code = 'Z';
  frame = renderer.frame(screen);
  EXPECT_EQ(visible(frame), visible("\x1b[?25l\x1b[HZ\x1b[5;10H\x1b[?25h"));
  terminal.feed(frame);
  EXPECT_TRUE(terminal.cursor_visible);

  screen.cursor_shape = CursorShape::terminal_default;
  screen.cursor_visible = false;
  EXPECT_EQ(visible(renderer.frame(screen)), visible("\x1b[2 q\x1b[?25l"));

  // A pending wrap behind the last column shows in the last column.
  screen.cursor_row = 2;
  screen.cursor_column = 11;
  terminal.feed(renderer.frame(screen));
  EXPECT_EQ(terminal.cursor(), std::make_pair(2, 10));
}

// A terminal whose description does not say how to set a shape is never asked for one.
TEST(Renderer, CursorShapeOnlyWhereTheTerminalSetsOne) {
  CellScreen screen(3, 5);
  Renderer renderer{GlyphTable(CharacterSet::utf8)};
  renderer.frame(screen);
  screen.cursor_visible = true;
  screen.cursor_shape = CursorShape::underline;
  EXPECT_EQ(visible(renderer.frame(screen)), visible("\x1b[?25h"));
  screen.cursor_shape = CursorShape::terminal_default;
  EXPECT_EQ(renderer.frame(screen), "");
  renderer.forget();
  EXPECT_EQ(renderer.frame(screen).find(" q"), std::string::npos);
}

// After forgetting, the next frame clears the terminal and draws every cell again, whatever
// the terminal showed, whatever set it had in use and whatever scroll region a program left
// (a later scroll of every row is the whole window's); so does a model of another size.
TEST(Renderer, FullRedrawWhenNotKnown) {
  CellScreen screen = screen_with({{2, 2, "a"}}, 1, 1, 3, 5);
  Renderer renderer{GlyphTable(CharacterSet::utf8)};
  renderer.frame(screen);
  EXPECT_EQ(renderer.frame(screen), "");
  renderer.forget();
  EmulatedTerminal terminal(3, 5);
  terminal.feed("garbage\r\n\x1b[44mmore\x1b(0\x1b)0\x0e garbage\x1b[2;3r");
  const std::string frame = renderer.frame(screen);
  EXPECT_EQ(visible(frame), visible("\x1b[?25l\x1b[r\x1b[m\x1b[2J\x1b[2;2H\x0f\x1b(Ba\x1b[H"));
  terminal.feed(frame);
  EXPECT_TRUE(shows_all(terminal, screen));
  CellScreen scrolled =
      screen_with({{1, 1, "abcde"}, {2, 1, "fghij"}, {3, 1, "klmno"}}, 1, 1, 3, 5);
  terminal.feed(renderer.frame(scrolled));
  scrolled.scroll_up(1, 3, Cell{});
  const std::string scroll = renderer.frame(scrolled);
  EXPECT_NE(scroll.find('\n'), std::string::npos) << visible(scroll);
  terminal.feed(scroll);
  EXPECT_TRUE(shows_all(terminal, scrolled)) << visible(scroll);

  const CellScreen larger = screen_with({{4, 5, "b"}}, 1, 1, 4, 6);
  EmulatedTerminal larger_terminal(4, 6);
  larger_terminal.feed("junk junk junk");
  const std::string redraw = renderer.frame(larger);
  EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos) << visible(redraw);
  larger_terminal.feed(redraw);
  EXPECT_TRUE(shows_all(larger_terminal, larger));

  // A smaller one too, though every cell it has was known blank before.
  const CellScreen smaller = screen_with({{1, 1, "c"}}, 1, 2, 2, 3);
  EmulatedTerminal smaller_terminal(2, 3);
  smaller_terminal.feed("junk!");
  const std::string shrunk = renderer.frame(smaller);
  EXPECT_NE(shrunk.find("\x1b[2J"), std::string::npos) << visible(shrunk);
  smaller_terminal.feed(shrunk);
  EXPECT_TRUE(shows_all(smaller_terminal, smaller));
}

// The hand-back leaves the terminal in its own colours, its ASCII set in G0 and G0 in use, the
// whole window its scroll region, with auto-wrap on and the cursor shown in its own shape where
// the last screen left it, whatever a half-written frame or a command did (here: a band of rows
// the scroll region, the graphics set in G0 and in G1, G1 shifted in, an underline, no
// wrapping). A PC ANSI terminal, which knows no set designations and no scroll region, gets
// neither; a terminal whose cursor's shape the run never touches gets no shape (the constant
// hand-back, sent before the terminal's description is known, is such a one: nothing can have
// set a region yet either).
TEST(Renderer, HandbackGivesTheTerminalItsOwnState) {
  EXPECT_EQ(visible(std::string(sequence::kHandback)),
            visible("\x1b[m\x1b(B\x0f\x1b[?7h\x1b[?25h"));
  EXPECT_EQ(visible(sequence::handback(true, true, "\x1b[2 q")),
            visible("\x1b[m\x1b(B\x0f\x1b"
                    "7\x1b[r\x1b"
                    "8\x1b[?7h\x1b[2 q\x1b[?25h"));
  EXPECT_EQ(visible(sequence::handback(false, false, "\x1b[0 q")),
            visible("\x1b[m\x1b[?7h\x1b[0 q\x1b[?25h"));
  struct Case {
    std::string handback;
    int shape;  // the cursor's shape afterwards, from an underline
  };
  for (const Case& c :
       {Case{sequence::handback(true, true, ""), VTERM_PROP_CURSORSHAPE_UNDERLINE},
        Case{sequence::handback(true, true, sequence::kTerminalCursor),
             VTERM_PROP_CURSORSHAPE_BLOCK},
        Case{sequence::handback(true, true, "\x1b[2 q"), VTERM_PROP_CURSORSHAPE_BLOCK}}) {
    const std::string& handback = c.handback;
    SCOPED_TRACE(visible(handback));
    EmulatedTerminal terminal(3, 5);
    terminal.feed("\x1b[2;3r\x1b[3 q\x1b[?25l\x1b[93;44m\x1b(0\x1b)0\x0e\x1b[?7l\x1b[2;4Hqq");
    terminal.feed(handback);
    EXPECT_EQ(terminal.cursor(), std::make_pair(2, 5)) << "the last screen's cursor moved";
    terminal.feed("\x1b[Hqrstuvw");
    EXPECT_TRUE(terminal.cursor_visible);
    EXPECT_EQ(terminal.cursor_shape, c.shape);
    const EmulatedCell first = terminal.cell(1, 1);
    EXPECT_EQ(first.glyph, U'q');
    EXPECT_EQ(first.foreground, -1);
    EXPECT_EQ(first.background, -1);
    EXPECT_EQ(terminal.cell(2, 1).glyph, U'v');  // wrapped at the right edge
    // A line feed on the last row scrolls the whole window, the top row too.
    terminal.feed("\x1b[3H\n");
    EXPECT_EQ(terminal.cell(1, 1).glyph, U'v') << "a band stayed the scroll region";
  }
}

// A window smaller than the model shows its top left part; the terminal never scrolls and the
// cursor stays in the window.
TEST(Renderer, WindowSmallerThanTheModel) {
  CellScreen screen(6, 12);
  for (int row = 1; row <= 6; ++row) {
    for (int column = 1; column <= 12; ++column) {
      screen.at(row, column) = Cell{static_cast<std::uint8_t>(row % 2 ? 'A' : 0xCD), 0x1F};
    }
  }
  screen.cursor_row = 6;
  screen.cursor_column = 13;
  for (CharacterSet set : kAllSets) {
    SCOPED_TRACE(static_cast<int>(set));
    Renderer renderer{glyphs_for(set)};
    renderer.frame(screen);
    renderer.set_window(DisplaySize{4, 8});
    EmulatedTerminal terminal(4, 8, set);
    const std::string frame = renderer.frame(screen);
    EXPECT_NE(frame.find("\x1b[2J"), std::string::npos) << visible(frame);
    terminal.feed(frame);
    CellScreen part(4, 8);
    for (int row = 1; row <= 4; ++row) {
      for (int column = 1; column <= 8; ++column) part.at(row, column) = screen.at(row, column);
    }
    EXPECT_TRUE(shows_all(terminal, part, set));
    EXPECT_EQ(terminal.cursor(), std::make_pair(4, 8));

    // Later frames go on within the window; a change outside it sends nothing.
    screen.at(2, 3) = Cell{'a', 0x0E};
    screen.at(5, 10) = Cell{'a', 0x0E};
    part.at(2, 3) = screen.at(2, 3);
    terminal.feed(renderer.frame(screen));
    EXPECT_TRUE(shows_all(terminal, part, set));
    screen.at(5, 11) = Cell{'q', 0x0E};
    EXPECT_EQ(renderer.frame(screen), "");
    screen.at(2, 3) = Cell{0xCD, 0x1F};
  }
}

// A window of one cell shows the model's first cell, written without a wrap.
TEST(Renderer, WindowOfOneCell) {
  CellScreen screen = screen_with({{1, 1, "ab"}, {2, 1, "cd"}}, 2, 3, 3, 4);
  Renderer renderer{GlyphTable(CharacterSet::utf8)};
  renderer.set_window(DisplaySize{1, 1});
  const std::string frame = renderer.frame(screen);
  EXPECT_EQ(visible(frame),
            visible("\x1b[?25l\x1b[r\x1b[m\x1b[2J\x1b[H\x0f\x1b(B\x1b[?7la\x1b[?7h\x1b[H"));
  EmulatedTerminal terminal(1, 1);
  terminal.feed(frame);
  EXPECT_EQ(terminal.cell(1, 1).glyph, U'a');
  EXPECT_EQ(terminal.cursor(), std::make_pair(1, 1));
}

// A window larger than the model shows it at its top left, the rest blank in the terminal's
// own colours; a window size of 0 counts as the model's.
TEST(Renderer, WindowLargerThanTheModel) {
  CellScreen screen = screen_with({{1, 1, "\xC9\xCD\xBB", 0x1F}, {4, 12, "q", 0x1F}}, 4, 13);
  for (int column = 1; column <= 12; ++column) screen.at(3, column) = Cell{' ', 0x1F};
  for (CharacterSet set : kAllSets) {
    SCOPED_TRACE(static_cast<int>(set));
    Renderer renderer{glyphs_for(set)};
    renderer.set_window(DisplaySize{6, 16});
    EmulatedTerminal terminal(6, 16, set);
    terminal.feed("\x1b[41m\x1b[2Jjunk everywhere");
    terminal.feed(renderer.frame(screen));
    CellScreen whole(6, 16);
    for (int row = 1; row <= 4; ++row) {
      for (int column = 1; column <= 12; ++column) whole.at(row, column) = screen.at(row, column);
    }
    EXPECT_TRUE(shows_all(terminal, whole, set));
    EXPECT_EQ(terminal.cursor(), std::make_pair(4, 12));

    renderer.set_window(DisplaySize{0, 0});
    EmulatedTerminal same_size(4, 12, set);
    same_size.feed(renderer.frame(screen));
    EXPECT_TRUE(shows_all(same_size, screen, set));
  }
}

// Every scroll region that a frame sets is the whole window again before the frame ends.
::testing::AssertionResult regions_reset(const std::string& frame) {
  bool region_set = false;
  for (std::size_t at = frame.find("\x1b["); at != std::string::npos;
       at = frame.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < frame.size() &&
           (std::isdigit(static_cast<unsigned char>(frame[end])) || frame[end] == ';')) {
      ++end;
    }
    if (end < frame.size() && frame[end] == 'r') region_set = end > at + 2;
  }
  if (region_set) return ::testing::AssertionFailure() << "a scroll region left set";
  return ::testing::AssertionSuccess();
}

// One of a table's rows, at random.
template <typename Row, std::size_t kRows>
const Row& pick(std::mt19937& random, const Row (&table)[kRows]) {
  return table[random() % kRows];
}

// Changes a 6 x 12 screen before a frame, at random.
using RandomChange = std::function<void(CellScreen& screen, std::mt19937& random, int round)>;

// 300 frames of a 6 x 12 screen that `change` alters at random, in every character set, in
// each window and with each kind of erasing: after every frame the terminal shows exactly the
// model (its part in the window), cursor and its visibility included, every character went out
// in a G0 set that shows it, no scroll region is left set, nothing was erased in colour without
// bce, and nothing in place without ech. Gives, per character set and window, the frames that let
// the terminal scroll (held a line feed); `at_end` looks at the terminal after the last frame.
void expect_random_frames_in_step(
    std::uint32_t seed, const std::vector<DisplaySize>& windows, const RandomChange& change,
    const std::function<void(EmulatedTerminal&, DisplaySize, int scrolling_frames)>& at_end = {}) {
  for (CharacterSet set : kAllSets) {
    for (const DisplaySize& window : windows) {
      for (const Erasing erasing : {Erasing{}, Erasing{true, true}, Erasing{false, true}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(set)) + " in " + std::to_string(window.rows) +
                     "x" + std::to_string(window.columns) + (erasing.in_background ? ", bce" : "") +
                     (erasing.characters ? ", ech" : ""));
        std::mt19937 random(seed);
        CellScreen screen(6, 12);
        Renderer renderer{glyphs_for(set), {}, erasing};
        renderer.set_window(window);
        EmulatedTerminal terminal(window.rows, window.columns, set);
        G0Watch watch;
        EraseWatch erases;
        int scrolling_frames = 0;
        for (int round = 0; round < 300; ++round) {
          change(screen, random, round);
          const std::string frame = renderer.frame(screen);
          if (frame.find('\n') != std::string::npos) ++scrolling_frames;
          ASSERT_TRUE(regions_reset(frame)) << "round " << round << ": " << visible(frame);
          if (glyphs_for(set).knows_g0_sets()) {
            ASSERT_EQ(watch.feed(frame), std::vector<std::string>{})
                << "round " << round << ": " << visible(frame);
          }
          const std::vector<std::string> coloured_erases = erases.feed(frame);
          if (!erasing.in_background) {
            ASSERT_EQ(coloured_erases, std::vector<std::string>{})
                << "round " << round << ": " << visible(frame);
          }
          if (!erasing.characters) {
            ASSERT_EQ(erases.erased_in_place(), 0) << "round " << round << ": " << visible(frame);
          }
          terminal.feed(frame);
          ASSERT_TRUE(shows_all(terminal, in_window(screen, window), set))
              << "round " << round << ": " << visible(frame);
          ASSERT_EQ(terminal.cursor(),
                    std::make_pair(std::min(screen.cursor_row, window.rows),
                                   std::min({screen.cursor_column, 12, window.columns})))
              << "round " << round;
          ASSERT_EQ(terminal.cursor_visible, screen.cursor_visible);
        }
        if (at_end) at_end(terminal, window, scrolling_frames);
      }
    }
  }
}

// Random screens of the test's glyphs and colours, in every character set and in windows of
// every kind, stay in step.
TEST(Renderer, RandomFramesStayInStep) {
  expect_random_frames_in_step(
      7, {{6, 12}, {4, 9}, {8, 15}}, [](CellScreen& screen, std::mt19937& random, int) {
        const int changes = static_cast<int>(random() % 30);
        const bool whole_rows = random() % 4 == 0;
        for (int i = 0; i < changes; ++i) {
          const std::uint8_t code = pick(random, kAlphabet).code;
          const std::uint8_t attribute = random() % 2 ? 0x07 : pick(random, kPalette).attribute;
          if (whole_rows) {
            const int row = static_cast<int>(random() % 6) + 1;
            const int from = static_cast<int>(random() % 12) + 1;
            for (int column = from; column <= 12; ++column)
              screen.at(row, column) = Cell{' ', attribute};
          } else {
            screen.cells[random() % screen.cells.size()] = Cell{code, attribute};
          }
        }
        if (random() % 20 == 0) {
          for (Cell& cell : screen.cells) cell = Cell{' ', 7};
        }
        screen.cursor_row = static_cast<int>(random() % 6) + 1;
        screen.cursor_column = static_cast<int>(random() % 13) + 1;
        screen.cursor_visible = random() % 2 == 0;
      });
}

// Rows scrolled as the console driver scrolls them (every row, the last one included) and as
// the program's text window scrolls (the rows above the last), in the model's size and in
// windows that clip it or leave room below it: the terminal scrolls them (by line feeds on the
// last row, or in a scroll region, never in one on a PC ANSI terminal), and the bytes are fewer
// than writing the shifted rows again.
TEST(Renderer, ScrolledRowsAreScrolledByTheTerminal) {
  struct Case {
    const char* story;
    CharacterSet set;
    DisplaySize window;
    int top, bottom, count;
    std::string scroll;  // what the frame must hold to scroll
  };
  const std::vector<Case> cases = {
      {"a line end on the last row", CharacterSet::utf8, {6, 12}, 1, 6, 1, "\x1b[6H\n"},
      {"three line ends on the last row", CharacterSet::utf8, {6, 12}, 1, 6, 3, "\n\n\n"},
      {"the text window above the last row",
       CharacterSet::utf8,
       {6, 12},
       1,
       5,
       1,
       "\x1b[1;5r\x1b[5H\n\x1b[r"},
      {"the text window in a taller window",
       CharacterSet::ascii,
       {9, 12},
       1,
       5,
       2,
       "\x1b[1;5r\x1b[5H\n\n\x1b[r"},
      {"the model's rows in a window with blank rows below them",
       CharacterSet::eight_bit,
       {8, 12},
       1,
       6,
       1,
       "\x1b[8H\n"},
      {"every row in a window that clips the model",
       CharacterSet::utf8,
       {4, 12},
       1,
       6,
       1,
       "\x1b[4H\n"},
      {"a PC ANSI terminal, every row", CharacterSet::cp437, {6, 12}, 1, 6, 2, "\x1b[6H\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    CellScreen screen(6, 12);
    for (int row = 1; row <= 6; ++row) {
      const std::uint8_t attribute = row % 2 ? 0x1F : 0x07;
      for (int column = 1; column <= 12; ++column) {
        screen.at(row, column) =
            Cell{static_cast<std::uint8_t>(column == 1 ? 0xBA : 'a' + row + column), attribute};
      }
    }
    Renderer renderer{glyphs_for(c.set)};
    renderer.set_window(c.window);
    EmulatedTerminal terminal(c.window.rows, c.window.columns, c.set);
    const std::string first = renderer.frame(screen);
    terminal.feed(first);
    screen.scroll_up(c.top, c.bottom, Cell{' ', 7});
    for (int i = 1; i < c.count; ++i) screen.scroll_up(c.top, c.bottom, Cell{' ', 7});
    screen.at(c.bottom, 3) = Cell{'z', 0x0E};
    const std::string frame = renderer.frame(screen);
    EXPECT_NE(frame.find(c.scroll), std::string::npos) << visible(frame);
    EXPECT_LT(frame.size(), first.size() / 2) << visible(frame);
    EXPECT_TRUE(regions_reset(frame));
    terminal.feed(frame);
    EXPECT_TRUE(shows_all(terminal, in_window(screen, c.window), c.set)) << visible(frame);
    EXPECT_EQ(terminal.cursor(), std::make_pair(1, 1));
  }
}

// Random frames with rows scrolled up in random bands by random counts, scrolled-in rows blank
// in the terminal's colours or in colour, beside random changes, stay in step, the terminal
// scrolling many of them; and at the end a line feed on the last row scrolls the whole window,
// as the terminal's own region would.
TEST(Renderer, RandomScrollsStayInStep) {
  const auto change = [](CellScreen& screen, std::mt19937& random, int round) {
    const int scrolls = static_cast<int>(random() % 3);
    for (int i = 0; i < scrolls; ++i) {
      const int top = random() % 3 == 0 ? static_cast<int>(random() % 3) + 1 : 1;
      const int bottom = random() % 2 ? 6 : static_cast<int>(random() % 6) + 1;
      const std::uint8_t blank = random() % 3 == 0 ? pick(random, kPalette).attribute : 0x07;
      const int count = static_cast<int>(random() % 3) + 1;
      for (int j = 0; j < count; ++j) screen.scroll_up(top, bottom, Cell{' ', blank});
    }
    const int changes = static_cast<int>(random() % 8);
    for (int i = 0; i < changes; ++i) {
      screen.cells[random() % screen.cells.size()] =
          Cell{pick(random, kAlphabet).code,
               random() % 2 ? std::uint8_t{0x07} : pick(random, kPalette).attribute};
    }
    if (round % 7 == 0) {
      // Distinct text in every row, so that later scrolls have rows to find.
      for (Cell& cell : screen.cells) {
        cell = Cell{pick(random, kAlphabet).code, pick(random, kPalette).attribute};
      }
    }
    screen.cursor_row = static_cast<int>(random() % 6) + 1;
    screen.cursor_column = static_cast<int>(random() % 13) + 1;
  };
  expect_random_frames_in_step(
      11, {{6, 12}, {4, 12}, {9, 12}}, change,
      [](EmulatedTerminal& terminal, DisplaySize window, int scrolling_frames) {
        EXPECT_GT(scrolling_frames, 20);
        const EmulatedCell second_row = terminal.cell(2, 1);
        terminal.feed("\x1b[" + std::to_string(window.rows) + "H\n");
        EXPECT_EQ(terminal.cell(1, 1).glyph, second_row.glyph);
      });
}

}  // namespace
}  // namespace hof
