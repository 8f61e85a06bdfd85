// Tests of a text written as glyphs for a terminal that is not the console: the glyphs of each
// character set, the five controls as they are, and never another control byte or sequence.
#include "screen/glyph_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/visible_bytes.h"

namespace hof {
namespace {

// Each character set's glyphs, with the designations that the ASCII one needs.
TEST(GlyphText, InEachCharacterSet) {
  struct Case {
    std::string story;
    CharacterSet set;
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"UTF-8: letters, controls, a smiley, an arrow, a line, a blank for 0", CharacterSet::utf8,
       std::string("Ab\r\n\t\b\x07\x01\x1b\xc4\x00", 11),
       "Ab\r\n\t\b\x07\xe2\x98\xba\xe2\x86\x90\xe2\x94\x80 "},
      {"ASCII: a line in the graphics set, and back for a letter", CharacterSet::ascii, "\xc4\xc4x",
       "\x1b(0qq\x1b(Bx"},
      {"ASCII: never left in the graphics set", CharacterSet::ascii, "a\xc4", "a\x1b(0q\x1b(B"},
      {"ASCII: a line end inside the graphics set", CharacterSet::ascii, "\xc4\r\n\xc4",
       "\x1b(0q\r\nq\x1b(B"},
      {"code page 437: the codes themselves, no designations", CharacterSet::cp437, "\xc4\xcdZ",
       "\xc4\xcdZ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(visible(glyph_text(GlyphTable(c.set), c.text)), visible(c.bytes)) << c.story;
  }
}

// Whatever the text, only the five controls, glyph bytes and the two designations come out: no
// other control byte, no DEL, no sequence.
TEST(GlyphText, NoOtherControlBytes) {
  std::string every_code;
  for (int code = 0; code < 256; ++code) every_code += static_cast<char>(code);
  for (const CharacterSet set :
       {CharacterSet::utf8, CharacterSet::cp437, CharacterSet::ascii, CharacterSet::eight_bit}) {
    std::string bytes = glyph_text(GlyphTable(set), every_code);
    for (const std::string_view designation : {"\x1b(0", "\x1b(B"}) {
      for (auto at = bytes.find(designation); at != std::string::npos;
           at = bytes.find(designation)) {
        bytes.erase(at, designation.size());
      }
    }
    std::string stray;
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      const bool control = byte < 32 || byte == 127;
      if (control && byte != 7 && byte != 8 && byte != 9 && byte != 10 && byte != 13) stray += c;
    }
    EXPECT_EQ(visible(stray), "") << "character set " << static_cast<int>(set);
  }
}

}  // namespace
}  // namespace hof
