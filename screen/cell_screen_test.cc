#include "screen/cell_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hof {
namespace {

constexpr Cell kBlank{'.', 0x1E};

// A 3 x 4 screen whose cells hold the letters a to l in reading order.
CellScreen lettered() {
  CellScreen screen(3, 4);
  for (std::size_t i = 0; i < screen.cells.size(); ++i) {
    screen.cells[i].code = static_cast<std::uint8_t>('a' + i);
  }
  return screen;
}

// The rows joined by "|"; a cell that is kBlank shows as ".", one that only looks like it as "?".
std::string shown(const CellScreen& screen) {
  std::string text;
  for (int row = 1; row <= screen.rows; ++row) {
    if (row > 1) text += '|';
    for (int column = 1; column <= screen.columns; ++column) {
      const Cell& cell = screen.at(row, column);
      text += cell == kBlank ? '.' : cell.code == kBlank.code ? '?' : static_cast<char>(cell.code);
    }
  }
  return text;
}

// Rows follow one another in the cells, each as wide as the screen.
TEST(CellScreen, IndexIsRowMajor) {
  const CellScreen screen = lettered();
  EXPECT_EQ(screen.index(1, 1), 0u);
  EXPECT_EQ(screen.index(1, 4), 3u);
  EXPECT_EQ(screen.index(2, 1), 4u);
  EXPECT_EQ(screen.index(3, 4), 11u);
  EXPECT_EQ(cell_index(80, 25, 80), 1999u);
  EXPECT_EQ(screen.at(2, 3).code, 'g');
}

// A fill runs from one place to the other in reading order, both included.
TEST(CellScreen, Fill) {
  struct Case {
    int from_row, from_column, to_row, to_column;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {1, 1, 3, 4, "....|....|...."}, {2, 2, 2, 2, "abcd|e.gh|ijkl"},
      {1, 3, 2, 2, "ab..|..gh|ijkl"}, {3, 4, 3, 4, "abcd|efgh|ijk."},
      {1, 1, 1, 1, ".bcd|efgh|ijkl"}, {2, 3, 2, 2, "abcd|efgh|ijkl"},
      {3, 1, 1, 4, "abcd|efgh|ijkl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from_row) + "," + std::to_string(c.from_column) + " to " +
                 std::to_string(c.to_row) + "," + std::to_string(c.to_column));
    CellScreen screen = lettered();
    screen.fill(c.from_row, c.from_column, c.to_row, c.to_column, kBlank);
    EXPECT_EQ(shown(screen), c.shown);
  }
  CellScreen screen = lettered();
  screen.fill(kBlank);
  EXPECT_EQ(shown(screen), "....|....|....");
}

// The band's rows move up one, its bottom row becomes blank, the rows outside it stay.
TEST(CellScreen, ScrollUp) {
  struct Case {
    int top_row, bottom_row;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {1, 3, "efgh|ijkl|...."}, {1, 2, "efgh|....|ijkl"}, {2, 3, "abcd|ijkl|...."},
      {2, 2, "abcd|....|ijkl"}, {3, 3, "abcd|efgh|...."}, {3, 2, "abcd|efgh|ijkl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.top_row) + " to " + std::to_string(c.bottom_row));
    CellScreen screen = lettered();
    screen.scroll_up(c.top_row, c.bottom_row, kBlank);
    EXPECT_EQ(shown(screen), c.shown);
  }
}

}  // namespace
}  // namespace hof
