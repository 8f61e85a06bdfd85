// The console's screen text: clearing the screen, placing the cursor, writing the program's
// screen texts into the cells (or as bytes when standard output is redirected), standard output
// through the console driver, and the frames drawn from the screen when it is at rest.
//
// Screen texts are not interpreted as control sequences: an ESC shows as its glyph. The cursor
// has a pending wrap (column columns + 1) after a character went into the last column, line
// ends scroll only the text window, and the last row is never scrolled by them.
//
// Limits of the cursor codes, which the program's own texts never hold: 28 (right) stops at
// the last column, 29 (left) at column 1, 30 (up) at the window's top row, and 31 (down) at the
// window's bottom row, without scrolling. A tab stops at the right edge.
#include "services/console_screen.h"

#include <cstddef>
#include <string>

#include "host/standard_streams.h"
#include "host/system_state.h"
#include "screen/control_codes.h"

namespace hof {
namespace {

constexpr std::size_t kLongText = 256;  // a text this long always starts on a new row
// The codes that move the cursor one cell: right, left, up and down.
constexpr std::uint8_t kCursorRight = 28;
constexpr std::uint8_t kCursorLeft = 29;
constexpr std::uint8_t kCursorUp = 30;
constexpr std::uint8_t kCursorDown = 31;
constexpr std::uint8_t kWindowHome = 11;  // the window's top row, column 1
constexpr std::uint8_t kFormFeed = 12;    // clears the screen
// The count of a redirected row stops here; it only needs to exceed any row's width.
constexpr int kMaxRedirectedColumn = 1 << 20;

}  // namespace

ConsoleScreen::ConsoleScreen(Display& display, StandardStreams& streams, SystemState& system)
    : display_(display), streams_(streams), system_(system) {}

void ConsoleScreen::note_redirection() {
  console_.output_redirected = !streams_.output_is_console();
  console_.input_redirected = !streams_.input_is_console();
  console_.redirected_to_terminal = console_.output_redirected && streams_.output_is_terminal();
}

void ConsoleScreen::set_mode(DisplaySize size) {
  console_.window_top = 1;
  console_.window_bottom = size.rows - 1;
  console_.text_attribute = kDefaultAttribute;
  console_.screen = CellScreen(size.rows, size.columns);
  console_.screen.fill(Cell{' ', console_.text_attribute});
  display_.invalidate();
}

// Shown at once: what follows a clear (the reading of the bulletin) may take a while.
void ConsoleScreen::clear_screen() {
  blank_screen();
  present();
}

void ConsoleScreen::place_cursor(int row, int column, Place place) {
  const bool row_valid =
      (row >= console_.window_top && row <= console_.window_bottom) || row == console_.rows();
  if (!row_valid) raise_fault(kIllegalFunctionCall, place);
  if (column < 1 || column > console_.columns()) raise_fault(kIllegalFunctionCall, place);
  move_cursor(row, column);
}

void ConsoleScreen::show_line(std::string_view text) {
  if (console_.output_redirected) {
    write_redirected_text(text);
    write_redirected(kLineEnd);
    console_.redirected_column = 1;
    return;
  }
  write_screen_text(text);
  line_end();
}

void ConsoleScreen::show_text(std::string_view text) {
  if (console_.output_redirected) {
    write_redirected_text(text);
    return;
  }
  write_screen_text(text);
}

void ConsoleScreen::line_end() {
  const int row = console_.cursor_row();
  if (console_.window_bottom < console_.window_top) {
    move_cursor(row, 1);  // no window to scroll
  } else if (row >= console_.window_bottom) {
    scroll_window();
    move_cursor(console_.window_bottom, 1);
  } else {
    move_cursor(row + 1, 1);
  }
}

void ConsoleScreen::put_character(std::uint8_t code) {
  leave_pending_wrap();
  const int row = console_.cursor_row();
  const int column = console_.cursor_column();
  console_.screen.at(row, column) = Cell{code, console_.text_attribute};
  move_cursor(row, column + 1);
}

void ConsoleScreen::write_screen_text(std::string_view text) {
  const long cells_left = static_cast<long>(console_.columns()) - console_.cursor_column() + 1;
  if (console_.cursor_column() != 1 &&
      (text.size() >= kLongText || static_cast<long>(text.size()) > cells_left)) {
    line_end();
  }
  for (char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    const int row = console_.cursor_row();
    const int column = console_.cursor_column();
    switch (code) {
      case kBell:
        ring_bell();
        break;
      case kTab:
        do {
          put_character(' ');
        } while ((console_.cursor_column() - 1) % kTabWidth != 0 &&
                 console_.cursor_column() <= console_.columns());
        break;
      case kLineFeed:
      case kCarriageReturn:
        line_end();
        break;
      case kWindowHome:
        move_cursor(console_.window_top, 1);
        break;
      case kFormFeed:
        blank_screen();
        break;
      case kCursorRight:
        if (column < console_.columns()) move_cursor(row, column + 1);
        break;
      case kCursorLeft:
        if (column > 1) move_cursor(row, column - 1);
        break;
      case kCursorUp:
        if (row > console_.window_top) move_cursor(row - 1, column);
        break;
      case kCursorDown:
        if (row < console_.window_bottom) move_cursor(row + 1, column);
        break;
      default:
        put_character(code);
        break;
    }
  }
}

// The redirected form: the bytes unchanged, but CR LF for every 13 or 10 (onto a terminal, as
// the console's text); the fit rule counts the characters written since the last line end in
// place of the cursor's column.
void ConsoleScreen::write_redirected_text(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + 2);
  int& column = console_.redirected_column;
  const long cells_left = static_cast<long>(console_.columns()) - column + 1;
  if (column != 1 && (text.size() >= kLongText || static_cast<long>(text.size()) > cells_left)) {
    bytes += kLineEnd;
    column = 1;
  }
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      bytes += kLineEnd;
      column = 1;
    } else {
      bytes += c;
      if (column < kMaxRedirectedColumn) ++column;
    }
  }
  write_redirected(bytes);
}

