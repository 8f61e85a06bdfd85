#include "screen/cursor_motion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/emulated_terminal.h"
#include "tests/support/visible_bytes.h"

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
      {"first row, a column: both numbers", unknown, 1, 7, true, "\x1b[1;7H"},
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

// A terminal that reads the parameters of a control sequence as a family of emulators does
// (dvtm among them): a ";" adds a parameter of 0 and a digit adds to the last one, starting one
// if there is none, so that an empty first parameter is lost and the second takes its place.
// It knows only the cursor motions, CR, LF, BS and printable characters, which move the cursor
// one cell right.
class LeadingParameterDropper {
 public:
  LeadingParameterDropper(int rows, int columns) : rows_(rows), columns_(columns) {}

  void feed(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      const char c = bytes[at];
      if (c == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
        std::vector<int> parameters;
        for (at += 2; at < bytes.size() && (bytes[at] < 0x40 || bytes[at] > 0x7E); ++at) {
          if (bytes[at] == ';') {
            parameters.push_back(0);
          } else if (bytes[at] >= '0' && bytes[at] <= '9') {
            if (parameters.empty()) parameters.push_back(0);
            parameters.back() = parameters.back() * 10 + (bytes[at] - '0');
          }
        }
        if (at < bytes.size()) dispatch(bytes[at], parameters);
      } else if (c == '\r') {
        column_ = 1;
      } else if (c == '\n') {
        row_ = std::min(row_ + 1, rows_);
      } else if (c == '\b') {
        column_ = std::max(column_ - 1, 1);
      } else if (c >= 0x20 && c < 0x7F) {
        column_ = std::min(column_ + 1, columns_);
      }
    }
  }

  std::pair<int, int> cursor() const { return {row_, column_}; }

 private:
  void dispatch(char final, const std::vector<int>& parameters) {
    const int count = !parameters.empty() && parameters[0] > 0 ? parameters[0] : 1;
    switch (final) {
      case 'H':
        row_ = parameters.empty() ? 1 : parameters[0];
        column_ = parameters.size() < 2 ? 1 : parameters[1];
        break;
      case 'A':
        row_ -= count;
        break;
      case 'B':
        row_ += count;
        break;
      case 'C':
        column_ += count;
        break;
      case 'D':
        column_ -= count;
        break;
      case 'G':
        column_ = count;
        break;
      case 'd':
        row_ = count;
        break;
      default:
        break;
    }
    row_ = std::clamp(row_, 1, rows_);
    column_ = std::clamp(column_, 1, columns_);
  }

  int rows_;
  int columns_;
  int row_ = 1;
  int column_ = 1;
};

// The cursor's place as "ESC [ row ; column H", which both readers take alike.
std::string placed_at(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// The cheapest move to every cell of an 80 x 25 and a 132 x 43 window, from an unknown place, the
// corners, and cells around the target: a terminal that drops an empty first parameter puts the
// cursor where libvterm does, on the target. (The old spelling of a move to row 1, "ESC [ ; 22
// H", shows the difference.)
TEST(CursorMotion, EveryReaderLandsOnTheTarget) {
  {
    LeadingParameterDropper dropper(25, 80);
    EmulatedTerminal terminal(25, 80);
    dropper.feed("\x1b[;22H");
    terminal.feed("\x1b[;22H");
    ASSERT_EQ(terminal.cursor(), std::make_pair(1, 22));
    ASSERT_EQ(dropper.cursor(), std::make_pair(22, 1));
  }
  const std::pair<int, int> windows[] = {{25, 80}, {43, 132}};
  for (const auto& [rows, columns] : windows) {
    SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(columns));
    LeadingParameterDropper dropper(rows, columns);
    EmulatedTerminal terminal(rows, columns);
    int wrong = 0;
    for (int row = 1; row <= rows && wrong < 10; ++row) {
      for (int column = 1; column <= columns && wrong < 10; ++column) {
        std::vector<TerminalCursor> starts = {
            TerminalCursor{}, TerminalCursor::at(1, 1), TerminalCursor::at(1, columns),
            TerminalCursor::at(rows, 1), TerminalCursor::at(rows, columns)};
        for (int rows_away : {-3, -1, 0, 1, 3}) {
          for (int columns_away : {-10, -3, -1, 0, 1, 3, 10}) {
            starts.push_back(TerminalCursor::at(std::clamp(row + rows_away, 1, rows),
                                                std::clamp(column + columns_away, 1, columns)));
          }
        }
        for (const TerminalCursor& from : starts) {
          const bool may_rewrite = (row + column + from.row) % 2 == 0;
          const std::string move = cheapest_move(from, row, column, rewrite_as_x(may_rewrite));
          // An unknown place is any place: here the far corner.
          const std::string start =
              from.known ? placed_at(from.row, from.column) : placed_at(rows, columns);
          dropper.feed(start + move);
          terminal.feed(start + move);
          const std::pair<int, int> target{row, column};
          if (terminal.cursor() != target || dropper.cursor() != target) {
            ++wrong;
            ADD_FAILURE() << "from " << (from.known ? placed_at(from.row, from.column) : "unknown")
                          << " to " << row << ";" << column << " by " << visible(move)
                          << ": libvterm at " << terminal.cursor().first << ";"
                          << terminal.cursor().second << ", the other at " << dropper.cursor().first
                          << ";" << dropper.cursor().second;
          }
        }
      }
    }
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
