/*
 * Translates text to UTF-8 one byte at a time and without state, copying the lower half and
 * looking up the upper half in a table kept in code order.
 */
#include "tests/e2e/cp437.h"

namespace hof::e2e {
namespace {

// The glyphs of the bytes 128 to 255, sixteen to a line.
constexpr std::string_view kUpperHalf[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
};

}  // namespace

std::string cp437_to_utf8(std::string_view text) {
  std::string glyphs;
  for (char c : text) {
    // Where char is signed, 0xC9 would be -55, pass the test below and be copied raw.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 128) {
      glyphs += c;
    } else {
      // 0xC9 is 201, so entry 73, "╔": one byte in, three out.
      glyphs += kUpperHalf[byte - 128];
    }
  }
  return glyphs;
}

}  // namespace hof::e2e
