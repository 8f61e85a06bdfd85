// The renderer: turns the cell model into the bytes that make a terminal show it,
// frame by frame. It remembers what the terminal is known to show and sends only what changed,
// at the least cost (see frame_painter.h), with the cursor hidden while drawing, then places
// the cursor and gives it its shape and visibility. Cell codes are code page 437 and always
// become glyphs of the terminal's own character set, never raw control bytes. Pure logic: it
// writes nothing itself.
//
// The model keeps its size for the whole run; the terminal's window may differ from it. The
// renderer draws the model at the window's top left, clipped to the window, with the rest of
// the window blank, and never writes outside the window, and places the cursor within the
// window. The terminal scrolls only where the renderer lets it, where rows moved up since the
// last frame (row_scroll.h) and that costs less than writing them again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/cell_screen.h"
#include "screen/frame_painter.h"
#include "screen/glyph_table.h"
#include "screen/sequences.h"

namespace hof {

// The bytes that shape the terminal's cursor, as the terminal's own description gives them.
struct CursorShapes {
  // The underline of a running command (sequence::kUnderlineShape); empty for a terminal whose
  // description does not say how to set a shape, whose cursor keeps its shape for the whole run.
  std::string underline;
  // The terminal's own shape, which the underline gives way to again and the hand-back sends;
  // empty for a terminal whose cursor's shape the run never touches.
  std::string own;
};

class Renderer {
 public:
  // Glyphs go out as the table gives them (GlyphTable for the terminal's character set), the
  // cursor's shapes and the erasing as the terminal's description gives them.
  explicit Renderer(GlyphTable glyphs, CursorShapes shapes = {}, Erasing erasing = {});

  // The bytes of one frame that take the terminal from what it is known to show to the
  // screen; empty when nothing changes. Afterwards the terminal is known to show the screen,
  // in its own colours and its ASCII set.
  std::string frame(const CellScreen& screen);

  // Forgets what the terminal shows: the next frame clears it and draws every cell.
  void forget();

  // The terminal window's size, after a resize; a dimension below 1 is taken as the model's.
  // Forgets what the terminal shows, so that the next frame redraws in full, clipped to the
  // window. Until it is called, the window is the model's size.
  void set_window(DisplaySize window);

 private:
  DisplaySize window_for(const CellScreen& screen) const;
  std::vector<Look> looks_in_window(const CellScreen& screen, DisplaySize window) const;
  PaintState paint_changes(const FramePainter& painter, DisplaySize window,
                           const std::vector<Look>& target, int cursor_row,
                           int cursor_column) const;

  GlyphTable glyphs_;
  CursorShapes shapes_;
  Erasing erasing_;
  DisplaySize requested_window_{0, 0};  // 0: the model's size
  bool known_ = false;
  DisplaySize window_;                  // the window that shown_ covers, valid when known_
  std::vector<Look> shown_;             // what the window shows, row-major, valid when known_
  PaintState terminal_;                 // cursor, pen and G0 set between frames (no bytes)
  std::optional<bool> cursor_visible_;  // not known after forget()
  std::optional<CursorShape> cursor_shape_;
};

}  // namespace hof
