#include "repair/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "services/run_error.h"
#include "tests/support/callers_place.h"
#include "tests/support/fault_of.h"
#include "tests/support/test_place.h"

namespace hof {
namespace {

// Taking characters: from a position, from the front and from the back, within and past the end.
TEST(TextTest, TakesCharactersByPosition) {
  struct Case {
    std::string text;
    int start;
    int count;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"12/25  Name", 1, 5, "12/25"},
      {"12/25  Name", 8, 4, "Name"},
      {"12/25  Name", 8, 0, ""},
      {"12/25  Name", 8, 99, "Name"},  // stops at the end
      {"12/25  Name", 11, 1, "e"},
      {"12/25  Name", 12, 1, ""},  // start just past the end
      {"12/25  Name", 500, 3, ""},
      {"", 1, 3, ""},
      {std::string("a\0b", 3), 2, 2, std::string("\0b", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mid(c.text, c.start, c.count, kTestPlace), c.expected)
        << c.text << " " << c.start << " " << c.count;
  }
  EXPECT_EQ(left("12/25/95", 5, kTestPlace), "12/25");
  EXPECT_EQ(left("1/2", 5, kTestPlace), "1/2");
  EXPECT_EQ(left("abc", 0, kTestPlace), "");
  EXPECT_EQ(right("   98765", 8, kTestPlace), "   98765");
  EXPECT_EQ(right("xx   98765", 8, kTestPlace), "   98765");
  EXPECT_EQ(right("765", 8, kTestPlace), "765");
  EXPECT_EQ(right("765", 0, kTestPlace), "");
}

// A start below 1 or a negative count ends the run with fault 5, at the caller's place.
TEST(TextTest, OutOfRangeArgumentsAreFaultFive) {
  const std::function<void(Place)> actions[] = {
      [](Place place) { mid("abc", 0, 1, place); },
      [](Place place) { mid("abc", 1, -1, place); },
      [](Place place) { mid("", 8, -8, place); },
      [](Place place) { left("abc", -1, place); },
      [](Place place) { right("abc", -1, place); },
      [](Place place) { repeat_character(-1, '.', place); },
      [](Place place) { repeat_character(kMaxTextLength + 1, '.', place); },
      [](Place place) {
        const std::string half(kMaxTextLength / 2 + 1, 'x');
        join({half, half}, place);
      },
  };
  for (std::size_t i = 0; i < std::size(actions); ++i) {
    EXPECT_TRUE(raises_at_callers_place(kIllegalFunctionCall, actions[i])) << "case " << i + 1;
  }
}

// Searching gives the 1-based position of the first occurrence, or 0.
TEST(TextTest, FindsTheFirstOccurrence) {
  struct Case {
    std::string text;
    std::string pattern;
    int expected;
  };
  const std::vector<Case> cases = {
      {"12/25", "/", 3},    {"Name ....123", "..", 6},
      {"a...b", "..", 2},   {"no slash", "/", 0},
      {"", "/", 0},         {".", "..", 0},
      {"12/25/95", "/", 3}, {"abc", "", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(instr(c.text, c.pattern), c.expected) << c.text;
}

// Trimming removes blanks only; tabs and NULs stay.
TEST(TextTest, TrimsBlanksOnly) {
  struct Case {
    std::string text;
    std::string left_trimmed;
    std::string right_trimmed;
  };
  const std::vector<Case> cases = {
      {"  ab  ", "ab  ", "  ab"},
      {"ab", "ab", "ab"},
      {"     ", "", ""},
      {"", "", ""},
      {"\t ab \t", "\t ab \t", "\t ab \t"},
      {std::string(" \0 ", 3), std::string("\0 ", 2), std::string(" \0", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_left(c.text), c.left_trimmed);
    EXPECT_EQ(trim_right(c.text), c.right_trimmed);
  }
}

// Repeating and joining build texts up to the length limit; beyond it is fault 5.
TEST(TextTest, RepeatsAndJoinsWithinTheLengthLimit) {
  EXPECT_EQ(repeat_character(0, '.', kTestPlace), "");
  EXPECT_EQ(repeat_character(19, '.', kTestPlace), std::string(19, '.'));
  EXPECT_EQ(length(repeat_character(kMaxTextLength, '.', kTestPlace)), kMaxTextLength);
  EXPECT_EQ(join({"12/25", "  ", "Winner"}, kTestPlace), "12/25  Winner");
  EXPECT_EQ(join({}, kTestPlace), "");

  const std::string half(16384, 'x');
  EXPECT_EQ(length(join({half, std::string(16383, 'y')}, kTestPlace)), kMaxTextLength);
  EXPECT_EQ(fault_of([&] { join({half, half}, kTestPlace); }), kIllegalFunctionCall);
}

}  // namespace
}  // namespace hof
