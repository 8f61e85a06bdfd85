#include "services/console_driver.h"

#include <algorithm>
#include <cstddef>

#include "screen/control_codes.h"

namespace hof {
namespace {

// SUB, like CAN, abandons a sequence.
constexpr std::uint8_t kSubstitute = kCtrlZ;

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

  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::ground:
        ground_byte(target, byte);
        break;
      case State::escape:
      case State::escape_intermediate:
      case State::control:
      case State::control_ignore:
        control_byte(target, byte);
        break;
      case State::string:
        if (byte == kEsc) {
          state_ = State::string_escape;
        } else if (byte == kCancel || byte == kSubstitute ||
                   (byte == kBell && string_ends_on_bell_)) {
          state_ = State::ground;
        } else if (byte == kCarriageReturn || byte == kLineFeed) {
          // A string never runs past the end of its line, so that a bulletin line that opens
          // one and never ends it cannot hide the rest of the file from the operator.
          state_ = State::ground;
          ground_byte(target, byte);
        }
        break;
      case State::string_escape:
        if (byte == '\\') {
          state_ = State::ground;
        } else {
          // An ESC inside a string ends it and begins a new sequence.
          state_ = State::escape;
          control_byte(target, byte);
        }
        break;
    }
  }
}

void ConsoleDriver::ground_byte(CellScreen& screen, std::uint8_t byte) {
  switch (byte) {
    case kEsc:
      state_ = State::escape;
      break;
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
      put_glyph(screen, byte);
      break;
  }
}

// A byte while a sequence is being read (after ESC, or inside ESC [ ...).
void ConsoleDriver::control_byte(CellScreen& screen, std::uint8_t byte) {
  if (byte == kEsc) {
    state_ = State::escape;
    return;
  }
  if (byte == kCancel || byte == kSubstitute) {
    state_ = State::ground;
    return;
  }
  if (byte >= 0x80) {
    // Not part of any sequence: the sequence is dropped and the byte shows as a glyph.
    state_ = State::ground;
    ground_byte(screen, byte);
    return;
  }
  if (byte < 0x20) {
    ground_byte(screen, byte);  // control codes act in the middle of a sequence
    return;
  }
  if (byte == 0x7F) return;

  switch (state_) {
    case State::escape:
      if (byte == '[') {
        start_control();
      } else if (byte == ']') {
        state_ = State::string;
        string_ends_on_bell_ = true;
      } else if (byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
        state_ = State::string;
        string_ends_on_bell_ = false;
      } else if (byte < 0x30) {
        state_ = State::escape_intermediate;
      } else {
        if (byte == '7') {
          saved_row_ = screen.cursor_row;
          saved_column_ = screen.cursor_column;
        } else if (byte == '8') {
          screen.cursor_row = std::clamp(saved_row_, 1, screen.rows);
          screen.cursor_column = std::clamp(saved_column_, 1, screen.columns);
        }
        state_ = State::ground;
      }
      break;
    case State::escape_intermediate:
      if (byte >= 0x30) state_ = State::ground;
      break;
    case State::control_ignore:
      if (byte >= 0x40) state_ = State::ground;
      break;
    case State::control:
      if (++sequence_length_ > kMaxSequenceLength) {
        state_ = State::control_ignore;
        if (byte >= 0x40 && !in_quotes_) state_ = State::ground;
        return;
      }
      if (in_quotes_) {
        if (byte == '"') in_quotes_ = false;
        return;
      }
      if (byte >= '0' && byte <= '9') {
        if (intermediate_) {
          state_ = State::control_ignore;
          return;
        }
        if (parameter_count_ == 0) parameter_count_ = 1;
        int& value = parameters_[static_cast<std::size_t>(parameter_count_ - 1)];
        value = std::min(value * 10 + (byte - '0'), kMaxParameterValue);
      } else if (byte == ';') {
        if (parameter_count_ == 0) parameter_count_ = 1;
        if (parameter_count_ == kMaxParameters) {
          state_ = State::control_ignore;
          return;
        }
        parameters_[static_cast<std::size_t>(parameter_count_)] = 0;
        ++parameter_count_;
      } else if (byte == '"') {
        in_quotes_ = true;  // a key redefinition's text: dropped with its sequence
        private_marker_ = true;
      } else if (byte == ':' || byte == '<' || byte == '=' || byte == '>' || byte == '?') {
        private_marker_ = true;
      } else if (byte < 0x30) {
        intermediate_ = true;
      } else {
        finish_control(screen, byte);
        state_ = State::ground;
      }
      break;
    default:
      break;
  }
}

void ConsoleDriver::start_control() {
  state_ = State::control;
  private_marker_ = false;
  intermediate_ = false;
  in_quotes_ = false;
  sequence_length_ = 0;
  parameter_count_ = 0;
  parameters_.fill(0);
}

int ConsoleDriver::parameter(int index, int fallback) const {
  if (index >= parameter_count_) return fallback;
  const int value = parameters_[static_cast<std::size_t>(index)];
  return value == 0 ? fallback : value;
}

void ConsoleDriver::finish_control(CellScreen& screen, std::uint8_t final_byte) {
  // Private, quoted and intermediate forms (mode changes, key redefinition, cursor shape) and
  // every final byte not named here are dropped.
  if (private_marker_ || intermediate_) return;
  int& row = screen.cursor_row;
  int& column = screen.cursor_column;
  switch (final_byte) {
    case 'm':
      select_graphic_rendition();
      break;
    case 'H':
    case 'f':
      row = std::clamp(parameter(0, 1), 1, screen.rows);
      column = std::clamp(parameter(1, 1), 1, screen.columns);
      break;
    case 'A':
      row = std::max(1, row - parameter(0, 1));
      break;
    case 'B':
      row = std::min(screen.rows, row + parameter(0, 1));
      break;
    case 'C':
      column = std::min(screen.columns, column + parameter(0, 1));
      break;
    case 'D':
      column = std::max(1, column - parameter(0, 1));
      break;
    case 'J': {
      const int mode = parameter(0, 0);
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
      const int mode = parameter(0, 0);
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
      saved_row_ = row;
      saved_column_ = column;
      break;
    case 'u':
      row = std::clamp(saved_row_, 1, screen.rows);
      column = std::clamp(saved_column_, 1, screen.columns);
      break;
    default:
      break;
  }
}

void ConsoleDriver::select_graphic_rendition() {
  const int count = std::max(parameter_count_, 1);
  for (int i = 0; i < count; ++i) {
    const int code = i < parameter_count_ ? parameters_[static_cast<std::size_t>(i)] : 0;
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
  const auto width = static_cast<std::ptrdiff_t>(screen.columns);
  std::copy(screen.cells.begin() + width, screen.cells.begin() + width * screen.rows,
            screen.cells.begin());
  erase(screen, screen.rows, 1, screen.rows, screen.columns);
}

// Blanks the cells from one place to another in reading order, in the current colour.
void ConsoleDriver::erase(CellScreen& screen, int from_row, int from_column, int to_row,
                          int to_column) {
  const auto index = [&](int row, int column) {
    return static_cast<std::ptrdiff_t>(row - 1) * screen.columns + (column - 1);
  };
  const std::ptrdiff_t first = index(from_row, from_column);
  const std::ptrdiff_t last = index(to_row, to_column);
  if (first > last) return;
  std::fill(screen.cells.begin() + first, screen.cells.begin() + last + 1, Cell{' ', attribute_});
}

}  // namespace hof
