// Tests of the console's text, what a terminal that is not the console gets: the glyphs and the
// controls that the console driver acts on, with every sequence dropped.
#include "screen/console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/visible_bytes.h"

namespace hof {
namespace {

// The text of bytes fed in the pieces given, one text for all of them.
std::string text_of(const std::vector<std::string>& pieces) {
  ConsoleText console_text;
  std::string text;
  for (const std::string& piece : pieces) text += console_text.text_of(piece);
  return text;
}

// What the console would show of each kind of byte, as plain text.
TEST(ConsoleText, GlyphsAndControlsKeptSequencesDropped) {
  struct Case {
    std::string story;
    std::vector<std::string> pieces;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"plain lines", {"Hall of Fame\r\n====\r\n"}, "Hall of Fame\r\n====\r\n"},
      {"colours", {"\x1b[2J\r\n\x1b[1;34mHall\x1b[0m \x1b[5;47mX\x1b[m\r\n"}, "\r\nHall X\r\n"},
      {"the clipboard, ended by BEL",
       {"\x1b]52;c;SGVsbG8=\x07"
        "after"},
       "after"},
      {"a window title, ended by ST", {"\x1b]0;title\x1b\\x"}, "x"},
      {"a DCS with a BEL inside", {"\x1bPq\x07#0\x1b\\y"}, "y"},
      {"a title cut off by its line end", {"\x1b]2;pwned\r\nnext"}, "\r\nnext"},
      {"device queries",
       {"a\x1b[6n\x1b[c\x1b[>c\x1b"
        "Zb"},
       "ab"},
      {"the alternate screen and other modes", {"\x1b[?1049h\x1b[?25l\x1b[4hz"}, "z"},
      {"set designations", {"\x1b(0lqk\x1b(B\x1b)0\x0e"}, "lqk\x0e"},
      {"cursor placement and erasing",
       {"\x1b[5;10Hx\x1b[K\x1b[2Ay\x1b[J\x1b"
        "7\x1b"
        "8"},
       "xy"},
      {"key redefinition", {"\x1b[0;68;\"dir\";13pk"}, "k"},
      {"the controls acted on", {"a\tb\bc\x07\r\n"}, "a\tb\bc\x07\r\n"},
      {"other controls show as their glyphs",
       {std::string("\x01\x7f\x00\x1a", 4)},
       std::string("\x01\x7f\x00\x1a", 4)},
      {"bytes above 127 as glyphs, also inside a sequence", {"\xc4\xcd\x1b[1\xb3"}, "\xc4\xcd\xb3"},
      {"a sequence split across writes", {"\x1b[1;3", "4mX\x1b", "]0;t", "\x07Y"}, "XY"},
      {"CAN abandons a sequence", {"\x1b[12\x18Z"}, "Z"},
      {"a control acts inside a sequence", {"\x1b[1\tmQ"}, "\tQ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(visible(text_of(c.pieces)), visible(c.text)) << c.story;
  }
}

// No byte of any input comes out as ESC: the text holds glyph codes and five controls only.
TEST(ConsoleText, NeverAnEscape) {
  std::string every_byte;
  for (int round = 0; round < 3; ++round) {
    for (int code = 0; code < 256; ++code) every_byte += static_cast<char>(code);
  }
  EXPECT_EQ(text_of({every_byte}).find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace hof