void ConsoleScreen::leave_pending_wrap() {
  if (console_.cursor_column() > console_.columns()) line_end();
}

void ConsoleScreen::write_standard_output(std::string_view bytes) {
  if (console_.output_redirected) {
    write_redirected(bytes);
    return;
  }
  leave_pending_wrap();
  driver_.feed(console_.screen, bytes);
}

void ConsoleScreen::show_cursor(CursorShape shape) {
  console_.screen.cursor_shape = shape;
  console_.screen.cursor_visible = true;
}

void ConsoleScreen::hide_cursor() { console_.screen.cursor_visible = false; }

void ConsoleScreen::present() {
  const bool rang = driver_.take_bell();
  system_.settle_continue();
  if (!system_.may_draw()) {
    display_.invalidate();
    return;
  }
  display_.present(console_.screen);
  if (rang) display_.bell();
}

void ConsoleScreen::ring_bell() {
  system_.settle_continue();
  if (system_.may_draw()) display_.bell();
}

// A redirected standard output that is a terminal gets the console's text, never raw bytes.
void ConsoleScreen::write_redirected(std::string_view bytes) {
  if (console_.redirected_to_terminal) {
    streams_.write_output_text(redirected_text_.text_of(bytes));
  } else {
    streams_.write_output(bytes);
  }
}

// The cursor of the screen texts; these services always hide it.
void ConsoleScreen::move_cursor(int row, int column) {
  console_.screen.cursor_row = row;
  console_.screen.cursor_column = column;
  console_.screen.cursor_visible = false;
}

// Rows window_top + 1 .. window_bottom move up one row; the bottom row becomes blank.
void ConsoleScreen::scroll_window() {
  console_.screen.scroll_up(console_.window_top, console_.window_bottom,
                            Cell{' ', console_.text_attribute});
}

// The window's rows and then the last row blanked, so the whole display; the cursor home.
void ConsoleScreen::blank_screen() {
  console_.screen.fill(Cell{' ', console_.text_attribute});
  move_cursor(console_.window_top, 1);
}

}  // namespace hof
