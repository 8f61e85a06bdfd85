// The terminals that the end-to-end runs try, one per character set that the program can choose:
// the environment that makes it choose so, the codeset in which the test's screen decodes the
// bytes, and what such a terminal shows for a text of the board's code page.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/terminal_bytes.h"

namespace hof::e2e {

struct TerminalMode {
  std::string name;                      // for test names: letters and digits only
  std::vector<std::string> environment;  // the whole environment of the run
  TerminalCodeset codeset;
};

// A mode shows by its name, in a parameterised test's listing too, so that the test reads the
// same in every build (not as the bytes of the record).
void PrintTo(const TerminalMode& mode, std::ostream* out);

// UTF-8; code page 437 by the locale and by a PC ANSI terminal's TERM; ISO-8859-1; the C
// locale (ASCII).
std::vector<TerminalMode> terminal_modes();

// The run's plain environment with the locale variables and TERM set so.
std::vector<std::string> environment_with(std::string_view locale, std::string_view term);

// What a terminal of the codeset shows for a code page 437 text, as UTF-8: the glyphs
// themselves, or what stands in for them (a line of the DEC special graphics set as libvterm
// draws it, or an ASCII look-alike). Written out here independently of the program's tables.
// The codes 0, 7..10, 13, 26 and 27, which the console driver and the line files act on, are
// not covered.
std::string shown_text(std::string_view text, TerminalCodeset codeset);

}  // namespace hof::e2e
