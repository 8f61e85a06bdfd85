#include "repair/replacement_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fake/file_system.h"
#include "services/channel_table.h"
#include "services/run_error.h"
#include "tests/support/test_place.h"

namespace hof {
namespace {

const std::string kEsc = "\x1b[";
const std::string kIndent(17, ' ');
// The colour line of the entry 12/01, Ann, 7.
const std::string kAnnColour =
    kIndent + "\x1b[1;33m12/01 \x1b[1;36m Ann" + std::string(26, '.') + "\x1b[1;37m         7";

struct Written {
  std::string plain;   // what NEWHOF.ASC holds, without its line ends
  std::string colour;  // likewise NEWHOF.ANS
  int fault = 0;       // the fault that ended the write phase, 0 if none
  EntryTable table;    // the table as the write phase left it
};

// Runs the write phase on the entries into two fresh files and reads back what they hold.
Written write_table(const std::vector<HofEntry>& entries) {
  FakeFileSystem files;
  ChannelTable channels(files);
  channels.open_for_output(2, "newhof.asc", kTestPlace);
  channels.open_for_output(3, "NEWHOF.ANS", kTestPlace);
  Written written;
  for (const auto& entry : entries) {
    written.table.count += 1;
    const std::size_t slot = EntryTable::slot(written.table.count);
    written.table.date[slot] = entry.date;
    written.table.name[slot] = entry.name;
    written.table.score[slot] = entry.score;
  }
  try {
    write_entries(written.table, channels, 2, 3, kEsc);
  } catch (const RunError& error) {
    written.fault = error.number();
  }
  channels.close_all(kTestPlace);
  auto without_line_ends = [](std::string text) {
    std::string lines;
    for (std::size_t at = 0; at < text.size();) {
      const auto end = text.find("\r\n", at);
      if (end == std::string::npos) return lines + text.substr(at) + "<no line end>";
      lines += text.substr(at, end - at) + "|";
      at = end + 2;
    }
    return lines;
  };
  written.plain = without_line_ends(files.contents("NEWHOF.ASC").value_or("?"));
  written.colour = without_line_ends(files.contents("NEWHOF.ANS").value_or("?"));
  return written;
}

// The worked example: each column of both lines, byte for byte, and the score stored back.
TEST(ReplacementLinesTest, LaysOutTheWorkedExample) {
  const Written written = write_table({{"12/25", "Winner Name", " 98765"}});
  ASSERT_EQ(written.fault, 0);
  const std::string plain =
      kIndent + "12/25" + "  " + "Winner Name" + std::string(19, '.') + " " + "   " + "98765";
  ASSERT_EQ(plain.size(), 63u);
  EXPECT_EQ(written.plain, plain + "|");
  const std::string colour = kIndent + kEsc + "1;33m" + "12/25" + " " + kEsc + "1;36m" + " " +
                             "Winner Name" + std::string(18, '.') + kEsc + "1;37m" + "  " + "   " +
                             "98765";
  ASSERT_EQ(colour.size(), 84u);
  EXPECT_EQ(written.colour, colour + "|");
  EXPECT_EQ(written.table.score[1], "98765");
}

// The colour line is cut at fixed positions of the plain line, whatever it holds: the 54th
// and 55th characters are dropped for the two blanks before the score field.
TEST(ReplacementLinesTest, CutsTheColourLineAtFixedPositions) {
  std::string plain;
  for (int i = 0; i < 63; ++i) plain += static_cast<char>('!' + i);
  const std::string colour = format_colour_line(plain, kEsc);
  EXPECT_EQ(colour,
            "!\"#$%&'()*+,-./01"
            "\x1b[1;33m2345"
            "67"
            "\x1b[1;36m89:;<=>?@ABCDEFGHIJKLMNOPQRSTU"
            "\x1b[1;37m  XYZ[\\]^_");
  EXPECT_EQ(colour.size(), 84u);
}

// The name field: the name as stored, then dots to 30; a longer name is fault 5 even when the
// entry would not have been written.
TEST(ReplacementLinesTest, FillsTheNameFieldToThirty) {
  const std::string thirty = "ExactlyThirtyCharactersLongNam";
  ASSERT_EQ(thirty.size(), 30u);
  struct Case {
    std::string name;
    std::string score;
    std::string plain_name_field;  // columns 25 to 54
    int fault;
  };
  const std::vector<Case> cases = {
      {thirty, "5", thirty, 0},
      {"", "5", std::string(30, '.'), 0},
      {"  Indented", "5", "  Indented" + std::string(20, '.'), 0},
      {thirty + "X", "5", "", kIllegalFunctionCall},
      {thirty + "X", "0", "", kIllegalFunctionCall},
      {thirty + "X", "", "", kIllegalFunctionCall},
  };
  for (const auto& c : cases) {
    const Written written = write_table({{"12/25", c.name, c.score}});
    EXPECT_EQ(written.fault, c.fault) << c.name;
    if (c.fault != 0) {
      EXPECT_EQ(written.plain, "");
      EXPECT_EQ(written.colour, "");
      continue;
    }
    ASSERT_EQ(written.plain.size(), 64u) << c.name;
    EXPECT_EQ(written.plain.substr(24, 30), c.plain_name_field);
    // The colour line shows the first 29 characters of the field and then two blanks.
    const std::string colour_field = c.plain_name_field.substr(0, 29) + kEsc + "1;37m" + "  ";
    EXPECT_NE(written.colour.find(colour_field), std::string::npos) << c.name;
  }
}

// The positive-score filter and the score field: the trimmed score as it stands, right-aligned
// in 8 columns; a positive score longer than 8 is fault 5, a longer one that does not pass is
// passed over. What each score text is worth is the score value's own test.
TEST(ReplacementLinesTest, FiltersAndAlignsScores) {
  struct Case {
    std::string score;
    std::string score_field;  // columns 56 to 63; empty when the entry is passed over
    int fault;
  };
  const std::vector<Case> cases = {
      {" 12345678", "12345678", 0},
      {"1", "       1", 0},
      {"  42  ", "      42", 0},
      {"007", "     007", 0},
      {"12pts", "   12pts", 0},
      {"1\t2", "     1\t2", 0},
      {"", "", 0},
      {" ", "", 0},
      {"0", "", 0},
      {"-5", "", 0},
      {"-12345678", "", 0},
      {"123456789", "", kIllegalFunctionCall},
  };
  for (const auto& c : cases) {
    const Written written = write_table({{"12/25", "Name", c.score}});
    EXPECT_EQ(written.fault, c.fault) << c.score;
    if (c.score_field.empty()) {
      EXPECT_EQ(written.plain, "") << c.score;
      EXPECT_EQ(written.colour, "") << c.score;
      continue;
    }
    EXPECT_EQ(written.plain,
              kIndent + "12/25  Name" + std::string(26, '.') + " " + c.score_field + "|")
        << c.score;
    EXPECT_EQ(written.colour, kIndent + "\x1b[1;33m12/25 \x1b[1;36m Name" + std::string(25, '.') +
                                  "\x1b[1;37m  " + c.score_field + "|")
        << c.score;
  }
}

// Every entry gets its trimmed score stored back, also those passed over, in table order; the
// date keeps its trailing blanks and loses leading ones.
TEST(ReplacementLinesTest, StoresTrimmedScoresAndKeepsOrder) {
  const Written written = write_table({{"12/01", "Ann", "  7 "},
                                       {"12/02", "Bob", " 0  "},
                                       {"1/2  ", "Cy", " -3"},
                                       {" 1/3 ", "Di", " 9"}});
  ASSERT_EQ(written.fault, 0);
  EXPECT_EQ(written.table.score[1], "7");
  EXPECT_EQ(written.table.score[2], "0");
  EXPECT_EQ(written.table.score[3], "-3");
  EXPECT_EQ(written.table.score[4], "9");
  const std::string first = kIndent + "12/01  Ann" + std::string(27, '.') + "        7";
  const std::string second = kIndent + "1/3   Di" + std::string(28, '.') + "        9";
  EXPECT_EQ(written.plain, first + "|" + second + "|");
  EXPECT_EQ(written.colour, kAnnColour + "|" + kIndent + "\x1b[1;33m1/3   \x1b[1;36mDi" +
                                std::string(28, '.') + "\x1b[1;37m         9|");
}

// A fault ends the phase at its entry: the lines of earlier entries are written, none of its own.
TEST(ReplacementLinesTest, FaultKeepsEarlierLinesOnly) {
  const Written written = write_table(
      {{"12/01", "Ann", " 7"}, {"12/02", std::string(31, 'B'), " 0"}, {"12/03", "Cy", " 5"}});
  EXPECT_EQ(written.fault, kIllegalFunctionCall);
  const std::string first = kIndent + "12/01  Ann" + std::string(27, '.') + "        7";
  EXPECT_EQ(written.plain, first + "|");
  EXPECT_EQ(written.colour, kAnnColour + "|");
  EXPECT_EQ(written.table.score[3], " 5");
}

// An empty table writes nothing at all.
TEST(ReplacementLinesTest, EmptyTableWritesNothing) {
  const Written written = write_table({});
  EXPECT_EQ(written.fault, 0);
  EXPECT_EQ(written.plain, "");
  EXPECT_EQ(written.colour, "");
}

}  // namespace
}  // namespace hof
