#include "screen/glyph_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hof {
namespace {

// ISO-8859-1 as a converter would give it: the characters below 256 as their own byte.
std::string latin1(char32_t character) {
  if (character >= 0x100) return "";
  return std::string(1, static_cast<char>(character));
}

struct Expected {
  std::string bytes;
  GlyphSet set;
};

constexpr GlyphSet kEither = GlyphSet::either;
constexpr GlyphSet kAscii = GlyphSet::ascii;
constexpr GlyphSet kGraphics = GlyphSet::graphics;

// The bytes and the G0 set of chosen glyphs in each character set: box and block drawing,
// accented letters, the glyphs of control codes, and the bytes that are C1 controls in 8 bits.
TEST(GlyphTable, GlyphsInEachCharacterSet) {
  struct Case {
    std::uint8_t code;
    const char* story;
    Expected utf8, cp437, latin1, ascii;
  };
  const std::vector<Case> cases = {
      {0xC9,
       "box corner",
       {"\xE2\x95\x94", kEither},
       {"\xC9", kEither},
       {"l", kGraphics},
       {"l", kGraphics}},
      {0xCD,
       "double line",
       {"\xE2\x95\x90", kEither},
       {"\xCD", kEither},
       {"q", kGraphics},
       {"q", kGraphics}},
      {0xB3,
       "single line",
       {"\xE2\x94\x82", kEither},
       {"\xB3", kEither},
       {"x", kGraphics},
       {"x", kGraphics}},
      {0xDB,
       "full block",
       {"\xE2\x96\x88", kEither},
       {"\xDB", kEither},
       {"#", kAscii},
       {"#", kAscii}},
      {0xB1,
       "shade",
       {"\xE2\x96\x92", kEither},
       {"\xB1", kEither},
       {"a", kGraphics},
       {"a", kGraphics}},
      {0x82, "e acute", {"\xC3\xA9", kEither}, {"\x82", kEither}, {"\xE9", kEither}, {"e", kAscii}},
      {0x80,
       "C cedilla",
       {"\xC3\x87", kEither},
       {"\x80", kEither},
       {"\xC7", kEither},
       {"C", kAscii}},
      {0x9B,
       "cent (CSI as a C1 byte)",
       {"\xC2\xA2", kEither},
       {"\x9B", kEither},
       {"\xA2", kEither},
       {"c", kAscii}},
      {0xE1, "sharp s", {"\xC3\x9F", kEither}, {"\xE1", kEither}, {"\xDF", kEither}, {"B", kAscii}},
      {0xF8,
       "degree",
       {"\xC2\xB0", kEither},
       {"\xF8", kEither},
       {"\xB0", kEither},
       {"f", kGraphics}},
      {0x9E, "peseta", {"\xE2\x82\xA7", kEither}, {"\x9E", kEither}, {"P", kAscii}, {"P", kAscii}},
      {0x01, "smiley", {"\xE2\x98\xBA", kEither}, {"o", kAscii}, {"o", kAscii}, {"o", kAscii}},
      {0x1B, "ESC's arrow", {"\xE2\x86\x90", kEither}, {"<", kAscii}, {"<", kAscii}, {"<", kAscii}},
      {0x07,
       "bullet",
       {"\xE2\x80\xA2", kEither},
       {"\xF9", kEither},
       {"~", kGraphics},
       {"~", kGraphics}},
      {0x0A,
       "inverse circle",
       {"\xE2\x97\x99", kEither},
       {"\xDB", kEither},
       {"#", kAscii},
       {"#", kAscii}},
      {0x0D, "note", {"\xE2\x99\xAA", kEither}, {"?", kAscii}, {"?", kAscii}, {"?", kAscii}},
      {0x7F, "house", {"\xE2\x8C\x82", kEither}, {"^", kAscii}, {"^", kAscii}, {"^", kAscii}},
      {0x00, "NUL", {" ", kEither}, {" ", kEither}, {" ", kEither}, {" ", kEither}},
      {0xFF,
       "no-break space",
       {"\xC2\xA0", kEither},
       {"\xFF", kEither},
       {"\xA0", kEither},
       {" ", kEither}},
      {'A', "capital", {"A", kAscii}, {"A", kAscii}, {"A", kAscii}, {"A", kAscii}},
      {'a', "small letter", {"a", kAscii}, {"a", kAscii}, {"a", kAscii}, {"a", kAscii}},
      {'_', "underscore", {"_", kAscii}, {"_", kAscii}, {"_", kAscii}, {"_", kAscii}},
      {'^', "caret", {"^", kAscii}, {"^", kAscii}, {"^", kAscii}, {"^", kAscii}},
      {'0', "digit", {"0", kAscii}, {"0", kAscii}, {"0", kAscii}, {"0", kAscii}},
      {' ', "blank", {" ", kEither}, {" ", kEither}, {" ", kEither}, {" ", kEither}},
  };
  const GlyphTable utf8(CharacterSet::utf8);
  const GlyphTable cp437(CharacterSet::cp437);
  const GlyphTable eight_bit(CharacterSet::eight_bit, latin1);
  const GlyphTable ascii(CharacterSet::ascii);
  const auto expect = [](const GlyphTable& table, std::uint8_t code, const Expected& expected) {
    EXPECT_EQ(table.glyph(code).bytes, expected.bytes);
    EXPECT_EQ(table.glyph(code).set, expected.set);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    expect(utf8, c.code, c.utf8);
    expect(cp437, c.code, c.cp437);
    expect(eight_bit, c.code, c.latin1);
    expect(ascii, c.code, c.ascii);
  }
}

// A converter's byte from 128 to 159 is a C1 control to many terminals, and more than one byte
// is more than one cell: the look-alike stands in. A printable ASCII byte (of a national
// variant of ASCII) is taken.
TEST(GlyphTable, EightBitTakesOnlySafeSingleBytes) {
  const GlyphTable table(CharacterSet::eight_bit, [](char32_t character) -> std::string {
    if (character == U'\u2588') return "\x8D";      // full block in KOI8-R
    if (character == U'\u2554') return "\xA5";      // box corner in KOI8-R
    if (character == U'\u00E9') return "\xA4\xA1";  // two bytes
    if (character == U'\u00FC') return "}";         // u diaeresis in the German ISO 646
    return "";
  });
  EXPECT_EQ(table.glyph(0xDB).bytes, "#");
  EXPECT_EQ(table.glyph(0xC9).bytes, "\xA5");
  EXPECT_EQ(table.glyph(0xC9).set, GlyphSet::either);
  EXPECT_EQ(table.glyph(0x82).bytes, "e");
  EXPECT_EQ(table.glyph(0x81).bytes, "}");
  EXPECT_EQ(table.glyph(0x81).set, GlyphSet::ascii);
  // Without a converter an 8-bit terminal gets plain ASCII and the graphics set.
  const GlyphTable unconverted(CharacterSet::eight_bit);
  EXPECT_EQ(unconverted.glyph(0x82).bytes, "e");
  EXPECT_EQ(unconverted.glyph(0xC9).bytes, "l");
}

// Whatever the code, a glyph is one cell of bytes that no terminal acts on: never a C0 control
// or DEL, in ASCII never a byte above 127, in 8 bits never a C1 control, in UTF-8 exactly one
// well-formed character, in code page 437 one byte; the graphics set only for its own letters,
// and no ASCII byte but the blank in either set.
TEST(GlyphTable, EveryGlyphIsOneSafeCell) {
  struct Tested {
    CharacterSet set;
    GlyphTable table;
  };
  const Tested tested[] = {{CharacterSet::utf8, GlyphTable(CharacterSet::utf8)},
                           {CharacterSet::cp437, GlyphTable(CharacterSet::cp437)},
                           {CharacterSet::eight_bit, GlyphTable(CharacterSet::eight_bit, latin1)},
                           {CharacterSet::ascii, GlyphTable(CharacterSet::ascii)}};
  for (const auto& [set, table] : tested) {
    SCOPED_TRACE(static_cast<int>(set));
    for (int code = 0; code < 256; ++code) {
      SCOPED_TRACE(code);
      const Glyph& glyph = table.glyph(static_cast<std::uint8_t>(code));
      ASSERT_FALSE(glyph.bytes.empty());
      for (char c : glyph.bytes) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 32 && byte != 127) << int{byte};
        if (set == CharacterSet::ascii) {
          EXPECT_LT(byte, 128);
        }
        if (set == CharacterSet::eight_bit) {
          EXPECT_TRUE(byte < 128 || byte >= 160) << int{byte};
        }
      }
      const auto lead = static_cast<unsigned char>(glyph.bytes[0]);
      if (set == CharacterSet::utf8) {
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        EXPECT_EQ(glyph.bytes.size(), length);
        for (std::size_t i = 1; i < glyph.bytes.size(); ++i) {
          EXPECT_EQ(static_cast<unsigned char>(glyph.bytes[i]) & 0xC0, 0x80);
        }
        if (lead == 0xC2) {  // not a C1 control
          EXPECT_GE(static_cast<unsigned char>(glyph.bytes[1]), 0xA0);
        }
      } else {
        EXPECT_EQ(glyph.bytes.size(), 1u);
      }
      if (glyph.set == GlyphSet::graphics) {
        EXPECT_TRUE(lead >= 0x60 && lead <= 0x7E) << lead;
      }
      // Only the blank shows alike in both sets; any other ASCII byte may be a glyph of some
      // terminal's line-drawing set.
      if (lead > 0x20 && lead < 0x7F) {
        EXPECT_NE(glyph.set, GlyphSet::either) << lead;
      }
    }
  }
}

