#include "screen/frame_painter.h"

#include <array>
#include <utility>

#include "screen/control_codes.h"
#include "screen/row_scroll.h"
#include "screen/sequences.h"

namespace hof {
namespace {

// A run of blanks shorter than this is never erased in place: "ESC [ n X" and the move past the
// run take at least six bytes.
constexpr int kShortestErasedRun = 6;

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

// Takes the cheaper of two branches.
void take_cheaper(PaintState& state, PaintState&& one, PaintState&& other) {
  take_branch(
      state, wire_length(other.bytes) < wire_length(one.bytes) ? std::move(other) : std::move(one));
}

}  // namespace

Look own_colours_blank(const GlyphTable& glyphs) {
  return Look{glyphs.look(' '), kAnyColour, kDefaultColour};
}

FramePainter::FramePainter(const GlyphTable& glyphs, Erasing erasing, DisplaySize window,
                           const std::vector<Look>& shown, const std::vector<Look>& target)
    : glyphs_(glyphs),
      erasing_(erasing),
      window_(window),
      shown_(shown),
      target_(target),
      default_blank_(own_colours_blank(glyphs)) {}

PaintState FramePainter::paint(const PaintState& start, int cursor_row, int cursor_column) const {
  PaintState best = finish(paint_rows(start, View{}), cursor_row, cursor_column);
  if (auto below = paint_with_erase_below(start)) {
    PaintState finished = finish(std::move(*below), cursor_row, cursor_column);
    if (wire_length(finished.bytes) < wire_length(best.bytes)) best = std::move(finished);
  }
  for (const std::int8_t background : erase_backgrounds(0, target_.size())) {
    // A screen that shows nothing but such blanks already gains nothing by a clear.
    if (shows_only(0, shown_.size(), blank_in(background))) continue;
    PaintState cleared = finish(clear_and_paint(start, background), cursor_row, cursor_column);
    if (wire_length(cleared.bytes) < wire_length(best.bytes)) best = std::move(cleared);
  }
  return best;
}

PaintState FramePainter::paint_on_clear_screen(const PaintState& start, int cursor_row,
                                               int cursor_column) const {
  std::optional<PaintState> best;
  for (const std::int8_t background : erase_backgrounds(0, target_.size())) {
    PaintState cleared = finish(clear_and_paint(start, background), cursor_row, cursor_column);
    if (!best || wire_length(cleared.bytes) < wire_length(best->bytes)) best = std::move(cleared);
  }
  return std::move(*best);
}

bool FramePainter::shows_only(std::size_t first, std::size_t end, const Look& look) const {
  for (std::size_t at = first; at < end; ++at) {
    if (shown_[at] != look) return false;
  }
  return true;
}

PaintState FramePainter::finish(PaintState state, int cursor_row, int cursor_column) const {
  state.bytes += pen_change(state.pen, Pen{});
  state.pen = Pen{};
  if (glyphs_.knows_g0_sets()) set_g0(state, G0Set::ascii);
  state.g0 = G0Set::ascii;
  move(state, cursor_row, cursor_column, View{Shown::painted, {}, 0, {}});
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
  move(state, scroll.bottom, 1, View{});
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

const Look& FramePainter::shown_at(std::size_t index, const View& view) const {
  if (view.erased_row != 0 && index / static_cast<std::size_t>(window_.columns) + 1 ==
                                  static_cast<std::size_t>(view.erased_row)) {
    return view.erased;
  }
  switch (view.shown) {
    case Shown::cleared:
      return view.cleared;
    case Shown::painted:
      return target_[index];
    case Shown::as_before:
      break;
  }
  return shown_[index];
}

bool FramePainter::erasable(const Look& look) const {
  return look.look_code == default_blank_.look_code && look.foreground == kAnyColour &&
         (look.background == kDefaultColour || erasing_.in_background);
}

Look FramePainter::blank_in(std::int8_t background) const {
  return Look{default_blank_.look_code, kAnyColour, background};
}

std::vector<std::int8_t> FramePainter::erase_backgrounds(std::size_t first, std::size_t end) const {
  std::vector<std::int8_t> backgrounds{kDefaultColour};
  if (!erasing_.in_background) return backgrounds;
  // Colours 0..15; the terminal's own is counted apart.
  std::array<int, 16> blanks{};
  for (std::size_t at = first; at < end; ++at) {
    const Look& look = target_[at];
    if (look.background >= 0 && look.background < 16 && erasable(look)) {
      ++blanks[static_cast<std::size_t>(look.background)];
    }
  }
  int most = 0;
  for (std::size_t colour = 1; colour < blanks.size(); ++colour) {
    if (blanks[colour] > blanks[static_cast<std::size_t>(most)]) most = static_cast<int>(colour);
  }
  if (blanks[static_cast<std::size_t>(most)] > 0) {
    backgrounds.push_back(static_cast<std::int8_t>(most));
  }
  return backgrounds;
}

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

PaintState FramePainter::paint_rows(PaintState state, const View& view) const {
  for (int row = 1; row <= window_.rows; ++row) {
    paint_row(state, row, window_.columns, view, true);
  }
  return state;
}

PaintState FramePainter::clear_and_paint(PaintState state, std::int8_t background) const {
  const Look cleared = blank_in(background);
  set_pen_for(state, cleared);
  state.bytes += sequence::kEraseDisplay;
  return paint_rows(std::move(state), View{Shown::cleared, cleared, 0, {}});
}

// The screen ends in erasable blanks of one background; when cells there changed, the cells
// before the first of them are painted, and the screen is erased from its blank end or from that
// cell, whichever the cursor reaches more cheaply.
std::optional<PaintState> FramePainter::paint_with_erase_below(PaintState state) const {
  if (target_.empty() || !erasable(target_.back())) return std::nullopt;
  const Look blank = target_.back();
  std::size_t tail = target_.size();
  while (tail > 0 && target_[tail - 1] == blank) --tail;
  std::size_t first = tail;
  while (first < target_.size() && shown_[first] == target_[first]) ++first;
  if (first == target_.size()) return std::nullopt;

  const auto width = static_cast<std::size_t>(window_.columns);
  const int row = static_cast<int>(first / width) + 1;
  const int column = static_cast<int>(first % width) + 1;
  for (int earlier = 1; earlier < row; ++earlier) {
    paint_row(state, earlier, window_.columns, View{}, true);
  }
  paint_row(state, row, column - 1, View{}, false);
  // The erase may start anywhere from the blank end to the first changed cell.
  erase_from_either(state, {static_cast<int>(tail / width) + 1, static_cast<int>(tail % width) + 1},
                    {row, column}, blank, sequence::kEraseBelow, View{});
  return state;
}

// The changed cells of the row up to `last_column`, at the least cost of: each written (runs of
// blanks erased in place where that is cheaper); or, where the row ends in erasable blanks of one
// background and cells there changed, those before that end written and the row erased from its
// blank end or its first changed cell there; or (with `may_erase`, for a whole row) the row
// erased whole to a background first, then painted so.
void FramePainter::paint_row(PaintState& state, int row, int last_column, const View& view,
                             bool may_erase) const {
  std::vector<int> changed;
  for (int column = 1; column <= last_column; ++column) {
    const std::size_t at = index(row, column);
    if (shown_at(at, view) != target_[at]) changed.push_back(column);
  }
  if (changed.empty()) return;

  PaintState best = branch_of(state);
  write_cells(best, row, changed, view);

  const Look& last = target_[index(row, window_.columns)];
  if (may_erase && erasable(last)) {
    int tail = window_.columns;
    while (tail > 1 && target_[index(row, tail - 1)] == last) --tail;
    if (changed.back() >= tail) {
      std::vector<int> before_tail;
      int first_in_tail = 0;
      for (int column : changed) {
        if (column < tail) {
          before_tail.push_back(column);
        } else if (first_in_tail == 0) {
          first_in_tail = column;
        }
      }
      PaintState erased = branch_of(state);
      write_cells(erased, row, before_tail, view);
      erase_from_either(erased, {row, tail}, {row, first_in_tail}, last, sequence::kEraseLineTail,
                        view);
      if (wire_length(erased.bytes) < wire_length(best.bytes)) best = std::move(erased);
    }
  }

  if (may_erase && view.erased_row != row) {
    const std::size_t row_start = index(row, 1);
    const std::size_t row_end = index(row, window_.columns) + 1;
    for (const std::int8_t background : erase_backgrounds(row_start, row_end)) {
      // A row that shows nothing but such blanks already gains nothing by an erase.
      if (view.shown == Shown::as_before && shows_only(row_start, row_end, blank_in(background))) {
        continue;
      }
      PaintState whole = branch_of(state);
      erase_row(whole, row, background, view);
      View after = view;
      after.erased_row = row;
      after.erased = blank_in(background);
      paint_row(whole, row, last_column, after, true);
      if (wire_length(whole.bytes) < wire_length(best.bytes)) best = std::move(whole);
    }
  }
  take_branch(state, std::move(best));
}

// Writes the cells of the row at the columns, in order; a run of them that are blanks of one
// erasable background is erased in place (ECH) where that and the move past it cost less.
void FramePainter::write_cells(PaintState& state, int row, const std::vector<int>& columns,
                               const View& view) const {
  for (std::size_t i = 0; i < columns.size();) {
    const int first = columns[i];
    const Look& look = target_[index(row, first)];
    std::size_t end = i + 1;
    if (erasing_.characters && erasable(look)) {
      while (end < columns.size() && columns[end] == columns[end - 1] + 1 &&
             target_[index(row, columns[end])] == look) {
        ++end;
      }
    }
    const int count = static_cast<int>(end - i);
    if (count < kShortestErasedRun) {
      write_cell(state, row, first, view);
      ++i;
      continue;
    }
    PaintState written = branch_of(state);
    for (std::size_t k = i; k < end; ++k) write_cell(written, row, columns[k], view);
    PaintState erased = branch_of(state);
    erase(erased, {row, first}, look, sequence::erase_characters(count), view);
    // Both ways priced up to the cell after the run, where the painting goes on.
    const int after = first + count;
    const auto priced = [&](PaintState branch) {
      if (after <= window_.columns) move(branch, row, after, view);
      return wire_length(branch.bytes);
    };
    take_branch(state, priced(erased) < priced(written) ? std::move(erased) : std::move(written));
    i = end;
  }
}

// Erases the row whole to the background: from column 1 to its end (EL 0), or from wherever it
// is first written after the erase (EL 2, which leaves the cursor where it stands).
void FramePainter::erase_row(PaintState& state, int row, std::int8_t background,
                             const View& view) const {
  const Look blank = blank_in(background);
  int first_written = 1;
  while (first_written < window_.columns && target_[index(row, first_written)] == blank) {
    ++first_written;
  }
  PaintState from_start = branch_of(state);
  erase(from_start, {row, 1}, blank, sequence::kEraseLineTail, view);
  PaintState in_place = branch_of(state);
  erase(in_place, {row, first_written}, blank, sequence::kEraseLine, view);
  take_cheaper(state, std::move(from_start), std::move(in_place));
}

void FramePainter::write_cell(PaintState& state, int row, int column, const View& view) const {
  const Look& look = target_[index(row, column)];
  const Glyph& glyph = glyphs_.glyph(look.look_code);
  move(state, row, column, view);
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

void FramePainter::move(PaintState& state, int row, int column, const View& view) const {
  if (state.cursor == TerminalCursor::at(row, column)) return;  // most glyphs follow another
  // A rewrite longer than the absolute placement never wins.
  const std::size_t longest = sequence::cursor_position(row, column).size();
  const auto rewrite = [&](int on_row, int from, int to) -> std::optional<std::string> {
    std::string bytes;
    for (int column_between = from; column_between < to; ++column_between) {
      const std::size_t at = index(on_row, column_between);
      if (shown_at(at, view) != target_[at] || !writable(state, target_[at])) return std::nullopt;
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
  if (state.pen && state.pen->background == look.background &&
      (look.foreground == kAnyColour || state.pen->foreground == look.foreground)) {
    return;  // the pen gives the look already
  }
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

// Erases from the cell, with the pen's background that of the blank (an erasable one).
void FramePainter::erase(PaintState& state, Place at, const Look& blank, std::string_view sequence,
                         const View& view) const {
  move(state, at.row, at.column, view);
  set_pen_for(state, blank);
  state.bytes += sequence;
}

// Erases from whichever of the two cells the cursor reaches more cheaply.
void FramePainter::erase_from_either(PaintState& state, Place one, Place other, const Look& blank,
                                     std::string_view sequence, const View& view) const {
  PaintState from_one = branch_of(state);
  erase(from_one, one, blank, sequence, view);
  PaintState from_other = branch_of(state);
  erase(from_other, other, blank, sequence, view);
  take_cheaper(state, std::move(from_one), std::move(from_other));
}

}  // namespace hof
