/*
 * Translates text byte by byte, remembering which G0 set the output has selected, so that a
 * designation is written only when a glyph needs the other set.
 */
#include "screen/glyph_text.h"

#include <cstdint>

#include "screen/control_codes.h"
#include "screen/sequences.h"

namespace hof {
namespace {

bool passes_as_control(std::uint8_t code) {
  return code == kBell || code == kBackspace || code == kTab || code == kLineFeed ||
         code == kCarriageReturn;
}

}  // namespace

std::string glyph_text(const GlyphTable& glyphs, std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  bool in_graphics = false;
  const auto select = [&](bool graphics) {
    // Where the table knows no G0 sets, in_graphics stays false and the closing select(false) adds
    // nothing.
    if (graphics == in_graphics || !glyphs.knows_g0_sets()) return;
    bytes += graphics ? sequence::kGraphicsSet : sequence::kAsciiSet;
    in_graphics = graphics;
  };
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    // Controls leave the selected set alone: in ASCII, C4 CR LF C4 gives one ESC ( 0 before the
    // first q, not two.
    if (passes_as_control(code)) {
      bytes += c;
      continue;
    }
    const Glyph& glyph = glyphs.glyph(code);
    if (glyph.set == GlyphSet::graphics) select(true);
    if (glyph.set == GlyphSet::ascii) select(false);
    bytes += glyph.bytes;
  }
  select(false);
  return bytes;
}

}  // namespace hof
