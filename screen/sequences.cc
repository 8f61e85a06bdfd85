#include "screen/sequences.h"

#include "screen/control_codes.h"

namespace hof::sequence {
namespace {

// CSI, the count unless it is 1, and the final byte.
std::string with_count(int count, char final) {
  std::string bytes(kCsi);
  // Only 1 is dropped; a 0 is still written out as a digit.
  if (count != 1) bytes += std::to_string(count);
  bytes += final;
  return bytes;
}

}  // namespace

std::string cursor_position(int row, int column) {
  std::string bytes(kCsi);
  if (column != 1) {
    bytes += std::to_string(row);
    bytes += ';';
    bytes += std::to_string(column);
  } else if (row != 1) {
    bytes += std::to_string(row);
  }
  bytes += 'H';
  return bytes;
}

std::string cursor_up(int rows) { return with_count(rows, 'A'); }
std::string cursor_down(int rows) { return with_count(rows, 'B'); }
std::string cursor_forward(int columns) { return with_count(columns, 'C'); }
std::string cursor_back(int columns) { return with_count(columns, 'D'); }
std::string cursor_to_column(int column) { return with_count(column, 'G'); }
std::string cursor_to_row(int row) { return with_count(row, 'd'); }
std::string erase_characters(int count) { return with_count(count, 'X'); }

std::string scroll_region(int top, int bottom) {
  return std::string(kCsi) + std::to_string(top) + ';' + std::to_string(bottom) + 'r';
}

std::string handback(bool knows_g0_sets, bool knows_scroll_regions,
                     std::string_view own_cursor_shape) {
  std::string bytes(kDefaultColours);
  if (knows_g0_sets) {
    bytes += kAsciiSet;
    bytes += kShiftIn;
  }
  // Setting the region moves the cursor; the one saved here is the last screen's, in the colours
  // and set just put in force.
  if (knows_scroll_regions) {
    bytes += kSaveCursor;
    bytes += kWholeWindowRegion;
    bytes += kRestoreCursor;
  }
  bytes += kAutoWrapOn;
  bytes += own_cursor_shape;
  bytes += kShowCursor;
  return bytes;
}

}  // namespace hof::sequence
