// The controlling terminal's character set, chosen once at the start from the process's
// environment (LC_ALL, LC_CTYPE, LANG, TERM) and the system's locales, and the glyphs in it.
#pragma once

#include <optional>
#include <string>

#include "screen/character_set.h"
#include "screen/glyph_table.h"

namespace hof {

// The environment as the process received it, with the system's codeset for its locale where
// the choice needs it (needs_system_codeset).
TerminalEnvironment terminal_environment();

// A converter into the codeset through the system's iconv; nullopt when the system cannot
// convert into it.
std::optional<CodesetEncoder> codeset_encoder(const std::string& codeset);

// The glyphs of the terminal's character set. An 8-bit codeset that the system cannot convert
// into is taken as plain ASCII.
GlyphTable terminal_glyph_table();

}  // namespace hof
