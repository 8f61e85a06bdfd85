// Test support: what a terminal of each character set shows for the codes and attributes
// that the renderer's tests draw with, written out here, and the check that an emulated
// terminal shows a cell model so.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "screen/cell_screen.h"
#include "screen/character_set.h"
#include "screen/glyph_table.h"
#include "tests/support/emulated_terminal.h"

namespace hof {

// ISO-8859-1 as a converter gives it: the characters below 256 as their own byte.
inline std::string latin1(char32_t character) {
  if (character >= 0x100) return "";
  return std::string(1, static_cast<char>(character));
}

inline GlyphTable glyphs_for(CharacterSet set) {
  return set == CharacterSet::eight_bit ? GlyphTable(set, latin1) : GlyphTable(set);
}

inline constexpr CharacterSet kAllSets[] = {CharacterSet::utf8, CharacterSet::cp437,
                                            CharacterSet::eight_bit, CharacterSet::ascii};

// What a terminal of each character set shows for the codes that these tests draw with.
struct ShownGlyph {
  std::uint8_t code;
  char32_t utf8, cp437, latin1, ascii;
};
inline const ShownGlyph kAlphabet[] = {
    {' ', U' ', U' ', U' ', U' '},  {0x00, U' ', U' ', U' ', U' '},
    {'A', U'A', U'A', U'A', U'A'},  {'a', U'a', U'a', U'a', U'a'},
    {'q', U'q', U'q', U'q', U'q'},  {'~', U'~', U'~', U'~', U'~'},
    {0x82, U'é', U'é', U'é', U'e'}, {0xC9, U'╔', U'╔', U'┌', U'┌'},
    {0xCD, U'═', U'═', U'─', U'─'}, {0xBA, U'║', U'║', U'│', U'│'},
    {0xBB, U'╗', U'╗', U'┐', U'┐'}, {0xDB, U'█', U'█', U'#', U'#'},
    {0xB1, U'▒', U'▒', U'▒', U'▒'}, {0xF8, U'°', U'°', U'°', U'°'},
    {0xFE, U'■', U'■', U'#', U'#'}, {0xFF, U'\u00A0', U'\u00A0', U'\u00A0', U' '},
    {0x01, U'☺', U'o', U'o', U'o'}, {0x07, U'•', U'∙', U'·', U'·'},
    {0x1B, U'←', U'<', U'<', U'<'}, {0x80, U'Ç', U'Ç', U'Ç', U'C'},
    {0xA5, U'Ñ', U'Ñ', U'Ñ', U'N'},
};

// The libvterm palette indices of chosen attributes; -1 is the terminal's own colour.
struct Colours {
  std::uint8_t attribute;
  int foreground;
  int background;
};
inline const Colours kPalette[] = {
    {0x07, -1, -1}, {0x00, 0, 0},  {0x01, 4, 0},  {0x04, 1, 0}, {0x0E, 11, 0}, {0x0B, 14, 0},
    {0x0F, 15, 0},  {0x1F, 15, 4}, {0x70, 0, 7},  {0x8C, 9, 8}, {0x36, 3, 6},  {0xCA, 10, 9},
    {0x5D, 13, 5},  {0x63, 6, 3},  {0x09, 12, 0}, {0x0C, 9, 0},
};

// Whether the terminal shows the cell as the model holds it: its glyph (printable ASCII shows
// as itself in every set), and its colours (a blank shows only its background).
inline ::testing::AssertionResult shows(const EmulatedTerminal& terminal, const CellScreen& screen,
                                        CharacterSet set, int row, int column) {
  const Cell& cell = screen.at(row, column);
  const ShownGlyph* glyph = nullptr;
  for (const ShownGlyph& known : kAlphabet) {
    if (known.code == cell.code) glyph = &known;
  }
  const char32_t ascii = cell.code;
  const ShownGlyph printable{cell.code, ascii, ascii, ascii, ascii};
  if (glyph == nullptr && cell.code > 32 && cell.code < 127) glyph = &printable;
  const Colours* colours = nullptr;
  for (const Colours& known : kPalette) {
    if (known.attribute == cell.attribute) colours = &known;
  }
  if (glyph == nullptr || colours == nullptr) {
    return ::testing::AssertionFailure() << "code " << int{cell.code} << " attribute "
                                         << int{cell.attribute} << " not in the test's tables";
  }
  const char32_t expected = set == CharacterSet::utf8    ? glyph->utf8
                            : set == CharacterSet::cp437 ? glyph->cp437
                            : set == CharacterSet::ascii ? glyph->ascii
                                                         : glyph->latin1;
  const EmulatedCell shown = terminal.cell(row, column);
  if (shown.glyph != expected) {
    return ::testing::AssertionFailure()
           << "code " << int{cell.code} << " at " << row << "," << column << " shows U+" << std::hex
           << static_cast<std::uint32_t>(shown.glyph);
  }
  const bool blank = expected == U' ';
  if (shown.background != colours->background ||
      (!blank && shown.foreground != colours->foreground)) {
    return ::testing::AssertionFailure()
           << "attribute " << int{cell.attribute} << " at " << row << "," << column << " shows "
           << shown.foreground << " on " << shown.background;
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult shows_all(const EmulatedTerminal& terminal,
                                            const CellScreen& screen,
                                            CharacterSet set = CharacterSet::utf8) {
  for (int row = 1; row <= screen.rows; ++row) {
    for (int column = 1; column <= screen.columns; ++column) {
      auto result = shows(terminal, screen, set, row, column);
      if (!result) return result;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace hof
