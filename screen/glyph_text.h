// A text of display codes (code page 437) as the bytes that make a terminal of one character
// set show it: the glyphs of the glyph table, and the controls BEL, BS, TAB, LF and CR as they
// are. For a terminal that is not the console, where the run writes plain text, not frames.
#pragma once

#include <string>
#include <string_view>

#include "screen/glyph_table.h"

namespace hof {

// Every code other than those five controls becomes its glyph, so that no control byte or
// sequence of the text reaches the terminal; a glyph of the DEC special graphics set is
// written inside ESC ( 0 ... ESC ( B, and the terminal is left in its ASCII set.
std::string glyph_text(const GlyphTable& glyphs, std::string_view text);

}  // namespace hof
