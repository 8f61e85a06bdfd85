// The display as a model of character cells: every screen operation of the program acts on
// this model, and the renderer mirrors it onto the real terminal. Each cell holds a code of
// code page 437 and a colour attribute (low nibble foreground, bit 3 bright; high nibble
// background). Rows and columns count from 1.
#pragma once

#include <cstdint>
#include <vector>

namespace hof {

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t attribute = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape {
  terminal_default,  // whatever the terminal shows when asked for no particular shape
  underline,
};

struct CellScreen {
  int rows = 25;
  int columns = 80;
  std::vector<Cell> cells = std::vector<Cell>(25 * 80);  // row-major, rows x columns
  int cursor_row = 1;
  int cursor_column = 1;
  bool cursor_visible = false;
  CursorShape cursor_shape = CursorShape::terminal_default;

  CellScreen() = default;
  CellScreen(int row_count, int column_count)
      : rows(row_count),
        columns(column_count),
        cells(static_cast<std::size_t>(row_count) * static_cast<std::size_t>(column_count)) {}

  Cell& at(int row, int column) {
    return cells[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns) +
                 static_cast<std::size_t>(column - 1)];
  }
  const Cell& at(int row, int column) const {
    return cells[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns) +
                 static_cast<std::size_t>(column - 1)];
  }
};

}  // namespace hof
