#include "host/posix/character_set_choice.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "tests/support/child_process.h"

namespace hof {
namespace {

// The system's converters give a codeset's single bytes, and nothing for what it lacks.
TEST(TerminalCharacterSet, ConvertersOfTheSystem) {
  const auto latin1 = codeset_encoder("ISO-8859-1");
  ASSERT_TRUE(latin1.has_value());
  EXPECT_EQ((*latin1)(U'A'), "A");
  EXPECT_EQ((*latin1)(U'é'), "\xE9");
  EXPECT_EQ((*latin1)(U'╔'), "");
  const auto koi8 = codeset_encoder("KOI8-R");
  ASSERT_TRUE(koi8.has_value());
  EXPECT_EQ((*koi8)(U'╔'), "\xA5");
  EXPECT_EQ((*koi8)(U'█'), "\x8D");
  EXPECT_EQ((*koi8)(U'é'), "");
  EXPECT_FALSE(codeset_encoder("NO-SUCH-CODESET").has_value());
  // A converter's own stand-in ("?" when it transliterates) counts as lacking the character.
  const auto transliterating = codeset_encoder("ISO-8859-1//TRANSLIT");
  ASSERT_TRUE(transliterating.has_value());
  EXPECT_EQ((*transliterating)(U'é'), "\xE9");
  EXPECT_EQ((*transliterating)(U'╔'), "");

  // KOI8-R has the double lines above 159; its blocks and shades lie among the C1 controls.
  const GlyphTable table(CharacterSet::eight_bit, *koi8);
  EXPECT_EQ(table.glyph(0xC9).bytes, "\xA5");
  EXPECT_EQ(table.glyph(0xDB).bytes, "#");
  EXPECT_EQ(table.glyph(0xB1).bytes, "a");
  EXPECT_EQ(table.glyph(0xB1).set, GlyphSet::graphics);
}

// The environment as the process has it, the system's codeset for its locale where the name
// alone could mislead (not for C, a UTF-8 locale or a PC ANSI terminal; a locale that this system
// lacks has none), and the glyphs chosen from them; the process's own locale stays as it was. Each
// case runs in a child process of its own, whose environment it sets; the child's exit status tells
// what differed.
TEST(TerminalCharacterSet, ChosenFromTheProcessEnvironment) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    const char* term;
    const char* system_codeset;
    // The bytes of codes 0x82 and 0xC9, which tell the four character sets apart: ASCII,
    // UTF-8, an 8-bit codeset (here ISO-8859-1) and code page 437.
    const char* e_acute;
    const char* box_corner;
  };
  const Case cases[] = {
      {"", "C", "C.UTF-8", "xterm", "", "e", "l"},
      {"C.UTF-8", "C", "", "xterm", "", "\xC3\xA9", "\xE2\x95\x94"},
      {"en_US.ISO-8859-1", "", "", "xterm", "", "\xE9", "l"},
      {"xx_YY.NO-SUCH-CODESET", "", "", "xterm", "", "e", "l"},
      {"C.UTF-8", "", "", "ansi", "", "\x82", "\xC9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lc_all);
    const int status = exit_status_of_child([&c] {
      setenv("LC_ALL", c.lc_all, 1);
      setenv("LC_CTYPE", c.lc_ctype, 1);
      setenv("LANG", c.lang, 1);
      setenv("TERM", c.term, 1);
      const TerminalEnvironment environment = terminal_environment();
      if (environment.lc_all != c.lc_all || environment.lc_ctype != c.lc_ctype ||
          environment.lang != c.lang || environment.term != c.term) {
        return 1;
      }
      if (environment.system_codeset != c.system_codeset) return 2;
      const GlyphTable table = terminal_glyph_table();
      if (table.glyph(0x82).bytes != c.e_acute) return 3;
      if (table.glyph(0xC9).bytes != c.box_corner) return 4;
      if (std::string(std::setlocale(LC_CTYPE, nullptr)) != "C") return 5;
      return 0;
    });
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
}  // namespace hof
