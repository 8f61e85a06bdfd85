// The screen's view of a text of the board's code page: what a terminal shows for its bytes.
#pragma once

#include <string>
#include <string_view>

namespace hof::e2e {

// The bytes of a code page 437 text as the UTF-8 of their usual glyphs; bytes below 128 stay as
// they are. A test compares a file's line with a screen row through it.
std::string cp437_to_utf8(std::string_view text);

}  // namespace hof::e2e
