#include "screen/frame_painter.h"

#include <utility>

#include "screen/control_codes.h"
#include "screen/row_scroll.h"
#include "screen/sequences.h"

namespace hof {
namespace {

// A fresh state for a branch of the plan: the terminal's state without the bytes so far.
PaintState branch_of(const PaintState& state) {
  return PaintState{state.cursor, state.pen, state.g0, {}};
}

// Takes the branch's state and appends its bytes.
void take_branch(PaintState& state, PaintState&& branch) {
  state.cursor = branch.cursor;
  state.pen = branch.pen;
  state.g0 = branch.g0;
  state.bytes += branch.bytes;
}

}  // namespace

FramePainter::FramePainter(const GlyphTable& glyphs, DisplaySize window,
                           const std::vector<Look>& shown, const std::vector<Look>& target)
    : glyphs_(glyphs),
      window_(window),
      shown_(shown),
      target_(target),
      default_blank_{glyphs.look(' '), kAnyColour, kDefaultColour} {}

PaintState FramePainter::paint(const PaintState& start, int cursor_row, int cursor_column) const {
  PaintState best = finish(paint_rows(start, Shown::as_before), cursor_row, cursor_column);
  if (auto below = paint_with_erase_below(start)) {
    PaintState finished = finish(std::move(*below), cursor_row, cursor_column);
    if (wire_length(finished.bytes) < wire_length(best.bytes)) best = std::move(finished);
  }
  PaintState cleared = paint_on_clear_screen(start, cursor_row, cursor_column);
  if (wire_length(cleared.bytes) < wire_length(best.bytes)) best = std::move(cleared);
  return best;
}

PaintState FramePainter::paint_on_clear_screen(const PaintState& start, int cursor_row,
                                               int cursor_column) const {
  return finish(clear_and_paint(start), cursor_row, cursor_column);
}

PaintState FramePainter::finish(PaintState state, int cursor_row, int cursor_column) const {
  state.bytes += pen_change(state.pen, Pen{});
  state.pen = Pen{};
  if (glyphs_.knows_g0_sets()) set_g0(state, G0Set::ascii);
  state.g0 = G0Set::ascii;
  move(state, cursor_row, cursor_column, Shown::painted);
  return state;
}

PaintState FramePainter::scroll(PaintState state, const RowScroll& scroll) const {
  const bool whole_window = scroll.top == 1 && scroll.bottom == window_.rows;
  set_pen_for(state, default_blank_);
  if (!whole_window) {
    state.bytes += sequence::scroll_region(scroll.top, scroll.bottom);
    state.cursor = TerminalCursor{};  // setting the region homes the cursor on most terminals
  }
  // From column 1, where a line feed lands in the same place whether the terminal line adds a
  // CR to it or not.
  move(state, scroll.bottom, 1, Shown::as_before);
  state.bytes.append(static_cast<std::size_t>(scroll.count), static_cast<char>(kLineFeed));
  if (!whole_window) {
    state.bytes += sequence::kWholeWindowRegion;
    state.cursor = TerminalCursor{};
  }
  return state;
}

std::size_t FramePainter::index(int row, int column) const {
  return cell_index(window_.columns, row, column);
}

const Look& FramePainter::shown_at(std::size_t index, Shown shown) const {
  switch (shown) {
    case Shown::cleared:
      return default_blank_;
    case Shown::painted:
      return target_[index];
    case Shown::as_before:
      break;
  }
  return shown_[index];
}

bool FramePainter::is_default_blank(const Look& look) const { return look == default_blank_; }

// Whether writing the look's glyph with the terminal's present pen and set shows the look.
bool FramePainter::writable(const PaintState& state, const Look& look) const {
  if (!state.pen || state.pen->background != look.background) return false;
  if (look.foreground != kAnyColour && state.pen->foreground != look.foreground) return false;
  switch (glyphs_.glyph(look.look_code).set) {
    case GlyphSet::ascii:
      return state.g0 == G0Set::ascii;
    case GlyphSet::graphics:
      return state.g0 == G0Set::graphics;
    case GlyphSet::either:
      break;
  }
  return true;
}

PaintState FramePainter::paint_rows(PaintState state, Shown shown) const {
  for (int row = 1; row <= window_.rows; ++row) {
    paint_row(state, row, window_.columns, shown, true);
  }
  return state;
}

PaintState FramePainter::clear_and_paint(PaintState state) const {
  state.bytes += pen_change(state.pen, Pen{});
  state.pen = Pen{};
  state.bytes += sequence::kEraseDisplay;
  return paint_rows(std::move(state), Shown::cleared);
}

// The screen ends in blanks of the terminal's own colours; when cells there changed, the cells
// before the first of them are painted, and the screen is erased from its blank end or from that
// cell, whichever the cursor reaches more cheaply.
std::optional<PaintState> FramePainter::paint_with_erase_below(PaintState state) const {
  std::size_t tail = target_.size();
  while (tail > 0 && is_default_blank(target_[tail - 1])) --tail;
  std::size_t first = tail;
  while (first < target_.size() && shown_[first] == target_[first]) ++first;
  if (first == target_.size()) return std::nullopt;

  const auto width = static_cast<std::size_t>(window_.columns);
  const int row = static_cast<int>(first / width) + 1;
  const int column = static_cast<int>(first % width) + 1;
  for (int earlier = 1; earlier < row; ++earlier) {
    paint_row(state, earlier, window_.columns, Shown::as_before, true);
  }
  paint_row(state, row, column - 1, Shown::as_before, false);
  // The erase may start anywhere from the blank end to the first changed cell.
  erase_from_either(state, {static_cast<int>(tail / width) + 1, static_cast<int>(tail % width) + 1},
                    {row, column}, sequence::kEraseBelow, Shown::as_before);
  return state;
}

// The changed cells of the row up to `last_column`, each written; or, where the row ends in
// blanks of the terminal's own colours and cells there changed, those before that end written
// and the row erased from its blank end or its first changed cell there; whichever is shorter.
void FramePainter::paint_row(PaintState& state, int row, int last_column, Shown shown,
                             bool may_erase_tail) const {
  std::vector<int> changed;
  for (int column = 1; column <= last_column; ++column) {
    const std::size_t at = index(row, column);
    if (shown_at(at, shown) != target_[at]) changed.push_back(column);
  }
  if (changed.empty()) return;

  PaintState written = branch_of(state);
  for (int column : changed) write_cell(written, row, column, shown);

  int tail = window_.columns + 1;
  while (tail > 1 && is_default_blank(target_[index(row, tail - 1)])) --tail;
  if (may_erase_tail && changed.back() >= tail) {
    PaintState erased = branch_of(state);
    int first_in_tail = 0;
    for (int column : changed) {
      if (column < tail) {
        write_cell(erased, row, column, shown);
      } else if (first_in_tail == 0) {
        first_in_tail = column;
      }
    }
    erase_from_either(erased, {row, tail}, {row, first_in_tail}, sequence::kEraseLineTail, shown);
    if (wire_length(erased.bytes) < wire_length(written.bytes)) {
      take_branch(state, std::move(erased));
      return;
    }
  }
  take_branch(state, std::move(written));
}

void FramePainter::write_cell(PaintState& state, int row, int column, Shown shown) const {
  const Look& look = target_[index(row, column)];
  const Glyph& glyph = glyphs_.glyph(look.look_code);
  move(state, row, column, shown);
  set_g0_for(state, glyph.set);
  set_pen_for(state, look);
  if (row == window_.rows && column == window_.columns) {
    // The last cell of the screen: a terminal that wraps at once would scroll after it.
    state.bytes += sequence::kAutoWrapOff;
    state.bytes += glyph.bytes;
    state.bytes += sequence::kAutoWrapOn;
    state.cursor = TerminalCursor{};
  } else {
    state.bytes += glyph.bytes;
    state.cursor =
        column == window_.columns ? TerminalCursor{} : TerminalCursor::at(row, column + 1);
  }
}

void FramePainter::move(PaintState& state, int row, int column, Shown shown) const {
  // A rewrite longer than the absolute placement never wins.
  const std::size_t longest = sequence::cursor_position(row, column).size();
  const auto rewrite = [&](int on_row, int from, int to) -> std::optional<std::string> {
    std::string bytes;
    for (int column_between = from; column_between < to; ++column_between) {
      const std::size_t at = index(on_row, column_between);
      if (shown_at(at, shown) != target_[at] || !writable(state, target_[at])) return std::nullopt;
      bytes += glyphs_.glyph(target_[at].look_code).bytes;
      if (bytes.size() > longest) return std::nullopt;  // no line feeds among glyph bytes
    }
    return bytes;
  };
  state.bytes += cheapest_move(state.cursor, row, column, rewrite);
  state.cursor = TerminalCursor::at(row, column);
}

// The pen that the look needs; a blank needs only its background, so of the pens that give it
// the cheaper change is taken.
void FramePainter::set_pen_for(PaintState& state, const Look& look) const {
  Pen wanted{look.foreground, look.background};
  if (look.foreground == kAnyColour) {
    const Pen plain{kDefaultColour, look.background};
    wanted = plain;
    if (state.pen) {
      const Pen kept{state.pen->foreground, look.background};
      if (pen_change(state.pen, kept).size() < pen_change(state.pen, plain).size()) wanted = kept;
    }
  }
  state.bytes += pen_change(state.pen, wanted);
  state.pen = wanted;
}

void FramePainter::set_g0_for(PaintState& state, GlyphSet set) const {
  if (set == GlyphSet::either) return;
  set_g0(state, set == GlyphSet::graphics ? G0Set::graphics : G0Set::ascii);
}

void FramePainter::set_g0(PaintState& state, G0Set wanted) const {
  if (state.g0 == wanted) return;
  // A terminal whose set is not known may also have G1 in use (after an SO that a command
  // sent): G0 is put in use first.
  if (state.g0 == G0Set::unknown) state.bytes += sequence::kShiftIn;
  state.bytes += wanted == G0Set::graphics ? sequence::kGraphicsSet : sequence::kAsciiSet;
  state.g0 = wanted;
}

// Erases from the cell with the background in the terminal's own colour.
void FramePainter::erase(PaintState& state, int row, int column, std::string_view sequence,
                         Shown shown) const {
  move(state, row, column, shown);
  set_pen_for(state, default_blank_);
  state.bytes += sequence;
}

// Erases from whichever of the two cells the cursor reaches more cheaply.
void FramePainter::erase_from_either(PaintState& state, Place one, Place other,
                                     std::string_view sequence, Shown shown) const {
  PaintState from_one = branch_of(state);
  erase(from_one, one.row, one.column, sequence, shown);
  PaintState from_other = branch_of(state);
  erase(from_other, other.row, other.column, sequence, shown);
  take_branch(state, wire_length(from_other.bytes) < wire_length(from_one.bytes)
                         ? std::move(from_other)
                         : std::move(from_one));
}

}  // namespace hof
