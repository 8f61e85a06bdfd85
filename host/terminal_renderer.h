// The terminal renderer: turns the cell model into the bytes that make a terminal show it,
// frame by frame. It remembers what the terminal is known to show and sends only the cells that
// changed, with the cursor hidden while drawing, then places the cursor and gives it its shape
// and visibility. Cell codes are code page 437 and always become glyphs, never raw bytes.
// Pure logic: it writes nothing itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/cell_screen.h"
#include "host/display.h"

namespace hof {

// The bytes that give any terminal back in its own state, whatever a frame (or half a frame)
// left it in: default colours, the ASCII character set, the cursor in the terminal's own shape,
// shown. A constant, so that a signal handler can write it.
inline constexpr std::string_view kTerminalHandback = "\x1b[0m\x1b(B\x1b[0 q\x1b[?25h";

// The UTF-8 text of the code page 437 glyph for a code; a blank for 0.
std::string glyph_utf8(std::uint8_t code);

class TerminalRenderer {
 public:
  // A terminal whose locale is not UTF-8 gets "?" for every code that is not plain ASCII.
  explicit TerminalRenderer(bool utf8) : utf8_(utf8) {}

  // The bytes of one frame that take the terminal from what it is known to show to the
  // screen; empty when nothing changes. Afterwards the terminal is known to show the screen.
  std::string frame(const CellScreen& screen);

  // Forgets what the terminal shows: the next frame clears it and draws every cell.
  void forget() {
    known_ = false;
    row_ = 0;
  }

  // The terminal window's size; the model is drawn at its top left. A change forgets what the
  // terminal shows.
  void set_window(DisplaySize window) {
    window_ = window;
    forget();
  }

 private:
  void draw_cells(const CellScreen& screen, std::string& out);
  void move_to(int row, int column, std::string& out);
  void set_attribute(std::uint8_t attribute, std::string& out);
  void put_glyph(std::uint8_t code, std::string& out);

  bool utf8_;
  std::optional<DisplaySize> window_;  // the model's own size until set_window
  bool known_ = false;
  CellScreen shown_;  // what the terminal shows, valid when known_
  // The terminal's cursor and colour between cells of one frame; row 0 when unknown.
  int row_ = 0;
  int column_ = 0;
  std::uint8_t attribute_ = 7;
};

}  // namespace hof
