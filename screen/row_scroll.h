// Rows that moved: where the model scrolled since the last frame (a line end on its last row,
// a band of rows scrolled up), the terminal can scroll too, in a few bytes, rather than have
// every shifted cell written again. The renderer finds such a scroll by comparing what the
// terminal shows with the target, row by row: that needs no record of the model's scrolls, so
// it holds whatever happened between two frames (several scrolls, a scroll and other changes,
// frames that were never drawn) and in a window that clips the model.
#pragma once

#include <vector>

#include "screen/cell_screen.h"
#include "screen/frame_painter.h"

namespace hof {

// Rows top + count .. bottom move up by count rows; the count rows at the band's bottom come in
// blank, in the terminal's own colours. Rows outside the band stay.
struct RowScroll {
  int top = 1;
  int bottom = 1;
  int count = 0;
  friend bool operator==(const RowScroll&, const RowScroll&) = default;
};

// The scrolls worth pricing, the one that puts the most rows in place first: at most one of the
// whole window (a line feed on its last row), and, where the terminal takes a scroll region,
// one of a band. Empty when no scroll puts more rows in place than it takes out. `shown` and
// `target` are the window's cells, row-major; `blank` is how an erased cell looks.
std::vector<RowScroll> scrolls_to_price(const std::vector<Look>& shown,
                                        const std::vector<Look>& target, DisplaySize window,
                                        bool scroll_regions, const Look& blank);

// What the window shows after the scroll.
std::vector<Look> after_scroll(const std::vector<Look>& shown, DisplaySize window,
                               const RowScroll& scroll, const Look& blank);

}  // namespace hof
