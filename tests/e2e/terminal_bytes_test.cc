#include "tests/e2e/terminal_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hof::e2e {
namespace {

// Per codeset: the G0 designations that a renderer sends, the bytes above 127 that are glyphs
// there, and the erases that stay on the screen; everything else is found.
TEST(ForeignSequencesTest, WhatEachCodesetAllows) {
  struct Case {
    std::string bytes;
    TerminalCodeset codeset;
    std::vector<std::string> found;
  };
  using enum TerminalCodeset;
  const Case cases[] = {
      {"\x1b(B\x0f", utf8, {}},
      {"\x1b(B\x0f", ascii, {}},
      {"\x1b(B\x0f", cp437, {"\\e(B\\x0F"}},
      {"\x0e", utf8, {"\\x0E"}},
      {"\x1b(0lqk\x1b(B", ascii, {}},
      {"\x1b(0lqk\x1b(B", latin1, {}},
      {"\x1b(0lqk\x1b(B", utf8, {"\\e(0lqk"}},
      {"\x1b(0lqk\x1b(B", cp437, {"\\e(0lqk", "\\e(B"}},
      {"\x1b(A\x1b)0", ascii, {"\\e(A", "\\e)0"}},
      {"\xC9\xCD\x82\x9B\x80\xFF", cp437, {}},
      {"\xE9\xA0\xFF", latin1, {}},
      {"a\x85"
       "b\x9B",
       latin1,
       {"\\x85 (not a glyph of the codeset)", "\\x9B (not a glyph of the codeset)"}},
      {"\xE9", ascii, {"\\xE9 (not a glyph of the codeset)"}},
      {"\xC3\xA9", utf8, {}},
      {"\xE9", utf8, {"\\xE9 (not UTF-8, or a C1 control)"}},
      {"\x1b[2J\x1b[J\x1b[0J\x1b[1K\x1b[K\x1b[2K", utf8, {}},
      {"\x1b[3J", utf8, {"\\e[3J"}},
      {"\x1b[5K", ascii, {"\\e[5K"}},
      {"\x1b[?7l\x1b[?7h\r\n\b\x1b[3d\x1b[12G", ascii, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(foreign_sequences(c.bytes, c.codeset), c.found)
        << visible(c.bytes) << " in codeset " << static_cast<int>(c.codeset);
  }
}

}  // namespace
}  // namespace hof::e2e
