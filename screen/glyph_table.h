// The bytes that show each code of the display on a terminal of one character set, chosen once
// when the table is made. A glyph that the character set lacks becomes a look-alike: a line or
// corner of the DEC special graphics set, which then needs that set in the terminal's G0, or a
// plain ASCII character.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "screen/character_set.h"

namespace hof {

// Which set a glyph's bytes need in the terminal's G0 while they are written.
enum class GlyphSet : std::uint8_t {
  either,    // they show alike in both: the blank, and bytes above 127 (8-bit bytes, UTF-8),
             // which no G0 set touches
  ascii,     // the ASCII set, ESC ( B: every printable ASCII character but the blank
  graphics,  // the DEC special graphics set, ESC ( 0: its line-drawing codes 0x60..0x7E
};

struct Glyph {
  std::string bytes;
  GlyphSet set = GlyphSet::either;
};

// Turns a Unicode character into the bytes of a codeset; empty when the codeset lacks it.
using CodesetEncoder = std::function<std::string(char32_t)>;

class GlyphTable {
 public:
  // The glyphs in the character set. eight_bit takes the codeset's bytes from the encoder and
  // uses only single bytes from 160 to 255 of it (a terminal may take 128..159 for C1
  // controls); without an encoder it is plain ASCII.
  explicit GlyphTable(CharacterSet set, const CodesetEncoder& encoder = {});

  const Glyph& glyph(std::uint8_t code) const { return glyphs_[code]; }
  // The lowest code with the same glyph: two codes look alike exactly when these agree.
  std::uint8_t look(std::uint8_t code) const { return looks_[code]; }
  // Whether the code's glyph is a single blank, so that its cell shows only its background.
  bool blank(std::uint8_t code) const { return glyphs_[code].bytes == " "; }
  // Whether the terminal takes set designations (ESC ( B): every terminal but a PC ANSI one,
  // which knows only its own code page and might show the designation as text.
  bool knows_g0_sets() const { return set_ != CharacterSet::cp437; }
  // Whether the terminal takes a scroll region (DECSTBM), as every VT100-like terminal does; a
  // PC ANSI one, whose console driver knows none, is only ever scrolled whole, by line feeds.
  bool knows_scroll_regions() const { return set_ != CharacterSet::cp437; }

 private:
  CharacterSet set_;
  std::array<Glyph, 256> glyphs_;
  std::array<std::uint8_t, 256> looks_{};
};

}  // namespace hof