// The sets that need the graphics set, and which codes look alike and which show blank.
TEST(GlyphTable, LooksAndBlanks) {
  const GlyphTable utf8(CharacterSet::utf8);
  const GlyphTable ascii(CharacterSet::ascii);
  const auto uses_graphics_set = [](const GlyphTable& table) {
    for (int code = 0; code < 256; ++code) {
      if (table.glyph(static_cast<std::uint8_t>(code)).set == GlyphSet::graphics) return true;
    }
    return false;
  };
  EXPECT_FALSE(uses_graphics_set(utf8));
  EXPECT_FALSE(uses_graphics_set(GlyphTable(CharacterSet::cp437)));
  EXPECT_TRUE(uses_graphics_set(ascii));
  EXPECT_TRUE(uses_graphics_set(GlyphTable(CharacterSet::eight_bit, latin1)));

  EXPECT_EQ(ascii.look(0x82), ascii.look('e'));   // é shows as e
  EXPECT_EQ(ascii.look(0xC9), ascii.look(0xDA));  // ╔ and ┌ are one corner
  EXPECT_NE(ascii.look('l'), ascii.look(0xDA));   // a letter l is not the corner's l
  EXPECT_NE(utf8.look(0x82), utf8.look('e'));
  EXPECT_EQ(utf8.look('e'), 'e');
  EXPECT_EQ(utf8.look(0), utf8.look(' '));
  for (const GlyphTable* table : {&utf8, &ascii}) {
    EXPECT_TRUE(table->blank(0));
    EXPECT_TRUE(table->blank(' '));
    EXPECT_FALSE(table->blank('_'));
  }
  EXPECT_TRUE(ascii.blank(0xFF));
  EXPECT_FALSE(utf8.blank(0xFF));
}

}  // namespace
}  // namespace hof
