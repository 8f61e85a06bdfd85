// The console's screen text: the screen state of the run (the cells, the text window, the colour
// of the program's texts, where standard output goes), the program's screen texts and the cursor,
// the bytes written to standard output, and the frames drawn from the screen.
//
// Screen texts go into the cells directly and are not interpreted: an ESC shows as its glyph.
// The bytes of standard output pass through the console driver onto the screen while standard
// output is the console. When it is redirected, both go to it as bytes, and a redirected
// standard output that is a terminal gets them as the console's text.
//
// The terminal is drawn when the screen is at rest (present): before a key wait, around a
// command and where its output pauses, after a clear, at a fault's report and at the end. Only
// the screen as it is then reaches the terminal; the steps that led to it need no frame of their
// own.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/display.h"
#include "screen/cell_screen.h"
#include "screen/console_driver.h"
#include "screen/console_text.h"
#include "services/run_error.h"

namespace hof {

class StandardStreams;
class SystemState;

// The screen state of the run. The display's size and the cursor are those of the cell model,
// which keeps them once.
struct Console {
  CellScreen screen;  // the display's cells, its size and its cursor
  int window_top = 1;
  int window_bottom = DisplaySize{}.rows - 1;
  std::uint8_t text_attribute = kDefaultAttribute;
  bool output_redirected = false;
  bool input_redirected = false;
  // Redirected standard output is a terminal all the same (another one, or the operator's in a
  // run without a controlling terminal): it gets the console's text, never raw bytes.
  bool redirected_to_terminal = false;
  int redirected_column = 1;  // redirected output: 1 + characters written since the last line end

  int rows() const { return screen.rows; }
  int columns() const { return screen.columns; }
  int cursor_row() const { return screen.cursor_row; }
  // columns + 1 right after a character went into the last column (a pending wrap)
  int cursor_column() const { return screen.cursor_column; }
};

class ConsoleScreen {
 public:
  ConsoleScreen(Display& display, StandardStreams& streams, SystemState& system);

  // Asks once for the run whether standard output and standard input are the console.
  void note_redirection();
  // The program's mode: a blank display of the size, the window above its last row, the cursor
  // home and hidden.
  void set_mode(DisplaySize size);

  // Blanks the screen and shows it at once.
  void clear_screen();
  // Fault 5 "Illegal function call" for a row outside the window and the last row, or a column
  // outside the row; the row is tested first, and the cursor does not move on a fault.
  void place_cursor(int row, int column, Place place);
  void show_line(std::string_view text);
  void show_text(std::string_view text);

  // Column 1 of the next row; on the window's bottom row, or on the last row below the window,
  // the window scrolls up instead and the cursor goes to column 1 of its bottom row.
  void line_end();
  // The console driver has no pending wrap: a cursor behind the last column starts a new row.
  void leave_pending_wrap();

  // Bytes written to standard output (the fault report's, a command's output): through the
  // console driver onto the screen while standard output is the console, shown at the next
  // present (when the screen is at rest: a key wait, a pause of the command's output, the end);
  // unchanged when it is redirected, as the console's text onto a terminal.
  void write_standard_output(std::string_view bytes);

  // The cursor shown in the shape, or hidden; the screen texts always hide it.
  void show_cursor(CursorShape shape);
  void hide_cursor();

  // Shows the screen while the run may draw on the terminal. While someone else has the
  // terminal (the run is stopped, or in the background), nothing is drawn and the bell stays
  // silent; the model goes on, and the next frame that may be drawn shows all of it. A continue
  // is settled first: it may give the terminal back to the run, or stop it.
  void present();

  const Console& console() const { return console_; }

 private:
  void ring_bell();
  void write_redirected(std::string_view bytes);
  void put_character(std::uint8_t code);
  void write_screen_text(std::string_view text);
  void write_redirected_text(std::string_view text);
  void move_cursor(int row, int column);
  void scroll_window();
  void blank_screen();

  Display& display_;
  StandardStreams& streams_;
  SystemState& system_;
  Console console_;
  ConsoleDriver driver_;
  ConsoleText redirected_text_;  // for a redirected standard output that is a terminal
};

}  // namespace hof
