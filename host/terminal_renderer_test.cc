#include "host/terminal_renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace hof {
namespace {

constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A terminal emulator that the frames are fed into, to read back what a real terminal shows.
class Terminal {
 public:
  Terminal(int rows, int columns) : vterm_(vterm_new(rows, columns)) {
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    callbacks_.settermprop = &Terminal::on_property;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vterm_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }

  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  std::pair<int, int> cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return {position.row + 1, position.col + 1};
  }

  bool cursor_visible = true;
  int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursor_blink = true;

 private:
  static int on_property(VTermProp property, VTermValue* value, void* user) {
    auto* self = static_cast<Terminal*>(user);
    if (property == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean != 0;
    if (property == VTERM_PROP_CURSORSHAPE) self->cursor_shape = value->number;
    if (property == VTERM_PROP_CURSORBLINK) self->cursor_blink = value->boolean != 0;
    return 1;
  }

  VTerm* vterm_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
};

char32_t decode_utf8(const std::string& text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (byte(0) < 0x80) return byte(0);
  if (byte(0) < 0xE0) return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
  return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
}

// Whether the terminal shows the cell as the model holds it: its glyph and its colours.
::testing::AssertionResult shows(const Terminal& terminal, const CellScreen& screen, int row,
                                 int column) {
  const Cell& cell = screen.at(row, column);
  const VTermScreenCell shown = terminal.cell(row, column);
  const char32_t glyph = decode_utf8(glyph_utf8(cell.code));
  const char32_t shown_glyph = shown.chars[0] == 0 ? U' ' : shown.chars[0];
  if (shown_glyph != glyph) {
    return ::testing::AssertionFailure()
           << "code " << int{cell.code} << " at " << row << "," << column << " shows U+" << std::hex
           << static_cast<std::uint32_t>(shown_glyph);
  }
  if (cell.attribute == 7) {
    if (!VTERM_COLOR_IS_DEFAULT_FG(&shown.fg) || !VTERM_COLOR_IS_DEFAULT_BG(&shown.bg)) {
      return ::testing::AssertionFailure()
             << "attribute 7 not in default colours at " << row << "," << column;
    }
    return ::testing::AssertionSuccess();
  }
  const int foreground = kAnsiOfDos[cell.attribute & 7] + ((cell.attribute & 0x08) ? 8 : 0);
  const int background = kAnsiOfDos[(cell.attribute >> 4) & 7] + ((cell.attribute & 0x80) ? 8 : 0);
  if (!VTERM_COLOR_IS_INDEXED(&shown.fg) || !VTERM_COLOR_IS_INDEXED(&shown.bg) ||
      shown.fg.indexed.idx != foreground || shown.bg.indexed.idx != background) {
    return ::testing::AssertionFailure() << "attribute " << int{cell.attribute} << " at " << row
                                         << "," << column << " shows other colours";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult shows_all(const Terminal& terminal, const CellScreen& screen) {
  for (int row = 1; row <= screen.rows; ++row) {
    for (int column = 1; column <= screen.columns; ++column) {
      auto result = shows(terminal, screen, row, column);
      if (!result) return result;
    }
  }
  return ::testing::AssertionSuccess();
}

// Every ESC in a frame begins one of the renderer's own sequences: CSI with digits, ";", "?"
// or a blank, ending in H, J, m, h, l or q. No other control byte appears at all.
::testing::AssertionResult only_own_sequences(const std::string& frame) {
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const auto byte = static_cast<unsigned char>(frame[i]);
    if (byte != 27) {
      if (byte < 32 || byte == 127) {
        return ::testing::AssertionFailure() << "control byte " << int{byte} << " at " << i;
      }
      continue;
    }
    if (i + 1 >= frame.size() || frame[i + 1] != '[') {
      return ::testing::AssertionFailure() << "ESC without [ at " << i;
    }
    std::size_t j = i + 2;
    while (j < frame.size() && (std::isdigit(static_cast<unsigned char>(frame[j])) ||
                                frame[j] == ';' || frame[j] == '?' || frame[j] == ' ')) {
      ++j;
    }
    if (j >= frame.size() || std::string("HJmhlq").find(frame[j]) == std::string::npos) {
      return ::testing::AssertionFailure() << "foreign sequence at " << i;
    }
    i = j;
  }
  return ::testing::AssertionSuccess();
}

CellScreen every_code_screen() {
  CellScreen screen(8, 40);
  for (int code = 0; code < 256; ++code) {
    screen.cells[static_cast<std::size_t>(code)] =
        Cell{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code)};
  }
  return screen;
}

// The glyphs of code page 437, the control codes' included, reach the terminal as UTF-8.
TEST(TerminalRenderer, GlyphsAsUtf8) {
  struct Case {
    std::uint8_t code;
    char32_t glyph;
  };
  const std::vector<Case> cases = {
      {0, U' '},         {1, U'\u263A'},    {3, U'\u2665'},    {7, U'\u2022'},    {10, U'\u25D9'},
      {13, U'\u266A'},   {27, U'\u2190'},   {31, U'\u25BC'},   {'A', U'A'},       {127, U'\u2302'},
      {0x80, U'\u00C7'}, {0x9B, U'\u00A2'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'},
      {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  CellScreen screen(2, 40);
  for (std::size_t i = 0; i < cases.size(); ++i) screen.cells[i].code = cases[i].code;
  TerminalRenderer renderer(true);
  Terminal terminal(2, 40);
  terminal.feed(renderer.frame(screen));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(int{cases[i].code});
    const char32_t shown = terminal.cell(1, static_cast<int>(i) + 1).chars[0];
    EXPECT_EQ(shown == 0 ? U' ' : shown, cases[i].glyph);
  }
}

// Every code in every attribute shows as its glyph in its colours, and the frame holds no
// control byte and no sequence but the renderer's own.
TEST(TerminalRenderer, HostileCellsBecomeGlyphs) {
  const CellScreen screen = every_code_screen();
  TerminalRenderer renderer(true);
  const std::string frame = renderer.frame(screen);
  EXPECT_TRUE(only_own_sequences(frame));
  Terminal terminal(8, 40);
  terminal.feed(frame);
  EXPECT_TRUE(shows_all(terminal, screen));
}

// Attribute 7 is the terminal's own colours; others map DOS colour order onto ANSI colours.
TEST(TerminalRenderer, Colours) {
  struct Case {
    std::uint8_t attribute;
    std::string sequence;
  };
  const std::vector<Case> cases = {
      {0x07, "\x1b[0m"},        {0x01, "\x1b[0;34;40m"}, {0x04, "\x1b[0;31;40m"},
      {0x0E, "\x1b[0;93;40m"},  {0x1F, "\x1b[0;97;44m"}, {0x70, "\x1b[0;30;47m"},
      {0x8C, "\x1b[0;91;100m"}, {0x36, "\x1b[0;33;46m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.attribute});
    CellScreen screen(1, 3);
    screen.at(1, 2) = Cell{'x', c.attribute};
    screen.at(1, 3) = Cell{'y', 7};
    TerminalRenderer renderer(true);
    const std::string frame = renderer.frame(screen);
    if (c.attribute != 7) {
      EXPECT_NE(frame.find(c.sequence + "x\x1b[0my"), std::string::npos);
    }
    Terminal terminal(1, 3);
    terminal.feed(frame);
    EXPECT_TRUE(shows_all(terminal, screen));
  }
}

// The cursor ends at its place, shown or hidden, in its shape (DECSCUSR).
TEST(TerminalRenderer, Cursor) {
  CellScreen screen(5, 10);
  screen.cursor_row = 4;
  screen.cursor_column = 7;
  screen.cursor_visible = false;
  TerminalRenderer renderer(true);
  Terminal terminal(5, 10);
  terminal.feed(renderer.frame(screen));
  EXPECT_EQ(terminal.cursor(), std::make_pair(4, 7));
  EXPECT_FALSE(terminal.cursor_visible);

  screen.cursor_visible = true;
  screen.cursor_shape = CursorShape::underline;
  screen.cursor_row = 5;
  screen.cursor_column = 10;
  terminal.feed(renderer.frame(screen));
  EXPECT_EQ(terminal.cursor(), std::make_pair(5, 10));
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.cursor_shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);

  // Drawing hides the cursor and shows it again at the end.
  screen.at(1, 1).code = 'Z';
  const std::string frame = renderer.frame(screen);
  EXPECT_EQ(frame.rfind("\x1b[?25l", 0), 0u);
  EXPECT_NE(frame.find("\x1b[?25h"), std::string::npos);
  terminal.feed(frame);
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.cursor(), std::make_pair(5, 10));

  screen.cursor_shape = CursorShape::terminal_default;
  const std::string back = renderer.frame(screen);
  EXPECT_NE(back.find("\x1b[0 q"), std::string::npos);

  // A pending wrap behind the last column shows in the last column.
  screen.cursor_row = 2;
  screen.cursor_column = 11;
  terminal.feed(renderer.frame(screen));
  EXPECT_EQ(terminal.cursor(), std::make_pair(2, 10));
}

// An unchanged frame sends nothing; one changed cell sends that cell and the cursor alone.
TEST(TerminalRenderer, SendsOnlyChanges) {
  CellScreen screen = every_code_screen();
  screen.cursor_row = 8;
  screen.cursor_column = 1;
  TerminalRenderer renderer(true);
  Terminal terminal(8, 40);
  terminal.feed(renderer.frame(screen));
  EXPECT_EQ(renderer.frame(screen), "");

  screen.at(6, 20) = Cell{'Q', 0x1E};
  const std::string frame = renderer.frame(screen);
  EXPECT_EQ(frame, "\x1b[6;20H\x1b[0;93;44mQ\x1b[0m\x1b[8;1H");
  terminal.feed(frame);
  EXPECT_TRUE(shows_all(terminal, screen));

  // A run of changed cells in one colour needs one move and one colour change.
  for (int column = 1; column <= 10; ++column) screen.at(7, column) = Cell{'-', 0x0C};
  const std::string run = renderer.frame(screen);
  EXPECT_EQ(run, "\x1b[7;1H\x1b[0;91;40m----------\x1b[0m\x1b[8;1H");
}

// After forgetting, or when the size changes, the next frame redraws the whole screen.
TEST(TerminalRenderer, FullRedrawWhenNotKnown) {
  CellScreen screen(3, 5);
  screen.at(2, 2).code = 'a';
  TerminalRenderer renderer(true);
  renderer.frame(screen);
  renderer.forget();
  Terminal terminal(3, 5);
  terminal.feed("garbage\r\nmore garbage");
  terminal.feed(renderer.frame(screen));
  EXPECT_TRUE(shows_all(terminal, screen));

  CellScreen larger(4, 6);
  larger.at(4, 6).code = 'b';
  Terminal larger_terminal(4, 6);
  larger_terminal.feed("junk junk junk");
  larger_terminal.feed(renderer.frame(larger));
  EXPECT_TRUE(shows_all(larger_terminal, larger));
}

// On a terminal that is not UTF-8, codes outside plain ASCII show as "?" and no byte above 127
// is sent.
TEST(TerminalRenderer, NonUtf8Terminal) {
  const CellScreen screen = every_code_screen();
  TerminalRenderer renderer(false);
  const std::string frame = renderer.frame(screen);
  EXPECT_TRUE(only_own_sequences(frame));
  for (char c : frame) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  Terminal terminal(8, 40);
  terminal.feed(frame);
  for (int code = 0; code < 256; ++code) {
    const char32_t shown = terminal.cell(code / 40 + 1, code % 40 + 1).chars[0];
    const char32_t expected = code == 0 ? U' ' : (code >= 32 && code < 127) ? char32_t(code) : U'?';
    EXPECT_EQ(shown == 0 ? U' ' : shown, expected) << code;
  }
}

// A sequence of random screens: after every frame the terminal shows exactly the model.
TEST(TerminalRenderer, RandomFramesStayInStep) {
  std::mt19937 random(7);
  CellScreen screen(6, 12);
  TerminalRenderer renderer(true);
  Terminal terminal(6, 12);
  for (int round = 0; round < 200; ++round) {
    const int changes = static_cast<int>(random() % 20);
    for (int i = 0; i < changes; ++i) {
      screen.cells[random() % screen.cells.size()] =
          Cell{static_cast<std::uint8_t>(random()),
               static_cast<std::uint8_t>(random() % 3 == 0 ? 7 : random())};
    }
    screen.cursor_row = static_cast<int>(random() % 6) + 1;
    screen.cursor_column = static_cast<int>(random() % 12) + 1;
    screen.cursor_visible = random() % 2 == 0;
    const std::string frame = renderer.frame(screen);
    ASSERT_TRUE(only_own_sequences(frame));
    terminal.feed(frame);
    ASSERT_TRUE(shows_all(terminal, screen)) << "round " << round;
    ASSERT_EQ(terminal.cursor(), std::make_pair(screen.cursor_row, screen.cursor_column));
    ASSERT_EQ(terminal.cursor_visible, screen.cursor_visible);
  }
}

}  // namespace
}  // namespace hof
