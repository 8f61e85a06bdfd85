#include "screen/renderer.h"

#include <algorithm>
#include <utility>

#include "screen/cursor_motion.h"
#include "screen/pen.h"
#include "screen/row_scroll.h"

namespace hof {

Renderer::Renderer(GlyphTable glyphs, CursorShapes shapes, Erasing erasing)
    : glyphs_(std::move(glyphs)), shapes_(std::move(shapes)), erasing_(erasing) {
  forget();
}

void Renderer::forget() {
  known_ = false;
  terminal_ = PaintState{};
  // A terminal that takes no set designations is taken to be in its ASCII set.
  terminal_.g0 = glyphs_.knows_g0_sets() ? G0Set::unknown : G0Set::ascii;
  cursor_visible_.reset();
  cursor_shape_.reset();
}

void Renderer::set_window(DisplaySize window) {
  requested_window_ = window;
  forget();
}

DisplaySize Renderer::window_for(const CellScreen& screen) const {
  const int rows = requested_window_.rows >= 1 ? requested_window_.rows : screen.rows;
  const int columns = requested_window_.columns >= 1 ? requested_window_.columns : screen.columns;
  return DisplaySize{std::max(rows, 1), std::max(columns, 1)};
}

// The changed cells painted at the least cost, with the terminal scrolled first where rows moved.
PaintState Renderer::paint_changes(const FramePainter& painter, DisplaySize window,
                                   const std::vector<Look>& target, int cursor_row,
                                   int cursor_column) const {
  PaintState best = painter.paint(terminal_, cursor_row, cursor_column);
  const Look blank = own_colours_blank(glyphs_);
  for (const RowScroll& scroll :
       scrolls_to_price(shown_, target, window, glyphs_.knows_scroll_regions(), blank)) {
    const std::vector<Look> moved = after_scroll(shown_, window, scroll, blank);
    const FramePainter after(glyphs_, erasing_, window, moved, target);
    PaintState scrolled = after.paint(painter.scroll(terminal_, scroll), cursor_row, cursor_column);
    if (wire_length(scrolled.bytes) < wire_length(best.bytes)) best = std::move(scrolled);
  }
  return best;
}

// The window's cells: the model's where they overlap, blank in the terminal's own colours
// elsewhere (and where the model holds fewer cells than its size says).
std::vector<Look> Renderer::looks_in_window(const CellScreen& screen, DisplaySize window) const {
  std::vector<Look> looks(
      static_cast<std::size_t>(window.rows) * static_cast<std::size_t>(window.columns),
      own_colours_blank(glyphs_));
  const int rows = std::min(window.rows, screen.rows);
  const int columns = std::min(window.columns, screen.columns);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const std::size_t from = screen.index(row, column);
      if (from >= screen.cells.size()) continue;
      const Cell& cell = screen.cells[from];
      const Pen pen = pen_of_attribute(cell.attribute);
      Look& look = looks[cell_index(window.columns, row, column)];
      look.look_code = glyphs_.look(cell.code);
      look.foreground = glyphs_.blank(cell.code) ? kAnyColour : pen.foreground;
      look.background = pen.background;
    }
  }
  return looks;
}

std::string Renderer::frame(const CellScreen& screen) {
  const DisplaySize window = window_for(screen);
  const DisplaySize model{screen.rows, screen.columns};
  // A model of another size within the same window is only other cells; a new window is not
  // known at all.
  if (known_ && window != window_) forget();
  std::vector<Look> target = looks_in_window(screen, window);

  // The cursor in the window; a pending wrap behind the model's last column shows in that
  // column.
  const int cursor_row =
      std::clamp(screen.cursor_row, 1, std::max(std::min(model.rows, window.rows), 1));
  const int cursor_column =
      std::clamp(screen.cursor_column, 1, std::max(std::min(model.columns, window.columns), 1));

  std::string out;
  const bool cells_change = !known_ || shown_ != target;
  if (cells_change && cursor_visible_ != false) {
    out += sequence::kHideCursor;
    cursor_visible_ = false;
  }
  // A terminal of which nothing is known may hold a scroll region that a program before us left
  // (one ended while it had the terminal): the whole window is the region again, so that a line
  // feed on the last row scrolls the whole window. Setting it moves the cursor (home, as a
  // rule), whose place is not known here anyway.
  if (!known_ && glyphs_.knows_scroll_regions()) out += sequence::kWholeWindowRegion;
  const FramePainter painter(glyphs_, erasing_, window, shown_, target);
  if (!known_) {
    terminal_ = painter.paint_on_clear_screen(terminal_, cursor_row, cursor_column);
  } else if (cells_change) {
    terminal_ = paint_changes(painter, window, target, cursor_row, cursor_column);
  } else {
    terminal_ = painter.finish(std::move(terminal_), cursor_row, cursor_column);
  }
  out += terminal_.bytes;
  terminal_.bytes.clear();

  // A terminal that cannot be asked for a shape keeps its own.
  if (!shapes_.underline.empty() && cursor_shape_ != screen.cursor_shape) {
    out += screen.cursor_shape == CursorShape::underline ? shapes_.underline : shapes_.own;
    cursor_shape_ = screen.cursor_shape;
  }
  if (cursor_visible_ != screen.cursor_visible) {
    out += screen.cursor_visible ? sequence::kShowCursor : sequence::kHideCursor;
    cursor_visible_ = screen.cursor_visible;
  }

  shown_ = std::move(target);
  window_ = window;
  known_ = true;
  return out;
}

}  // namespace hof
