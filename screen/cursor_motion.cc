#include "screen/cursor_motion.h"

#include <vector>

#include "screen/control_codes.h"
#include "screen/sequences.h"

namespace hof {
namespace {

// Runs of single-byte moves longer than this never beat a sequence with a count ("ESC [ n B"
// is 4 bytes for n up to 9; a line feed may cost 2).
constexpr int kMaxSingleMoves = 4;

std::string repeated(std::uint8_t byte, int count) {
  return std::string(static_cast<std::size_t>(count), static_cast<char>(byte));
}

// The ways from row `from` to row `to` in the same column; at column 1 line feeds too.
std::vector<std::string> vertical_moves(int from, int to, bool at_column_one) {
  if (from == to) return {""};
  std::vector<std::string> moves = {sequence::cursor_to_row(to)};
  if (to < from) {
    moves.push_back(sequence::cursor_up(from - to));
  } else {
    moves.push_back(sequence::cursor_down(to - from));
    if (at_column_one && to - from <= kMaxSingleMoves) {
      moves.push_back(repeated(kLineFeed, to - from));
    }
  }
  return moves;
}

// The ways from column `from` to column `to` on the target row.
std::vector<std::string> horizontal_moves(int row, int from, int to, const CellRewrite& rewrite) {
  if (from == to) return {""};
  std::vector<std::string> moves = {sequence::cursor_to_column(to)};
  if (to > from) {
    moves.push_back(sequence::cursor_forward(to - from));
    if (rewrite) {
      if (auto cells = rewrite(row, from, to)) moves.push_back(*cells);
    }
  } else {
    moves.push_back(sequence::cursor_back(from - to));
    if (from - to <= kMaxSingleMoves) moves.push_back(repeated(kBackspace, from - to));
  }
  return moves;
}

}  // namespace

std::size_t wire_length(std::string_view bytes) {
  std::size_t length = bytes.size();
  for (char byte : bytes) {
    if (byte == static_cast<char>(kLineFeed)) ++length;
  }
  return length;
}

std::string cheapest_move(const TerminalCursor& from, int row, int column,
                          const CellRewrite& rewrite) {
  std::string best = sequence::cursor_position(row, column);
  const auto consider = [&](const std::string& candidate) {
    if (wire_length(candidate) < wire_length(best)) best = candidate;
  };

  if (!from.known) return best;
  if (from.row == row && from.column == column) return "";

  // Down or up first, then along the target row.
  for (const std::string& down : vertical_moves(from.row, row, from.column == 1)) {
    for (const std::string& along : horizontal_moves(row, from.column, column, rewrite)) {
      consider(down + along);
    }
  }
  // Or back to column 1 first.
  if (from.column != 1) {
    const std::string back(1, static_cast<char>(kCarriageReturn));
    for (const std::string& down : vertical_moves(from.row, row, true)) {
      for (const std::string& along : horizontal_moves(row, 1, column, rewrite)) {
        consider(back + down + along);
      }
    }
  }
  return best;
}

}  // namespace hof
