// The cells of one frame, painted at the least cost: the part of the renderer that
// chooses, for the cells that differ between what the terminal shows and what it must show,
// the cheapest bytes: cursor motion, glyphs, colour changes, and erasing (a run of cells, a
// row's tail, a whole row, the screen from a cell, the whole screen) where cells become blank.
//
// Erasing and the background colour. Erasing gives blanks in the terminal's own colours on
// every terminal. It gives blanks in the pen's background colour only where the terminal's
// description declares "background colour erase" (bce): then the erasing sequences (EL, ED,
// ECH) fill with the present background. The emulators that declare it, or that take a name
// which declares it (xterm-256color), do so for those sequences: xterm, VTE (GNOME Terminal and
// its kin: EL, ED and ECH fill with the present colours), Konsole, iTerm2, Alacritty, WezTerm,
// PuTTY (by default), the Linux console, tmux (since 2.3), and libvterm; so does kitty, which
// declares no bce in its own entry but is often run as xterm-256color: it erases EL, ED and ECH
// in the cursor's colours, and differs only in the rows that a scroll brings in, which it leaves
// in its own colours. That fill of scrolled-in rows is where terminals part (and why programs
// learned to distrust bce): so the renderer lets the terminal scroll only with the pen in the
// terminal's own colours, and relies on bce for the erasing sequences alone. Where the
// description lacks bce (GNU screen and tmux's own entries, which leave it out, a terminal
// without an entry), only blanks in the terminal's own colours are erased, and coloured blanks
// are written. A run of cells is erased in place (ECH) only where the description declares it
// (ech), as every VT220-like terminal does.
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

// How a blank in the terminal's own colours looks: what erasing gives on every terminal.
Look own_colours_blank(const GlyphTable& glyphs);

// What the terminal's description says of its erasing (see above).
struct Erasing {
  bool in_background = false;  // bce: EL, ED and ECH fill with the pen's background
  bool characters = false;     // ech: a count of cells is erased in place, "ESC [ n X"
  friend bool operator==(const Erasing&, const Erasing&) = default;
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
  FramePainter(const GlyphTable& glyphs, Erasing erasing, DisplaySize window,
               const std::vector<Look>& shown, const std::vector<Look>& target);

  // The cheapest of: the changed cells row by row, each row erased whole or in its tail first
  // where that is cheaper; the same up to the screen's blank end, and the screen erased from
  // there; the whole screen erased, then drawn. Each ends as finish() does. Afterwards the
  // terminal shows the target.
  PaintState paint(const PaintState& start, int cursor_row, int cursor_column) const;
  // The whole screen erased (to the background that saves the most), then drawn, then
  // finished: for a terminal whose cells are not known.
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
  // What the terminal shows while a plan is painted: the cells as they were, a cleared screen,
  // or, once painted, the target; and a row that the plan erased whole.
  enum class Shown { as_before, cleared, painted };
  struct View {
    Shown shown = Shown::as_before;
    Look cleared;        // the cells of a cleared screen
    int erased_row = 0;  // a row erased whole, 0 for none
    Look erased;         // its cells
  };
  struct Place {
    int row;
    int column;
  };

  std::size_t index(int row, int column) const;
  const Look& shown_at(std::size_t index, const View& view) const;
  bool writable(const PaintState& state, const Look& look) const;
  // Whether erasing can give the look: a blank in the terminal's own background, or with bce
  // in any background.
  bool erasable(const Look& look) const;
  Look blank_in(std::int8_t background) const;
  // Whether the terminal shows the look in each cell from `first` up to, not including, `end`.
  bool shows_only(std::size_t first, std::size_t end, const Look& look) const;
  // The backgrounds worth erasing to among the cells from `first` up to, not including, `end`
  // of the target: the terminal's own, and the most frequent erasable one beside it.
  std::vector<std::int8_t> erase_backgrounds(std::size_t first, std::size_t end) const;

  PaintState paint_rows(PaintState state, const View& view) const;
  std::optional<PaintState> paint_with_erase_below(PaintState state) const;
  PaintState clear_and_paint(PaintState state, std::int8_t background) const;
  void paint_row(PaintState& state, int row, int last_column, const View& view,
                 bool may_erase) const;
  void write_cells(PaintState& state, int row, const std::vector<int>& columns,
                   const View& view) const;
  void erase_row(PaintState& state, int row, std::int8_t background, const View& view) const;
  void write_cell(PaintState& state, int row, int column, const View& view) const;
  void move(PaintState& state, int row, int column, const View& view) const;
  void set_pen_for(PaintState& state, const Look& look) const;
  void set_g0_for(PaintState& state, GlyphSet set) const;
  void set_g0(PaintState& state, G0Set wanted) const;
  void erase(PaintState& state, Place at, const Look& blank, std::string_view sequence,
             const View& view) const;
  void erase_from_either(PaintState& state, Place one, Place other, const Look& blank,
                         std::string_view sequence, const View& view) const;

  const GlyphTable& glyphs_;
  Erasing erasing_;
  DisplaySize window_;
  const std::vector<Look>& shown_;
  const std::vector<Look>& target_;
  Look default_blank_;
};

}  // namespace hof
