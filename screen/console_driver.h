// The console driver: interprets the bytes written to standard output while it is the console
// (the fault report, and the output of a command) onto the cell model, as the system's own
// console output with ANSI sequences would show them. Printable bytes, CR, LF, BS, TAB, BEL and a
// safe subset of ECMA-48 control sequences (SGR colours, cursor position and movement, erase in
// display and in line, save and restore cursor) are interpreted; every other sequence is dropped,
// so no byte of a bulletin ever reaches the real terminal uninterpreted. The parser
// (console_parser.h) recognises the sequences; the driver applies them to the cell model.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/cell_screen.h"
#include "screen/console_parser.h"

namespace hof {

class ConsoleDriver {
 public:
  // Interprets the bytes onto the screen; a sequence may be split across calls.
  void feed(CellScreen& screen, std::string_view bytes);

  // True once after a BEL has been fed; the caller rings the bell.
  bool take_bell() {
    bool rang = bell_;
    bell_ = false;
    return rang;
  }

 private:
  void apply(CellScreen& screen, const ConsoleAction& action);
  void execute(CellScreen& screen, std::uint8_t code);
  void escape_sequence(CellScreen& screen, const ConsoleSequence& sequence);
  void control_sequence(CellScreen& screen, const ConsoleSequence& sequence);
  void put_glyph(CellScreen& screen, std::uint8_t code);
  void line_feed(CellScreen& screen);
  void select_graphic_rendition(const ConsoleSequence& sequence);
  void update_attribute();
  void erase(CellScreen& screen, int from_row, int from_column, int to_row, int to_column);
  void save_cursor(const CellScreen& screen);
  void restore_cursor(CellScreen& screen) const;

  ConsoleParser parser_;

  // Colour state: the default attribute at the start, changed only by SGR, kept for the run.
  std::uint8_t attribute_ = kDefaultAttribute;
  std::uint8_t foreground_ = kDefaultAttribute & 0x0F;  // DOS colour 0..15
  std::uint8_t background_ = 0;  // DOS colour 0..15 (8..15 shown as a bright background)
  bool bold_ = false;
  bool blink_ = false;
  bool reverse_ = false;
  bool concealed_ = false;

  int saved_row_ = 1;
  int saved_column_ = 1;
  bool bell_ = false;
};

}  // namespace hof
