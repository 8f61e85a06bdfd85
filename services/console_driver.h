// The console driver: interprets the bytes written to standard output while it is the console
// (the fault report, and the output of a command) onto the cell model, the way a DOS ANSI
// console driver does. Printable bytes, CR, LF, BS, TAB, BEL and a safe subset of ECMA-48
// control sequences (SGR colours, cursor position and movement, erase in display and in line,
// save and restore cursor) are interpreted; every other sequence is dropped, so no byte of a
// bulletin ever reaches the real terminal uninterpreted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/cell_screen.h"

namespace hof {

class ConsoleDriver {
 public:
  // Interprets the bytes onto the screen; a sequence may be split across calls.
  void feed(CellScreen& screen, std::string_view bytes);

  std::uint8_t attribute() const { return attribute_; }

 private:
  // Parser state, colour state (attribute 7 at the start, changed only by SGR, kept for the
  // run) and the saved cursor. Defined by the implementation.
  std::uint8_t attribute_ = 7;
  int state_ = 0;
  std::string sequence_;
  int saved_row_ = 1;
  int saved_column_ = 1;
  bool bell_ = false;
};

}  // namespace hof
