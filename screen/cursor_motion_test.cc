#include "screen/cursor_motion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hof {
namespace {

// Rewriting gives an "x" per cell in between, or is refused.
CellRewrite rewrite_as_x(bool allowed) {
  return [allowed](int, int from, int to) -> std::optional<std::string> {
    if (!allowed) return std::nullopt;
    return std::string(static_cast<std::size_t>(to - from), 'x');
  };
}

// The cheapest way to a cell, by the bytes a terminal receives (a line feed counts twice, for
// the CR that the terminal line adds).
TEST(CursorMotion, CheapestMove) {
  struct Case {
    const char* story;
    TerminalCursor from;
    int row;
    int column;
    bool rewrite;
    std::string bytes;
  };
  const TerminalCursor unknown{};
  const std::vector<Case> cases = {
      {"unknown: absolute", unknown, 5, 10, true, "\x1b[5;10H"},
      {"home", unknown, 1, 1, true, "\x1b[H"},
      {"first row, a column", unknown, 1, 7, true, "\x1b[;7H"},
      {"a row, first column", unknown, 7, 1, true, "\x1b[7H"},
      {"already there", TerminalCursor::at(5, 10), 5, 10, true, ""},
      {"start of the row", TerminalCursor::at(5, 10), 5, 1, true, "\r"},
      {"start of the next row", TerminalCursor::at(5, 10), 6, 1, true, "\r\n"},
      {"down from column 1", TerminalCursor::at(5, 1), 6, 1, true, "\n"},
      {"two down from column 1: a tie, absolute", TerminalCursor::at(5, 1), 7, 1, true, "\x1b[7H"},
      {"two cells right, rewritten", TerminalCursor::at(5, 10), 5, 12, true, "xx"},
      {"two cells right, not rewritable", TerminalCursor::at(5, 10), 5, 12, false, "\x1b[2C"},
      {"four right: the move ties the rewrite", TerminalCursor::at(5, 10), 5, 14, true, "\x1b[4C"},
      {"far right: the column ties the move", TerminalCursor::at(5, 10), 5, 60, true, "\x1b[60G"},
      {"one left", TerminalCursor::at(5, 10), 5, 9, true, "\b"},
      {"three left", TerminalCursor::at(5, 10), 5, 7, true, "\b\b\b"},
      {"six left", TerminalCursor::at(5, 10), 5, 4, true, "\x1b[4G"},
      {"sixteen left", TerminalCursor::at(5, 20), 5, 4, true, "\x1b[4G"},
      {"from column 30 to 25", TerminalCursor::at(5, 30), 5, 25, true, "\x1b[5D"},
      {"one up", TerminalCursor::at(5, 10), 4, 10, true, "\x1b[A"},
      {"two up: the row ties the move", TerminalCursor::at(5, 10), 3, 10, true, "\x1b[3d"},
      {"two up from row 15", TerminalCursor::at(15, 10), 13, 10, true, "\x1b[2A"},
      {"one down, not at column 1", TerminalCursor::at(10, 30), 11, 30, true, "\x1b[B"},
      {"far down, same column", TerminalCursor::at(5, 10), 20, 10, true, "\x1b[20d"},
      {"next row, column 2", TerminalCursor::at(5, 70), 6, 2, true, "\r\nx"},
      {"next row, column 2, no rewrite: absolute ties", TerminalCursor::at(5, 70), 6, 2, false,
       "\x1b[6;2H"},
      {"row 16, column 2, no rewrite", TerminalCursor::at(15, 70), 16, 2, false, "\r\n\x1b[C"},
      {"elsewhere: absolute", TerminalCursor::at(10, 30), 12, 5, true, "\x1b[12;5H"},
      {"up and right", TerminalCursor::at(10, 30), 9, 32, true, "\x1b[Axx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cheapest_move(c.from, c.row, c.column, rewrite_as_x(c.rewrite)), c.bytes) << c.story;
  }
}

// A line feed reaches the terminal as CR LF where the line adds the CR.
TEST(CursorMotion, WireLength) {
  EXPECT_EQ(wire_length(""), 0u);
  EXPECT_EQ(wire_length("ab"), 2u);
  EXPECT_EQ(wire_length("\r\n"), 3u);
  EXPECT_EQ(wire_length("\n\n\x1b[H"), 7u);
}

}  // namespace
}  // namespace hof
