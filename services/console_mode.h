// The program's display mode on this host: the terminal's size as the console services use it.
#pragma once

#include "host/display.h"

namespace hof {

// The display's size now, 25 x 80 when it cannot tell (or tells no cells at all), kept within
// 2..255 rows and 1..255 columns (a text window needs a row above the last one).
DisplaySize usable_display_size(Display& display);

}  // namespace hof
