/*
 * Fills and scrolls cells as stretches of one row-major vector, so a region runs on in reading
 * order across row ends and is not a rectangle.
 */
#include "screen/cell_screen.h"

#include <algorithm>

namespace hof {

void CellScreen::fill(Cell cell) { std::fill(cells.begin(), cells.end(), cell); }

void CellScreen::fill(int from_row, int from_column, int to_row, int to_column, Cell cell) {
  const std::size_t first = index(from_row, from_column);
  const std::size_t last = index(to_row, to_column);
  if (first > last) return;
  std::fill(cells.begin() + static_cast<std::ptrdiff_t>(first),
            cells.begin() + static_cast<std::ptrdiff_t>(std::min(last + 1, cells.size())), cell);
}

void CellScreen::scroll_up(int top_row, int bottom_row, Cell blank) {
  if (bottom_row < top_row) return;
  const auto row_start = [this](int row) {
    return cells.begin() + static_cast<std::ptrdiff_t>(index(row, 1));
  };
  // Copying forwards suits the overlap, since the target starts one row before the source; with
  // top_row equal to bottom_row the range is empty.
  std::copy(row_start(top_row + 1), row_start(bottom_row + 1), row_start(top_row));
  std::fill(row_start(bottom_row), row_start(bottom_row + 1), blank);
}

}  // namespace hof
