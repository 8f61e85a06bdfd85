// The cells of one frame, painted at the least cost: the part of the renderer that
// chooses, for the cells that differ between what the terminal shows and what it must show,
// the cheapest bytes: cursor motion, glyphs, colour changes, and erasing a row's tail or the
// screen where they become blank in the terminal's own colours.
//
// Erasing fills with the present background colour only on terminals that have the
// "background colour erase" property, which some lack (GNU screen, for one); so only blanks in
// the terminal's own colours are erased, and coloured blanks are written.
//
// A run of one character is written out, never sent as the character and a repeat (REP,
// "ESC [ n b"), although many terminal descriptions declare it (xterm-256color's among them):
// many emulators that take such a name lack it (older VTE, Konsole, PuTTY and iTerm2, for
// ones), others repeat only ASCII characters (xterm itself only those below 256, tmux before
// 3.5), and a repeat that a terminal drops leaves the row short without a trace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "screen/cell_screen.h"
#include "screen/cursor_motion.h"
#include "screen/glyph_table.h"
#include "screen/pen.h"

namespace hof {

struct RowScroll;  // row_scroll.h

inline constexpr std::int8_t kAnyColour = -2;  // the foreground of a blank: it shows none

// How a cell looks on the terminal: its look code (GlyphTable::look) and colours. Cells that
// look alike are equal, so a blank's foreground is kAnyColour.
struct Look {
  std::uint8_t look_code = ' ';
  std::int8_t foreground = kAnyColour;
  std::int8_t background = kDefaultColour;
  friend bool operator==(const Look&, const Look&) = default;
};

// The terminal's G0 set, as far as the renderer knows; when it is known, G0 is also known to be
// in use (not shifted out by an SO).
enum class G0Set : std::uint8_t { unknown, ascii, graphics };

// The terminal's state while a frame is painted, and the bytes so far.
struct PaintState {
  TerminalCursor cursor;
  std::optional<Pen> pen;
  G0Set g0 = G0Set::unknown;
  std::string bytes;
};

class FramePainter {
 public:
  // `shown` and `target` are the window's cells, row-major; the painter keeps references.
  FramePainter(const GlyphTable& glyphs, DisplaySize window, const std::vector<Look>& shown,
               const std::vector<Look>& target);

  // The cheapest of: the changed cells row by row, each row's tail erased where that is
  // cheaper; the same up to the screen's blank end, and the screen erased from there; the
  // whole screen erased, then drawn. Each ends as finish() does. Afterwards the terminal
  // shows the target.
  PaintState paint(const PaintState& start, int cursor_row, int cursor_column) const;
  // The whole screen erased, then drawn, then finished: for a terminal whose cells are not
  // known.
  PaintState paint_on_clear_screen(const PaintState& start, int cursor_row,
                                   int cursor_column) const;
  // Leaves the terminal in its own colours and its ASCII set (in use), with the cursor at the
  // cell; the terminal shows the target already.
  PaintState finish(PaintState state, int cursor_row, int cursor_column) const;
  // Lets the terminal scroll the rows as the RowScroll says, before the cells are painted: the
  // whole window by line feeds on its last row, a band by line feeds on the band's last row
  // within a scroll region that is set, then reset to the whole window. The rows come in
  // blank in the terminal's own colours: the pen's background is its own first, since a
  // terminal may fill them with the present background. The G0 set is left as it is.
  PaintState scroll(PaintState state, const RowScroll& scroll) const;

 private:
  // What the terminal shows while a plan is painted: the cells as they were, a cleared
  // screen, or, once painted, the target.
  enum class Shown { as_before, cleared, painted };

  std::size_t index(int row, int column) const;
  const Look& shown_at(std::size_t index, Shown shown) const;
  bool is_default_blank(const Look& look) const;
  bool writable(const PaintState& state, const Look& look) const;

  PaintState paint_rows(PaintState state, Shown shown) const;
  std::optional<PaintState> paint_with_erase_below(PaintState state) const;
  PaintState clear_and_paint(PaintState state) const;
  void paint_row(PaintState& state, int row, int last_column, Shown shown,
                 bool may_erase_tail) const;
  void write_cell(PaintState& state, int row, int column, Shown shown) const;
  void move(PaintState& state, int row, int column, Shown shown) const;
  void set_pen_for(PaintState& state, const Look& look) const;
  void set_g0_for(PaintState& state, GlyphSet set) const;
  void set_g0(PaintState& state, G0Set wanted) const;
  struct Place {
    int row;
    int column;
  };
  void erase(PaintState& state, int row, int column, std::string_view sequence, Shown shown) const;
  void erase_from_either(PaintState& state, Place one, Place other, std::string_view sequence,
                         Shown shown) const;

  const GlyphTable& glyphs_;
  DisplaySize window_;
  const std::vector<Look>& shown_;
  const std::vector<Look>& target_;
  Look default_blank_;
};

}  // namespace hof
