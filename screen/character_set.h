// The terminal's own character set, in which the display's glyphs go out: chosen once at the
// start from the locale (LC_ALL, LC_CTYPE, LANG) and TERM. The choice is a pure function of
// those strings, so that it can be fed any environment.
#pragma once

#include <string>

namespace hof {

enum class CharacterSet {
  utf8,       // every glyph as its Unicode character
  cp437,      // the codes themselves, for the PC ANSI terminals of the BBS world
  eight_bit,  // another 8-bit codeset (ISO-8859-1, KOI8-R...), through a converter
  ascii,      // plain ASCII, with the DEC special graphics set for lines and blocks
};

// What the environment tells about the terminal. Each variable as the process received it,
// empty when it is not set; and the codeset that the system names for the locale that those
// variables select, empty when the system does not know that locale.
struct TerminalEnvironment {
  std::string lc_all;
  std::string lc_ctype;
  std::string lang;
  std::string term;
  std::string system_codeset;
};

struct CharacterSetChoice {
  CharacterSet set = CharacterSet::ascii;
  std::string codeset;  // for eight_bit: the codeset's name, for the converter
  friend bool operator==(const CharacterSetChoice&, const CharacterSetChoice&) = default;
};

// The locale of the character type: the first of LC_ALL, LC_CTYPE and LANG that is set and
// not empty, else "C".
std::string character_type_locale(const TerminalEnvironment& environment);

// The choice, in this order: a TERM that names a PC ANSI terminal (ansi, ansi-bbs, ansi.sys*,
// pcansi*, syncterm*) takes code page 437, whatever the locale says, since such a terminal
// shows nothing else. Otherwise the locale's codeset decides: the system's name for it, or,
// when the system does not know the locale, the codeset written in its name ("xx_YY.CODESET",
// "@modifier" left out). CP437 and IBM437 take code page 437, UTF-8 takes UTF-8, the C and
// POSIX locales, ASCII and a locale without a known codeset take ASCII, and any other codeset
// is an 8-bit one. Codeset names are compared without regard to case, "-" or "_".
CharacterSetChoice choose_character_set(const TerminalEnvironment& environment);

// Whether the choice needs the system's codeset: not for a PC ANSI terminal, the C and POSIX
// locales, or a locale whose name says UTF-8 (the system can name no other codeset for it), for
// which the name alone gives the choice that the system's codeset would, and the locale need not
// be loaded.
bool needs_system_codeset(const TerminalEnvironment& environment);

}  // namespace hof
