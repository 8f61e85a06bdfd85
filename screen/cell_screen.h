// The display as a model of character cells: every screen operation of the program acts on
// this model, and the renderer mirrors it onto the real terminal. Each cell holds a code of
// code page 437 and a colour attribute (low nibble foreground, bit 3 bright; high nibble
// background). Rows and columns count from 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hof {

// Light grey on black: a blank cell's attribute, which the terminal's own colours stand for.
inline constexpr std::uint8_t kDefaultAttribute = 7;

// A display (and so the model) has at most this many rows and this many columns.
inline constexpr int kMaxDisplayExtent = 255;

// The usual text mode's size, also the size of a display that cannot tell its own.
struct DisplaySize {
  int rows = 25;
  int columns = 80;
  friend bool operator==(const DisplaySize&, const DisplaySize&) = default;
};

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t attribute = kDefaultAttribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The place of a cell in a row-major grid `columns` wide (the cell model's, or a frame's of the
// same shape): row 1, column 1 is place 0.
constexpr std::size_t cell_index(int columns, int row, int column) {
  return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns) +
         static_cast<std::size_t>(column - 1);
}

enum class CursorShape {
  terminal_default,  // whatever the terminal shows when asked for no particular shape
  underline,
};

struct CellScreen {
  int rows;
  int columns;
  std::vector<Cell> cells;  // row-major, rows x columns
  // The cursor: the one place that the program keeps it. Right after a character went into the
  // last column it stands at columns + 1 (a pending wrap), where a terminal shows it in the last
  // column.
  int cursor_row = 1;
  int cursor_column = 1;
  bool cursor_visible = false;
  CursorShape cursor_shape = CursorShape::terminal_default;

  CellScreen() : CellScreen(DisplaySize{}.rows, DisplaySize{}.columns) {}
  CellScreen(int row_count, int column_count)
      : rows(row_count),
        columns(column_count),
        cells(static_cast<std::size_t>(row_count) * static_cast<std::size_t>(column_count)) {}

  std::size_t index(int row, int column) const { return cell_index(columns, row, column); }
  Cell& at(int row, int column) { return cells[index(row, column)]; }
  const Cell& at(int row, int column) const { return cells[index(row, column)]; }

  // Every cell becomes `cell`.
  void fill(Cell cell);
  // The cells from one place to another in reading order, both included, become `cell`;
  // nothing changes when the first place lies after the last.
  void fill(int from_row, int from_column, int to_row, int to_column, Cell cell);
  // Rows top_row + 1 .. bottom_row move up one row, and row bottom_row becomes `blank`; the
  // rows outside that band stay. Nothing changes when bottom_row lies above top_row.
  void scroll_up(int top_row, int bottom_row, Cell blank);
};

// The eight colours are numbered in one order by the DOS attribute (1 blue, 4 red) and in
// another by ANSI's SGR 30..37 (1 red, 4 blue). This table turns one order into the other, in
// both directions: it is its own inverse.
inline constexpr std::array<std::uint8_t, 8> kOtherColourOrder = {0, 4, 2, 6, 1, 5, 3, 7};

// The ANSI number of a DOS colour (0..7), and the DOS number of an ANSI colour.
constexpr std::uint8_t ansi_colour(int dos_colour) { return kOtherColourOrder[dos_colour & 7]; }
constexpr std::uint8_t dos_colour(int ansi_colour) { return kOtherColourOrder[ansi_colour & 7]; }

}  // namespace hof
