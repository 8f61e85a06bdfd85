#include "screen/cursor_motion.h"

#include "screen/control_codes.h"
#include "screen/sequences.h"

namespace hof {
namespace {

// Runs of single-byte moves longer than this never beat a sequence with a count ("ESC [ n B"
// is 4 bytes for n up to 9; a line feed may cost 2).
constexpr int kMaxSingleMoves = 4;

// One step of a move, along a row or a column, priced by its length on the wire before its
// bytes are made: only the cheapest move is spelt out.
enum class Step {
  stay,
  to_row,
  up,
  down,
  line_feeds,
  to_column,
  forward,
  back,
  backspaces,
  rewrite
};

struct Motion {
  Step step = Step::stay;
  int count = 0;           // the row, column or count that the step takes
  std::size_t length = 0;  // on the wire
};

int digits(int number) {
  int count = 1;
  for (; number >= 10; number /= 10) ++count;
  return count;
}

// "ESC [ count final", the count left out when it is 1.
Motion counted(Step step, int count) {
  return Motion{step, count, static_cast<std::size_t>(3 + (count != 1 ? digits(count) : 0))};
}

// The ways from row `from` to row `to` in the same column; at column 1 line feeds too. At most
// three.
int vertical_moves(int from, int to, bool at_column_one, Motion (&moves)[3]) {
  if (from == to) {
    moves[0] = Motion{};
    return 1;
  }
  int count = 0;
  moves[count++] = counted(Step::to_row, to);
  if (to < from) {
    moves[count++] = counted(Step::up, from - to);
  } else {
    moves[count++] = counted(Step::down, to - from);
    if (at_column_one && to - from <= kMaxSingleMoves) {
      // Each line feed reaches the terminal as two bytes where its line adds a CR.
      moves[count++] =
          Motion{Step::line_feeds, to - from, static_cast<std::size_t>(2 * (to - from))};
    }
  }
  return count;
}

// The ways from column `from` to column `to` on the target row; `rewritten` holds the rewrite
// of the cells between, when there is one. At most three.
int horizontal_moves(int from, int to, const std::optional<std::string>& rewritten,
                     Motion (&moves)[3]) {
  if (from == to) {
    moves[0] = Motion{};
    return 1;
  }
  int count = 0;
  moves[count++] = counted(Step::to_column, to);
  if (to > from) {
    moves[count++] = counted(Step::forward, to - from);
    if (rewritten) moves[count++] = Motion{Step::rewrite, 0, rewritten->size()};
  } else {
    moves[count++] = counted(Step::back, from - to);
    if (from - to <= kMaxSingleMoves) {
      moves[count++] = Motion{Step::backspaces, from - to, static_cast<std::size_t>(from - to)};
    }
  }
  return count;
}

std::string bytes_of(const Motion& motion, const std::optional<std::string>& rewritten) {
  switch (motion.step) {
    case Step::stay:
      return "";
    case Step::to_row:
      return sequence::cursor_to_row(motion.count);
    case Step::up:
      return sequence::cursor_up(motion.count);
    case Step::down:
      return sequence::cursor_down(motion.count);
    case Step::line_feeds:
      return std::string(static_cast<std::size_t>(motion.count), static_cast<char>(kLineFeed));
    case Step::to_column:
      return sequence::cursor_to_column(motion.count);
    case Step::forward:
      return sequence::cursor_forward(motion.count);
    case Step::back:
      return sequence::cursor_back(motion.count);
    case Step::backspaces:
      return std::string(static_cast<std::size_t>(motion.count), static_cast<char>(kBackspace));
    case Step::rewrite:
      break;
  }
  return rewritten.value_or("");
}

// The length of the absolute placement (sequence::cursor_position).
std::size_t position_length(int row, int column) {
  if (column != 1) return static_cast<std::size_t>(4 + digits(row) + digits(column));
  return static_cast<std::size_t>(3 + (row != 1 ? digits(row) : 0));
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
  if (from.known && from.row == row && from.column == column) return "";
  if (!from.known) return sequence::cursor_position(row, column);

  // The best so far: the absolute placement, replaced only by a move strictly shorter.
  std::size_t best = position_length(row, column);
  bool relative = false;
  bool back_to_start = false;
  Motion best_down;
  Motion best_along;
  const auto rewritten_from = [&](int start) -> std::optional<std::string> {
    if (!rewrite || column <= start) return std::nullopt;
    return rewrite(row, start, column);
  };
  const auto consider = [&](bool carriage_return, const Motion& down, const Motion& along) {
    const std::size_t length = (carriage_return ? 1 : 0) + down.length + along.length;
    if (length >= best) return;
    best = length;
    relative = true;
    back_to_start = carriage_return;
    best_down = down;
    best_along = along;
  };

  Motion downs[3];
  Motion alongs[3];
  // Down or up first, then along the target row.
  const std::optional<std::string> from_here = rewritten_from(from.column);
  const int down_count = vertical_moves(from.row, row, from.column == 1, downs);
  const int along_count = horizontal_moves(from.column, column, from_here, alongs);
  for (int down = 0; down < down_count; ++down) {
    for (int along = 0; along < along_count; ++along) consider(false, downs[down], alongs[along]);
  }
  // Or back to column 1 first.
  std::optional<std::string> from_start;
  if (from.column != 1) {
    from_start = rewritten_from(1);
    const int start_down_count = vertical_moves(from.row, row, true, downs);
    const int start_along_count = horizontal_moves(1, column, from_start, alongs);
    for (int down = 0; down < start_down_count; ++down) {
      for (int along = 0; along < start_along_count; ++along) {
        consider(true, downs[down], alongs[along]);
      }
    }
  }
  if (!relative) return sequence::cursor_position(row, column);
  std::string bytes = back_to_start ? std::string(1, static_cast<char>(kCarriageReturn)) : "";
  bytes += bytes_of(best_down, std::nullopt);
  bytes += bytes_of(best_along, back_to_start ? from_start : from_here);
  return bytes;
}

}  // namespace hof
