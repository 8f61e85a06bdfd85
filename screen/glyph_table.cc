#include "screen/glyph_table.h"

#include "screen/control_codes.h"
#include "screen/cp437_glyphs.h"

namespace hof {
namespace {

// 8-bit bytes from here on are characters in every codeset; those below it may be C1 controls.
constexpr unsigned char kFirstSafeHighByte = 0xA0;

// A printable ASCII character needs the ASCII set in G0, whatever the DEC special graphics set
// holds at its byte: terminals differ in how much of that set they draw as lines and symbols
// (some draw arrows and blocks for "+", ",", "-", ".", "0", others also for capital letters).
// Only the blank is the same in both: it lies outside every 94-character set that G0 can hold,
// so that no terminal draws anything but a blank for it.
Glyph ascii_glyph(std::uint8_t byte) {
  return Glyph{std::string(1, static_cast<char>(byte)),
               byte == ' ' ? GlyphSet::either : GlyphSet::ascii};
}

// What stands in for a glyph that the terminal's codeset lacks.
Glyph stand_in(std::uint8_t code) {
  if (const std::uint8_t graphic = dec_graphics_stand_in(code); graphic != 0) {
    return Glyph{std::string(1, static_cast<char>(graphic)), GlyphSet::graphics};
  }
  return ascii_glyph(static_cast<std::uint8_t>(ascii_look_alike(code)));
}

Glyph eight_bit_glyph(std::uint8_t code, const CodesetEncoder& encoder) {
  if (code == 0 || is_printable_ascii(code)) return ascii_glyph(code == 0 ? ' ' : code);
  if (encoder) {
    const std::string bytes = encoder(cp437_unicode(code));
    if (bytes.size() == 1) {
      const auto byte = static_cast<unsigned char>(bytes[0]);
      if (byte >= kFirstSafeHighByte) return Glyph{bytes, GlyphSet::either};
      if (is_printable_ascii(byte)) return ascii_glyph(byte);
    }
  }
  return stand_in(code);
}

Glyph glyph_in(CharacterSet set, std::uint8_t code, const CodesetEncoder& encoder) {
  switch (set) {
    case CharacterSet::utf8:
      if (is_printable_ascii(code) || code == 0) return ascii_glyph(code == 0 ? ' ' : code);
      return Glyph{utf8_of(cp437_unicode(code)), GlyphSet::either};
    case CharacterSet::cp437: {
      const std::uint8_t safe = cp437_safe_code(code);
      if (safe >= 128) return Glyph{std::string(1, static_cast<char>(safe)), GlyphSet::either};
      return ascii_glyph(safe);
    }
    case CharacterSet::eight_bit:
      return eight_bit_glyph(code, encoder);
    case CharacterSet::ascii:
      break;
  }
  if (is_printable_ascii(code) || code == 0) return ascii_glyph(code == 0 ? ' ' : code);
  return stand_in(code);
}

}  // namespace

GlyphTable::GlyphTable(CharacterSet set, const CodesetEncoder& encoder) : set_(set) {
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    glyphs_[byte] = glyph_in(set, byte, encoder);
    looks_[byte] = byte;
    for (int earlier = 0; earlier < code; ++earlier) {
      const Glyph& other = glyphs_[static_cast<std::size_t>(earlier)];
      if (other.bytes == glyphs_[byte].bytes && other.set == glyphs_[byte].set) {
        looks_[byte] = static_cast<std::uint8_t>(earlier);
        break;
      }
    }
  }
}

}  // namespace hof
