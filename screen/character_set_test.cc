#include "screen/character_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hof {
namespace {

// The character type's locale is the first of LC_ALL, LC_CTYPE and LANG that is set and not
// empty; with none, the C locale.
TEST(CharacterSet, LocaleOfTheCharacterType) {
  struct Case {
    // Filled by position, so the rows depend on the order in which TerminalEnvironment declares
    // its fields.
    TerminalEnvironment environment;
    std::string locale;
  };
  // Each row empties one more variable, so the next in line has to be taken, until "C" is left.
  // TERM and the system's codeset stay empty because the lookup does not read them.
  const std::vector<Case> cases = {
      {{"de_DE.UTF-8", "fr_FR.ISO-8859-1", "en_US.KOI8-R", "", ""}, "de_DE.UTF-8"},
      {{"", "fr_FR.ISO-8859-1", "en_US.KOI8-R", "", ""}, "fr_FR.ISO-8859-1"},
      {{"", "", "en_US.KOI8-R", "", ""}, "en_US.KOI8-R"},
      {{"", "", "", "", ""}, "C"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(character_type_locale(c.environment), c.locale) << c.locale;
  }
}

// The choice from TERM, the locale's name and the system's codeset for it.
TEST(CharacterSet, ChoiceFromTheEnvironment) {
  struct Case {
    const char* story;
    TerminalEnvironment environment;  // LC_ALL, LC_CTYPE, LANG, TERM, system's codeset
    CharacterSetChoice choice;
  };
  // The codeset takes part in the comparison, so these three also require it to be empty; the
  // eight_bit rows spell out the name they expect.
  const CharacterSetChoice utf8{CharacterSet::utf8, ""};
  const CharacterSetChoice cp437{CharacterSet::cp437, ""};
  const CharacterSetChoice ascii{CharacterSet::ascii, ""};
  // Several rows pin down precedence: LC_ALL "C" hides a UTF-8 LANG, TERM "ansi" beats a UTF-8
  // locale, and the system's "UTF-8" beats the "ISO-8859-1" in the name. "ansi-m" and "xterm-ansi"
  // guard the TERM match, since "ansi" counts only as the whole name.
  const std::vector<Case> cases = {
      {"a UTF-8 locale the system knows", {"", "", "en_US.UTF-8", "xterm", "UTF-8"}, utf8},
      {"a UTF-8 locale the system lacks", {"", "", "en_US.utf8", "xterm", ""}, utf8},
      {"the C locale", {"C", "", "en_US.UTF-8", "xterm", "ANSI_X3.4-1968"}, ascii},
      {"the C locale, system not asked", {"", "", "", "xterm-256color", ""}, ascii},
      {"POSIX", {"", "POSIX", "", "vt100", ""}, ascii},
      {"a locale without a codeset", {"", "", "en_US", "xterm", ""}, ascii},
      {"an ASCII codeset", {"", "", "en_US.US-ASCII", "xterm", ""}, ascii},
      {"a CP437 codeset", {"", "", "en_US.CP437", "xterm", ""}, cp437},
      {"an IBM437 codeset", {"", "", "", "xterm", "IBM437"}, cp437},
      {"ibm-437 in other case", {"", "", "xx.ibm-437", "xterm", ""}, cp437},
      {"TERM ansi wins over UTF-8", {"C.UTF-8", "", "", "ansi", "UTF-8"}, cp437},
      {"TERM ansi-bbs", {"", "", "C", "ansi-bbs", ""}, cp437},
      {"TERM ansi.sys family", {"", "", "C", "ansi.sysk", ""}, cp437},
      {"TERM pcansi family", {"", "", "C", "pcansi-m", ""}, cp437},
      {"TERM syncterm family", {"", "", "C", "syncterm-256color", ""}, cp437},
      {"TERM ansi-m is no PC terminal", {"", "", "C.UTF-8", "ansi-m", ""}, utf8},
      {"TERM xterm-ansi is no PC terminal", {"", "", "C.UTF-8", "xterm-ansi", ""}, utf8},
      {"ISO-8859-1 from the system",
       {"", "", "de_DE", "xterm", "ISO-8859-1"},
       {CharacterSet::eight_bit, "ISO-8859-1"}},
      {"ISO-8859-15 from the name",
       {"", "", "de_DE.ISO-8859-15@euro", "xterm", ""},
       {CharacterSet::eight_bit, "ISO-8859-15"}},
      {"KOI8-R from LC_CTYPE",
       {"", "ru_RU.KOI8-R", "en_US.UTF-8", "xterm", ""},
       {CharacterSet::eight_bit, "KOI8-R"}},
      {"the system's codeset wins over the name's",
       {"", "", "en_US.ISO-8859-1", "xterm", "UTF-8"},
       utf8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_character_set(c.environment), c.choice) << c.story;
  }
}

// The system's codeset is asked only where the name alone could mislead: the name of the C and
// POSIX locales, of a UTF-8 locale, and a PC ANSI terminal give the choice that the system's
// codeset would; any other name may stand for another codeset.
TEST(CharacterSet, SystemCodesetNeededOnlyWhereTheNameCouldMislead) {
  struct Case {
    const char* story;
    TerminalEnvironment environment;  // without the system's codeset
    bool needed;
  };
  const std::vector<Case> cases = {
      {"nothing set: the C locale", {"", "", "", "xterm", ""}, false},
      {"C", {"", "", "C", "xterm", ""}, false},
      {"POSIX", {"POSIX", "", "en_US.ISO-8859-1", "xterm", ""}, false},
      {"a UTF-8 locale", {"", "", "en_US.UTF-8", "xterm", ""}, false},
      {"utf8 in other spelling", {"", "de_DE.utf8", "", "xterm", ""}, false},
      {"a PC ANSI terminal", {"", "", "de_DE", "ansi-bbs", ""}, false},
      {"a name without a codeset", {"", "", "de_DE", "xterm", ""}, true},
      {"an 8-bit codeset", {"", "", "de_DE.ISO-8859-1", "xterm", ""}, true},
      {"a UTF-8 name behind an 8-bit LC_ALL", {"ru_RU.KOI8-R", "", "C.UTF-8", "xterm", ""}, true},
      {"C.UTF-8 behind an empty LC_ALL", {"", "", "C.UTF-8", "vt100", ""}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(needs_system_codeset(c.environment), c.needed) << c.story;
  }
}

}  // namespace
}  // namespace hof
