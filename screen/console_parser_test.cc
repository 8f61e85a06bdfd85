#include "screen/console_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace hof {
namespace {

// One action as text: 'A' for a glyph ('B3' in hex outside printable ASCII), ^M for a control
// code, "ESC 7" and "CSI 1;31 m" for sequences, with "?" after the introducer for a private
// marker and "+" for an intermediate byte.
std::string described(const ConsoleAction& action) {
  char glyph[8];
  switch (action.kind) {
    case ConsoleActionKind::none:
      return "";
    case ConsoleActionKind::print:
      if (action.byte >= 0x20 && action.byte < 0x7F) {
        std::snprintf(glyph, sizeof glyph, "'%c'", action.byte);
      } else {
        std::snprintf(glyph, sizeof glyph, "'%02X'", unsigned{action.byte});
      }
      return glyph;
    case ConsoleActionKind::execute:
      return std::string("^") + static_cast<char>(action.byte + 0x40);
    case ConsoleActionKind::escape_sequence:
    case ConsoleActionKind::control_sequence:
      break;
  }
  const ConsoleSequence& sequence = *action.sequence;
  std::string text = action.kind == ConsoleActionKind::escape_sequence ? "ESC" : "CSI";
  if (sequence.private_marker) text += "?";
  if (sequence.intermediate) text += "+";
  for (int i = 0; i < sequence.parameter_count; ++i) {
    text += i == 0 ? " " : ";";
    text += std::to_string(sequence.parameters[static_cast<std::size_t>(i)]);
  }
  text += " ";
  text += static_cast<char>(sequence.final_byte);
  if (sequence.final_byte != action.byte) text += " (final byte differs)";
  return text;
}

// The actions of the bytes, fed one at a time to a fresh parser, separated by blanks.
std::string actions_of(const std::string& bytes) {
  ConsoleParser parser;
  std::string text;
  for (char c : bytes) {
    const std::string action = described(parser.step(static_cast<std::uint8_t>(c)));
    if (action.empty()) continue;
    if (!text.empty()) text += " ";
    text += action;
  }
  return text;
}

// The parameters 1 to count, as a control sequence holds them and as described() shows them.
std::string numbered_parameters(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    if (i > 1) text += ";";
    text += std::to_string(i);
  }
  return text;
}

