// The console's text: what the console driver would show of the bytes written to standard
// output, as a plain text for a terminal that is not the console (standard output redirected
// onto another terminal, or a run without a controlling terminal typed at one). A raw bulletin
// must never reach a terminal: its sequences could set the window's title, write the
// clipboard, make the terminal answer, or switch it to another screen.
//
// The console driver's parser reads the bytes as it does for the console. The text keeps the
// glyphs that the driver would put into the cells, in order, and the controls that it acts on
// (line feed, return, backspace, tab, bell); it drops every escape sequence and control string,
// colours, cursor placement and erasing included, which a stream of text cannot show. So the
// text is the console's as a teletype would print it: each row as it is written, one after the
// other.
#pragma once

#include <string>
#include <string_view>

#include "screen/console_parser.h"

namespace hof {

class ConsoleText {
 public:
  // The text of the bytes: BEL, BS, TAB, LF and CR stand for those controls, and every other
  // byte is a code of the display (code page 437) to show as its glyph. ESC never occurs. A
  // sequence may be split across calls.
  std::string text_of(std::string_view bytes);

 private:
  ConsoleParser parser_;
};

}  // namespace hof
