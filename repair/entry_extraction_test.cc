#include "repair/entry_extraction.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/fake/file_system.h"
#include "services/channel_table.h"
#include "services/run_error.h"
#include "tests/support/fault_of.h"
#include "tests/support/test_place.h"

namespace hof {

// Shows an entry's fields when a comparison fails.
void PrintTo(const HofEntry& entry, std::ostream* out) {
  *out << "{\"" << entry.date << "\", \"" << entry.name << "\", \"" << entry.score << "\"}";
}

namespace {

// Each trimmed entry line is taken apart into its date, name and score by position.
TEST(EntryExtractionTest, SplitsEntryLinesByPosition) {
  struct Case {
    std::string line;
    HofEntry expected;
  };
  const std::vector<Case> cases = {
      {"12/25  Winner Name ..........   987", {"12/25", "Winner Name", " 987"}},
      // A third blank stays in the name; the leader's last dot becomes the score's blank.
      {"12/25   Second.............654", {"12/25", " Second", " 654"}},
      // A dot or a blank inside the score keeps only what follows it.
      {"12/25  Name.....1.5", {"12/25", "Name", " 5"}},
      {"12/25  Name.....12 34", {"12/25", "Name", " 34"}},
      // A line that ends with its leader has a score of one blank.
      {"12/25  Name.....", {"12/25", "Name", " "}},
      {"12/25  Name.....   ", {"12/25", "Name", " "}},
      // A first ".." at position 8 gives an empty name.
      {"12/25  ..123", {"12/25", "", " 123"}},
      // A longer date spills into the name; characters 6 and 7 are dropped.
      {"12/25/95  Name.....123", {"12/25", "5  Name", " 123"}},
      // A name is cut at its first "..".
      {"12/25  Na..me....99", {"12/25", "Na", " 99"}},
      {"12/25  J. R. Bob ....  40", {"12/25", "J. R. Bob", " 40"}},
      // A tab is an ordinary character: it stays in the score.
      {"12/25  Name....\t42", {"12/25", "Name", " \t42"}},
      // Dates and names are taken as they stand, whatever their characters.
      {"1/2    Ann...7", {"1/2  ", "Ann", " 7"}},
      {"12/25  A\x01\xb0Z...5", {"12/25", "A\x01\xb0Z", " 5"}},
      {"xx/yyzzNoGap..-3", {"xx/yy", "NoGap", " -3"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_entry_line(c.line), c.expected) << c.line;
  }
}

// A first ".." that is missing or stands before position 8 ends the run with fault 5.
TEST(EntryExtractionTest, MisplacedLeaderIsFaultFive) {
  struct Case {
    std::string line;
    int fault;
  };
  const std::vector<Case> cases = {
      {"12/25  Name 987", kIllegalFunctionCall},    // no ".."
      {"12/25  Name.  .99", kIllegalFunctionCall},  // single dots are no leader
      {"12/25..123", kIllegalFunctionCall},         // at 6
      {"12/25 ..5", kIllegalFunctionCall},          // at 7
      {"1/2 Bob..............5", 0},                // at 8
      {"12/25  Name. .. 9", 0},                     // at 14
      {"1/2", kIllegalFunctionCall},                // shorter than nine characters
      {"1/2 a..b", kIllegalFunctionCall},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fault_of([&] { split_entry_line(c.line); }), c.fault) << c.line;
  }
}

struct ReadResult {
  EntryTable table;
  int fault = 0;  // the fault that ended the read phase, 0 if none
  bool at_end = false;
};

// The read phase reads whichever channel it is given; the run gives it channel 1.
constexpr int kBulletinChannel = 4;

// Reads a bulletin as the run does: the two title lines, then the read phase.
ReadResult read_bulletin(const std::string& bulletin) {
  FakeFileSystem files;
  files.add_file("ZUZAVU.VUZ", bulletin);
  ChannelTable channels(files);
  channels.open_for_input(kBulletinChannel, "ZUzavu.vuz", kTestPlace);
  channels.read_line(kBulletinChannel, kTestPlace);
  channels.read_line(kBulletinChannel, kTestPlace);
  ReadResult result;
  try {
    read_entries(channels, kBulletinChannel, result.table);
  } catch (const RunError& error) {
    result.fault = error.number();
  }
  result.at_end = channels.at_end(kBulletinChannel, kTestPlace);
  return result;
}

// Entry n of the table, its three fields side by side.
HofEntry entry_at(const EntryTable& table, int n) {
  const std::size_t slot = EntryTable::slot(n);
  return {table.date[slot], table.name[slot], table.score[slot]};
}

// A numbered entry line, "12/nn  Player nn ....... nn".
std::string entry_line(int number) {
  std::string nn = std::to_string(number);
  if (number < 10) nn.insert(nn.begin(), '0');
  return "12/" + nn + "  Player " + nn + " ....... " + nn + "\r\n";
}

// A bulletin of its two title lines alone yields no entry; the title lines never do.
TEST(EntryExtractionTest, TitleLinesAloneGiveNoEntries) {
  const ReadResult result = read_bulletin("12/25  Title ....... 1\r\n12/26  Sub ...... 2\r\n");
  EXPECT_EQ(result.fault, 0);
  EXPECT_EQ(result.table.count, 0);
  EXPECT_TRUE(result.at_end);
}

// Only lines with a "/" are entries; the others are passed over, and entries keep file order.
TEST(EntryExtractionTest, PicksEntryLinesInFileOrder) {
  const ReadResult result = read_bulletin(
      "Title\r\nSubtitle\r\n\r\n      \r\n  Date   Player   Score\r\n  -----  ------\r\n"
      "12 25  No Slash Ned ....... 5\r\n..............\r\n"
      "   12/25  Winner Name ..........   987  \r\n"
      "\t12/26  Tabbed ...... 4\r\n"
      "  /1226  Slash First ...... 8\r\n"
      "12/27  Last Line ...... 3");
  ASSERT_EQ(result.fault, 0);
  ASSERT_EQ(result.table.count, 4);
  EXPECT_EQ(entry_at(result.table, 1), (HofEntry{"12/25", "Winner Name", " 987"}));
  EXPECT_EQ(entry_at(result.table, 2), (HofEntry{"\t12/2", " Tabbed", " 4"}));
  EXPECT_EQ(entry_at(result.table, 3), (HofEntry{"/1226", "Slash First", " 8"}));
  EXPECT_EQ(entry_at(result.table, 4), (HofEntry{"12/27", "Last Line", " 3"}));
  EXPECT_TRUE(result.at_end);
}

// Exactly 50 entry lines are all kept; a 51st ends the run with fault 9 and loses none.
TEST(EntryExtractionTest, KeepsFiftyEntriesAndFaultsOnTheFiftyFirst) {
  std::string fifty = "Title\r\nSubtitle\r\n";
  for (int n = 1; n <= 50; ++n) fifty += entry_line(n);
  const ReadResult kept = read_bulletin(fifty + "The end\r\n");
  ASSERT_EQ(kept.fault, 0);
  ASSERT_EQ(kept.table.count, 50);
  EXPECT_EQ(entry_at(kept.table, 1), (HofEntry{"12/01", "Player 01", " 01"}));
  EXPECT_EQ(entry_at(kept.table, 50), (HofEntry{"12/50", "Player 50", " 50"}));

  const ReadResult over = read_bulletin(fifty + entry_line(51));
  EXPECT_EQ(over.fault, kSubscriptOutOfRange);
  EXPECT_EQ(over.table.count, 51);
  EXPECT_EQ(entry_at(over.table, 50), (HofEntry{"12/50", "Player 50", " 50"}));
}

// A malformed entry line ends the run with fault 5 after count has been increased for it.
TEST(EntryExtractionTest, MalformedLineFaultsAfterCounting) {
  const ReadResult result = read_bulletin("T\r\nS\r\n" + entry_line(1) + entry_line(2) +
                                          "12/03..Broken 5\r\n" + entry_line(4));
  EXPECT_EQ(result.fault, kIllegalFunctionCall);
  EXPECT_EQ(result.table.count, 3);
  EXPECT_EQ(entry_at(result.table, 2), (HofEntry{"12/02", "Player 02", " 02"}));
  EXPECT_EQ(entry_at(result.table, 3), HofEntry{});
}

// Lines that the read phase passes over keep every rule of the line files: a line longer than
// 32,766 bytes (NULs not counted) ends the run with fault 5 though it holds no "/"; NULs, CR
// alone and LF inside a line shape the lines as they do for any line; a Ctrl-Z ends the data.
TEST(EntryExtractionTest, LinesPassedOverKeepTheLineRules) {
  const std::string head = "T\r\nS\r\n";
  const std::string longest(32766, '-');
  const std::string nuls(2000, '\0');
  const std::string nul_in_date("12\0/01  A.. 5\r\n", 15);
  struct Case {
    const char* story;
    std::string bulletin;
    int fault;
    int count;
  };
  const Case cases[] = {
      {"the longest line without /", head + longest + "\r\n" + entry_line(1), 0, 1},
      {"one byte longer", head + longest + "-\r\n" + entry_line(1), kIllegalFunctionCall, 0},
      {"NULs do not count", head + nuls + longest + nuls + "\r\n" + entry_line(1), 0, 1},
      {"a NUL splits no line", head + nul_in_date, 0, 1},
      {"LF does not end a line", head + "filler\n" + entry_line(1), 0, 1},
      {"a lone CR ends one", head + "filler\r12/01  A.. 5\r\n", 0, 1},
      {"the data end at a Ctrl-Z", head + "filler\x1a" + entry_line(1), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    const ReadResult result = read_bulletin(c.bulletin);
    EXPECT_EQ(result.fault, c.fault);
    EXPECT_EQ(result.table.count, c.count);
    if (c.fault == 0) {
      EXPECT_TRUE(result.at_end);
    }
  }
  // The line with a NUL in its date keeps its text, the NUL dropped.
  EXPECT_EQ(entry_at(read_bulletin(head + nul_in_date).table, 1), (HofEntry{"12/01", "A", " 5"}));
  // A line LF joined to an entry line is one entry line, the LF in it.
  EXPECT_EQ(entry_at(read_bulletin(head + "x\n12/01  A.. 5\r\n").table, 1),
            (HofEntry{"x\n12/", "  A", " 5"}));
}

}  // namespace
}  // namespace hof
