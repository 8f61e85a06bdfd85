// Cursor motion at the least cost: the shortest bytes that take the terminal's cursor from where
// it is known to stand to a cell, as ncurses chooses them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace hof {

// Where the terminal's cursor stands, as far as the renderer knows.
struct TerminalCursor {
  // Not known after a glyph went into the last column: some terminals hold a pending wrap
  // there, others have wrapped to the next row at once, and the window's width may have
  // changed without the renderer knowing yet.
  bool known = false;
  int row = 0;
  int column = 0;

  static TerminalCursor at(int row, int column) { return {true, row, column}; }
  friend bool operator==(const TerminalCursor&, const TerminalCursor&) = default;
};

// The length of bytes as they reach the terminal: a terminal line whose output processing adds
// a CR to every LF (ONLCR, the usual setting, which the run leaves as it is) sends two bytes for
// each LF. Costs are compared in this length.
std::size_t wire_length(std::string_view bytes);

// The bytes that write the cells of `row` from `from_column` up to, not including, `to_column`
// again as the terminal shows them, with its present colours and set; nullopt when that would
// change what it shows.
using CellRewrite =
    std::function<std::optional<std::string>(int row, int from_column, int to_column)>;

// The shortest bytes that take the cursor to (row, column): an absolute placement (CUP), or a
// carriage return, line feeds (only from column 1, where a terminal that adds a CR to each
// line feed lands in the same place), relative moves (CUU, CUD, CUF, CUB), a move to a column
// or a row (CHA, VPA), backspaces, and rewriting the cells in between, in the cheapest
// combination; from an unknown place, the absolute placement. Never moves through a row below
// the target, so it never scrolls.
std::string cheapest_move(const TerminalCursor& from, int row, int column,
                          const CellRewrite& rewrite);

}  // namespace hof
