#include "services/argument_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hof {
namespace {

// The interpreter's words are the runs of non-blanks: blanks around them, or several between
// them, make no empty word; only a blank (32) separates.
TEST(ArgumentLine, WordsAreSplitAtBlanks) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"/C type newhof.asc", {"/C", "type", "newhof.asc"}},
      {"/C  type   newhof.asc", {"/C", "type", "newhof.asc"}},
      {" /C type newhof.asc ", {"/C", "type", "newhof.asc"}},
      {"a", {"a"}},
      {"a\tb", {"a\tb"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(argument_words(c.text), c.words) << "\"" << c.text << "\"";
  }
}

// The words of a built line are the switch and the command's own words.
TEST(ArgumentLine, BuiltLineSplitsBackIntoItsWords) {
  EXPECT_EQ(argument_words(build_argument_line("type newhof.asc")),
            (std::vector<std::string>{"/C", "type", "newhof.asc"}));
}

}  // namespace
}  // namespace hof
