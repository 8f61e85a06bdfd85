// The glyphs of code page 437, the display's character set, and what can stand in for them on
// a terminal that lacks them: a character of the DEC special graphics set (line and block
// drawing), or a plain ASCII look-alike. Every code has a glyph, the control codes 1..31 and 127
// included (a smiley, an arrow, and so on); code 0 shows as a blank.
#pragma once

#include <cstdint>
#include <string>

namespace hof {

// The Unicode character of the code's glyph; a blank for 0.
char32_t cp437_unicode(std::uint8_t code);

// The UTF-8 bytes of a Unicode character.
std::string utf8_of(char32_t character);

// The byte that shows a look-alike of the code's glyph while the terminal's G0 set is the DEC
// special graphics set (ESC ( 0): a line or corner for every box-drawing glyph, single or
// double, the checkerboard for the shades, and a few symbols; 0 when that set has none.
std::uint8_t dec_graphics_stand_in(std::uint8_t code);

// A printable ASCII character (32..126) that looks like the code's glyph: the code itself when
// it is printable ASCII, a letter without its accent, a sign of a similar shape, or "?" where
// nothing fits.
char ascii_look_alike(std::uint8_t code);

// A code that a code page 437 terminal can be sent as a byte (32..126 or 128..255) and that
// looks like the code's glyph: the code itself, except for the control codes 0..31 and 127,
// which a terminal would act on.
std::uint8_t cp437_safe_code(std::uint8_t code);

}  // namespace hof