// What the bytes ask for, through every state of the parser and every way out of one.
TEST(ConsoleParser, ActionsOfEachByte) {
  const std::string sixteen = numbered_parameters(16);
  const std::string seventeen = numbered_parameters(17);
  struct Case {
    std::string bytes;
    std::string actions;
  };
  const std::vector<Case> cases = {
      // Ground: glyphs and control codes; CAN, SUB, DEL and high bytes outside a sequence are
      // only bytes.
      {"Ab", "'A' 'b'"},
      {"\r\n\t\b\a", "^M ^J ^I ^H ^G"},
      {std::string("\x00\x01\x18\x1a\x1c", 5), "^@ ^A ^X ^Z ^\\"},
      {"\x7f\xb3\xff", "'7F' 'B3' 'FF'"},
      // Control sequences and their parameters.
      {"\x1b[1;31mX", "CSI 1;31 m 'X'"},
      {"\x1b[m", "CSI m"},
      {"\x1b[;5H", "CSI 0;5 H"},
      {"\x1b[5;H", "CSI 5;0 H"},
      {"\x1b[007A", "CSI 7 A"},
      {"\x1b[12345678m", "CSI 9999 m"},
      {"\x1b[9999;10000m", "CSI 9999;9999 m"},
      {"\x1b[?25h", "CSI? 25 h"},
      {"\x1b[5;5?H", "CSI? 5;5 H"},
      {"\x1b[38:5:1m", "CSI? 3851 m"},
      {"\x1b[4 q", "CSI+ 4 q"},
      {"\x1b[1;31$m", "CSI+ 1;31 m"},
      {"\x1b[0;68;\"d1r;\";13p", "CSI? 0;68;0;13 p"},  // the quoted text holds no parameter
      {"\x1b[1 2mX", "'X'"},  // a digit after an intermediate byte: dropped whole
      // At most sixteen parameters; a seventeenth drops the whole sequence.
      {"\x1b[" + sixteen + "m", "CSI " + sixteen + " m"},
      {"\x1b[" + seventeen + "mX", "'X'"},
      {"\x1b[" + sixteen + ";mX", "'X'"},
      // At most 256 bytes after ESC [: the 256th may be the final byte, a 257th drops it all.
      {"\x1b[" + std::string(255, '1') + "m", "CSI 9999 m"},
      {"\x1b[" + std::string(256, '1') + "mX", "'X'"},
      {"\x1b[" + std::string(257, '1') + "mX", "'X'"},
      // Inside a quoted text the 257th byte does not end the sequence even when final; the
      // next final byte does.
      {"\x1b[\"" + std::string(255, 'a') + "bcX", "'X'"},
      // Escape sequences.
      {"\x1b"
       "7",
       "ESC 7"},
      {"\x1b"
       "c",
       "ESC c"},
      {"\x1b(0", "ESC+ 0"},
      {"\x1b#8", "ESC+ 8"},
      {"\x1b ($B", "ESC+ B"},
      {"\x1b\x1b\x1b[mX", "CSI m 'X'"},
      {"\x1b[\x1b"
       "8",
       "ESC 8"},
      // Strings are dropped with their text: OSC ends on BEL or ST, the others on ST only.
      {"\x1b]0;title\aX", "'X'"},
      {"\x1b]0;title\x1b\\X", "'X'"},
      {"\x1bPq\adata\a\x1b\\X", "'X'"},
      {"\x1b_app\a\x1b\\X", "'X'"},
      {"\x1bXsos\a\x1b\\X", "'X'"},
      {"\x1b^pm\a\x1b\\X", "'X'"},
      {"\x1b]0;\x9b\xb3\x1b\\X", "'X'"},
      // An ESC inside a string that is not ST ends the string and starts a whole sequence.
      {"\x1bPdata\x1b[1;31mX", "CSI 1;31 m 'X'"},
      {"\x1b_app\x1b"
       "7X",
       "ESC 7 'X'"},
      {"\x1b]0;t\x1b]0;u\aX", "'X'"},
      {"\x1bPq\x1b\x1b\\X", "ESC \\ 'X'"},  // the second ESC starts over
      // A string stops at the end of its line.
      {"\x1b]0;title\rX", "^M 'X'"},
      {"\x1bPq\nX", "^J 'X'"},
      // DEL inside a sequence is ignored, a control code acts where it stands.
      {"\x1b[1\x7f;3\x7f"
       "1m",
       "CSI 1;31 m"},
      {"\x1b\x7f"
       "7",
       "ESC 7"},
      {"\x1b(\x7f"
       "0",
       "ESC+ 0"},
      {"\x1b]0;\x7f\aX", "'X'"},
      {"\x1b[1\r;2\am", "^M ^G CSI 1;2 m"},
      {std::string("\x1b[1\x00;2m", 7), "^@ CSI 1;2 m"},
      // CAN and SUB abandon a sequence or a string; a byte above ASCII ends it and shows.
      {"\x1b[12\x18X", "'X'"},
      {"\x1b[12\x1aX", "'X'"},
      {"\x1b\x18X", "'X'"},
      {"\x1b(\x1aX", "'X'"},
      {"\x1b]0;t\x18X", "'X'"},
      {"\x1bPq\x1aX", "'X'"},
      {"\x1b[1\xb3X", "'B3' 'X'"},
      {"\x1b\xc9X", "'C9' 'X'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    EXPECT_EQ(actions_of(c.bytes), c.actions);
  }
}

// A parameter that is missing or 0 takes the fallback.
TEST(ConsoleParser, ParameterFallback) {
  ConsoleParser parser;
  ConsoleAction action;
  for (char c : std::string("\x1b[0;7;;H")) action = parser.step(static_cast<std::uint8_t>(c));
  ASSERT_EQ(action.kind, ConsoleActionKind::control_sequence);
  EXPECT_EQ(action.sequence->parameter(0, 1), 1);
  EXPECT_EQ(action.sequence->parameter(1, 1), 7);
  EXPECT_EQ(action.sequence->parameter(2, 5), 5);
  EXPECT_EQ(action.sequence->parameter(3, 5), 5);
  EXPECT_EQ(action.sequence->parameter(4, 5), 5);
}

}  // namespace
}  // namespace hof
