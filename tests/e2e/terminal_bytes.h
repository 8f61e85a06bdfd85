// Reading the raw bytes that a program sent to its terminal, or wrote into a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hof::e2e {

// The bytes with ESC shown as "\e", CR as "\r", LF as "\n", other controls and bytes above 126
// as "\xNN": for failure messages.
std::string visible(std::string_view bytes);

// The escape and control sequences in a terminal byte stream that a renderer of a cell model has
// no business sending. Allowed are only: cursor placement and movement (CSI H f A B C D E F G d),
// erasing (CSI J K X), SGR (CSI m), cursor visibility and auto-wrap (CSI ? 25 h/l, CSI ? 7 h/l),
// cursor shape (CSI n SP q), saving and restoring the cursor (ESC 7, ESC 8), the choice of the
// ASCII or the line-drawing set (ESC ( B, ESC ( 0), the controls BEL,
// BS, TAB, LF and CR, and well-formed UTF-8 without C1 controls. So an OSC (titles, clipboard),
// a DCS, a device query ("ESC [ 6 n", "ESC [ c"), another private mode (an alternate screen), a
// reset, a C1 control, a stray byte or an escape cut off at the end is found. Each finding is
// given as visible() shows it, in the order of the stream.
std::vector<std::string> foreign_sequences(std::string_view bytes);

}  // namespace hof::e2e
