#include "screen/console_driver.h"

#include <algorithm>
#include <cstddef>

#include "screen/control_codes.h"

namespace hof {
namespace {

bool usable(const CellScreen& screen) {
  return screen.rows >= 1 && screen.columns >= 1 &&
         screen.cells.size() >=
             static_cast<std::size_t>(screen.rows) * static_cast<std::size_t>(screen.columns);
}

}  // namespace

void ConsoleDriver::feed(CellScreen& screen, std::string_view bytes) {
  // A screen without cells still lets the parser advance, so that a sequence split across
  // calls keeps its meaning; nothing is drawn.
  CellScreen scratch(1, 1);
  CellScreen& target = usable(screen) ? screen : scratch;
  target.cursor_row = std::clamp(target.cursor_row, 1, target.rows);
  target.cursor_column = std::clamp(target.cursor_column, 1, target.columns);

  for (char c : bytes) apply(target, parser_.step(static_cast<std::uint8_t>(c)));
}

void ConsoleDriver::apply(CellScreen& screen, const ConsoleAction& action) {
  switch (action.kind) {
    case ConsoleActionKind::none:
      break;
    case ConsoleActionKind::print:
      put_glyph(screen, action.byte);
      break;
    case ConsoleActionKind::execute:
      execute(screen, action.byte);
      break;
    case ConsoleActionKind::escape_sequence:
      escape_sequence(screen, *action.sequence);
      break;
    case ConsoleActionKind::control_sequence:
      control_sequence(screen, *action.sequence);
      break;
  }
}

// CR, LF, BS, TAB and BEL act as on the DOS console; every other control code shows as its
// glyph.
void ConsoleDriver::execute(CellScreen& screen, std::uint8_t code) {
  switch (code) {
    case kBell:
      bell_ = true;
      break;
    case kBackspace:
      if (screen.cursor_column > 1) --screen.cursor_column;
      break;
    case kTab:
      // Blanks up to the next tab stop; the wrap at the right edge ends at column 1, a stop.
      do {
        put_glyph(screen, ' ');
      } while ((screen.cursor_column - 1) % kTabWidth != 0);
      break;
    case kLineFeed:
      line_feed(screen);
      break;
    case kCarriageReturn:
      screen.cursor_column = 1;
      break;
    default:
      put_glyph(screen, code);
      break;
  }
}

// ESC 7 and ESC 8 save and restore the cursor; every other escape sequence is dropped.
void ConsoleDriver::escape_sequence(CellScreen& screen, const ConsoleSequence& sequence) {
  if (sequence.intermediate) return;
  if (sequence.final_byte == '7') {
    save_cursor(screen);
  } else if (sequence.final_byte == '8') {
    restore_cursor(screen);
  }
}

void ConsoleDriver::control_sequence(CellScreen& screen, const ConsoleSequence& sequence) {
  // Private, quoted and intermediate forms (mode changes, key redefinition, cursor shape) and
  // every final byte not named here are dropped.
  if (sequence.private_marker || sequence.intermediate) return;
  int& row = screen.cursor_row;
  int& column = screen.cursor_column;
  switch (sequence.final_byte) {
    case 'm':
      select_graphic_rendition(sequence);
      break;
    case 'H':
    case 'f':
      row = std::clamp(sequence.parameter(0, 1), 1, screen.rows);
      column = std::clamp(sequence.parameter(1, 1), 1, screen.columns);
      break;
    case 'A':
      row = std::max(1, row - sequence.parameter(0, 1));
      break;
    case 'B':
      row = std::min(screen.rows, row + sequence.parameter(0, 1));
      break;
    case 'C':
      column = std::min(screen.columns, column + sequence.parameter(0, 1));
      break;
    case 'D':
      column = std::max(1, column - sequence.parameter(0, 1));
      break;
    case 'J': {
      const int mode = sequence.parameter(0, 0);
      if (mode == 2) {
        erase(screen, 1, 1, screen.rows, screen.columns);
        row = 1;
        column = 1;
      } else if (mode == 0) {
        erase(screen, row, column, screen.rows, screen.columns);
      } else if (mode == 1) {
        erase(screen, 1, 1, row, column);
      }
      break;
    }
    case 'K': {
      const int mode = sequence.parameter(0, 0);
      if (mode == 0) {
        erase(screen, row, column, row, screen.columns);
      } else if (mode == 1) {
        erase(screen, row, 1, row, column);
      } else if (mode == 2) {
        erase(screen, row, 1, row, screen.columns);
      }
      break;
    }
    case 's':
      save_cursor(screen);
      break;
    case 'u':
      restore_cursor(screen);
      break;
    default:
      break;
  }
}

void ConsoleDriver::save_cursor(const CellScreen& screen) {
  saved_row_ = screen.cursor_row;
  saved_column_ = screen.cursor_column;
}

void ConsoleDriver::restore_cursor(CellScreen& screen) const {
  screen.cursor_row = std::clamp(saved_row_, 1, screen.rows);
  screen.cursor_column = std::clamp(saved_column_, 1, screen.columns);
}

// Each parameter in turn; none at all counts as one 0.
void ConsoleDriver::select_graphic_rendition(const ConsoleSequence& sequence) {
  const int count = std::max(sequence.parameter_count, 1);
  for (int i = 0; i < count; ++i) {
    const int code =
        i < sequence.parameter_count ? sequence.parameters[static_cast<std::size_t>(i)] : 0;
    if (code == 0) {
      foreground_ = kDefaultAttribute & 0x0F;
      background_ = 0;
      bold_ = blink_ = reverse_ = concealed_ = false;
    } else if (code == 1) {
      bold_ = true;
    } else if (code == 5 || code == 6) {
      blink_ = true;
    } else if (code == 7) {
      reverse_ = true;
    } else if (code == 8) {
      concealed_ = true;
    } else if (code == 22) {
      bold_ = false;
    } else if (code == 25) {
      blink_ = false;
    } else if (code == 27) {
      reverse_ = false;
    } else if (code == 28) {
      concealed_ = false;
    } else if (code >= 30 && code <= 37) {
      foreground_ = dos_colour(code - 30);
    } else if (code == 39) {
      foreground_ = kDefaultAttribute & 0x0F;
    } else if (code >= 40 && code <= 47) {
      background_ = dos_colour(code - 40);
    } else if (code == 49) {
      background_ = 0;
    } else if (code >= 90 && code <= 97) {
      foreground_ = static_cast<std::uint8_t>(dos_colour(code - 90) | 8);
    } else if (code >= 100 && code <= 107) {
      background_ = static_cast<std::uint8_t>(dos_colour(code - 100) | 8);
    }
  }
  update_attribute();
}

// The cell attribute of the colour state: bold brightens the foreground, blink the background
// (bit 7, shown as a bright background as on a display with blinking switched off).
void ConsoleDriver::update_attribute() {
  int foreground = foreground_ | (bold_ ? 8 : 0);
  int background = background_ | (blink_ ? 8 : 0);
  if (reverse_) {
    const int swapped_foreground = (foreground & 8) | (background & 7);
    background = (background & 8) | (foreground & 7);
    foreground = swapped_foreground;
  }
  if (concealed_) foreground = background;
  attribute_ = static_cast<std::uint8_t>((background << 4) | foreground);
}

void ConsoleDriver::put_glyph(CellScreen& screen, std::uint8_t code) {
  screen.at(screen.cursor_row, screen.cursor_column) = Cell{code, attribute_};
  if (++screen.cursor_column > screen.columns) {
    screen.cursor_column = 1;
    line_feed(screen);
  }
}

// Down one row; on the last row the whole display scrolls up, the last row included.
void ConsoleDriver::line_feed(CellScreen& screen) {
  if (screen.cursor_row < screen.rows) {
    ++screen.cursor_row;
    return;
  }
  screen.scroll_up(1, screen.rows, Cell{' ', attribute_});
}

// Blanks the cells from one place to another in reading order, in the current colour.
void ConsoleDriver::erase(CellScreen& screen, int from_row, int from_column, int to_row,
                          int to_column) {
  screen.fill(from_row, from_column, to_row, to_column, Cell{' ', attribute_});
}

}  // namespace hof
