// Reading the raw bytes that a program sent to its terminal, or wrote into a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/visible_bytes.h"

namespace hof::e2e {

// The character set in which a test's terminal takes the bytes above 127.
enum class TerminalCodeset {
  utf8,    // well-formed UTF-8 without C1 controls
  cp437,   // a PC ANSI terminal: every byte from 128 to 255 is a glyph
  latin1,  // an 8-bit terminal: 160 to 255 are glyphs, 128 to 159 C1 controls
  ascii,   // nothing above 127
};

// The first bytes of every frame of the run: it hides the cursor while it draws. Neither a shell
// nor the job shell ever hides it, so these bytes tell the run's frames apart from theirs.
inline constexpr std::string_view kFrameStart = "\x1b[?25l";

// The escape and control sequences in a terminal byte stream that a renderer of a cell model has
// no business sending. Allowed are only: cursor placement and movement (CSI H f A B C D E F G d),
// erasing (CSI J and K up to the whole screen or row, CSI X), SGR (CSI m), cursor visibility and
// auto-wrap (CSI ? 25 h/l, CSI ? 7 h/l), cursor shape (CSI n SP q), saving and restoring the
// cursor (ESC 7, ESC 8), a scroll region (CSI t ; b r) that is the whole window again (CSI r)
// by the stream's end, on any but a cp437 terminal, the ASCII set in G0 (ESC ( B) and G0 in use
// (SI) on any but a cp437 terminal, the DEC special graphics set in G0 (ESC ( 0) on a latin1 or
// ascii terminal, the controls BEL, BS, TAB, LF and CR, and the bytes above 127 that the codeset
// makes glyphs. So an OSC (titles, clipboard), a DCS, a device query ("ESC [ 6 n", "ESC [ c"),
// another private mode (an alternate screen), an erase of the scroll-back (CSI 3 J), a reset,
// another set designation, a C1 control, a stray byte or an escape cut off at the end is found.
// Each finding is given as visible() shows it, in the order of the stream.
std::vector<std::string> foreign_sequences(std::string_view bytes,
                                           TerminalCodeset codeset = TerminalCodeset::utf8);

}  // namespace hof::e2e
