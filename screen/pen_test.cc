#include "screen/pen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hof {
namespace {

constexpr std::int8_t kDefault = kDefaultColour;

// Attribute 7 is the terminal's own colours; any other is an explicit pair of ANSI colours,
// the DOS colour order turned into the ANSI one and bit 3 and bit 7 making them bright.
TEST(TerminalPen, PenOfAttribute) {
  struct Case {
    std::uint8_t attribute;
    Pen pen;
  };
  const std::vector<Case> cases = {
      {0x07, {kDefault, kDefault}},
      {0x00, {0, 0}},
      {0x01, {4, 0}},
      {0x04, {1, 0}},
      {0x06, {3, 0}},
      {0x0E, {11, 0}},
      {0x0F, {15, 0}},
      {0x17, {7, 4}},
      {0x1F, {15, 4}},
      {0x36, {3, 6}},
      {0x70, {0, 7}},
      {0x8C, {9, 8}},
      {0xF0, {0, 15}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pen_of_attribute(c.attribute), c.pen) << int{c.attribute};
  }
}

// The SGR sequence sets only what differs, or starts from the default colours when that is
// shorter; a pen not known gets both colours.
TEST(TerminalPen, ShortestChange) {
  struct Case {
    std::optional<Pen> from;
    Pen to;
    std::string sequence;
  };
  const std::vector<Case> cases = {
      {Pen{11, 0}, {11, 0}, ""},
      {Pen{}, {11, kDefault}, "\x1b[93m"},
      {Pen{}, {11, 0}, "\x1b[93;40m"},
      {Pen{11, 0}, {14, 0}, "\x1b[96m"},
      {Pen{11, 0}, {11, 4}, "\x1b[44m"},
      {Pen{11, 0}, {}, "\x1b[m"},
      {Pen{11, 0}, {11, kDefault}, "\x1b[49m"},
      {Pen{11, 0}, {kDefault, 0}, "\x1b[39m"},
      {Pen{11, 4}, {kDefault, 8}, "\x1b[0;100m"},
      {Pen{1, 0}, {9, 8}, "\x1b[91;100m"},
      {Pen{15, 4}, {7, 0}, "\x1b[37;40m"},
      {Pen{3, 6}, {0, 7}, "\x1b[30;47m"},
      {std::nullopt, {11, kDefault}, "\x1b[0;93m"},
      {std::nullopt, {11, 0}, "\x1b[93;40m"},
      {std::nullopt, {}, "\x1b[m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pen_change(c.from, c.to), c.sequence)
        << (c.from ? int{c.from->foreground} : 99) << "," << (c.from ? int{c.from->background} : 99)
        << " -> " << int{c.to.foreground} << "," << int{c.to.background};
  }
}

}  // namespace
}  // namespace hof
