#include "services/console_text.h"

#include <algorithm>

namespace hof {
namespace {

// Where the scratch screen's cursor stands before each byte: a glyph goes into this cell and
// moves the cursor one column on; a backspace or a return moves it left, a tab to the next
// stop, a line feed down.
constexpr int kStartRow = 1;
constexpr int kStartColumn = 2;

}  // namespace

std::string ConsoleText::text_of(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    // A cell that no glyph in the driver's present colour leaves as it is.
    const Cell untouched{0, static_cast<std::uint8_t>(~driver_.attribute())};
    std::fill(scratch_.cells.begin(), scratch_.cells.end(), untouched);
    scratch_.cursor_row = kStartRow;
    scratch_.cursor_column = kStartColumn;
    driver_.feed(scratch_, std::string_view(&byte, 1));
    const bool rang = driver_.take_bell();
    const int row = scratch_.cursor_row;
    const int column = scratch_.cursor_column;

    // A control counts only when the driver acted on it: inside a control string it is
    // dropped with the string.
    bool acted_on = false;
    switch (static_cast<std::uint8_t>(byte)) {
      case kBell:
        acted_on = rang;
        break;
      case kBackspace:
        acted_on = row == kStartRow && column == kStartColumn - 1;
        break;
      case kTab:
        acted_on = row == kStartRow && column == kTabWidth + 1;
        break;
      case kLineFeed:
        acted_on = row == kStartRow + 1;
        break;
      case kCarriageReturn:
        acted_on = row == kStartRow && column == 1;
        break;
      default: {
        // A glyph: its cell changed and the cursor moved on by one. An erase changes cells
        // without that move, a cursor motion makes the move without a change.
        const bool put = scratch_.at(kStartRow, kStartColumn) != untouched && row == kStartRow &&
                         column == kStartColumn + 1;
        if (put) text += static_cast<char>(scratch_.at(kStartRow, kStartColumn).code);
        continue;
      }
    }
    if (acted_on) text += byte;
  }
  return text;
}

}  // namespace hof
