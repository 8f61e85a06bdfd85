#include "services/line_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/fake/file_system.h"
#include "services/channel_table.h"
#include "tests/support/callers_place.h"
#include "tests/support/failing_allocations.h"
#include "tests/support/fault_of.h"
#include "tests/support/test_place.h"

namespace hof {
namespace {

using Call = FakeFileSystem::Call;
using BlockCall = FakeFileSystem::BlockCall;

// Every line of a file, read as the run reads its entries: at_end before each read_line.
std::vector<std::string> all_lines(FakeFileSystem& files, const std::string& bytes) {
  files.add_file("ZUZAVU.VUZ", bytes);
  ChannelTable channels(files);
  channels.open_for_input(1, "ZUzavu.vuz", kTestPlace);
  std::vector<std::string> lines;
  while (!channels.at_end(1, kTestPlace)) lines.push_back(channels.read_line(1, kTestPlace));
  EXPECT_EQ(fault_of([&] { channels.read_line(1, kTestPlace); }), kInputPastEndOfFile);
  return lines;
}

// Every line of a file as the read phase reads it: at_end before each read_line_holding of "/".
// A line without "/" stands as nullopt; one buffer serves every line, as in the read phase.
std::vector<std::optional<std::string>> lines_holding_slash(FakeFileSystem& files,
                                                            const std::string& bytes) {
  files.add_file("ZUZAVU.VUZ", bytes);
  ChannelTable channels(files);
  channels.open_for_input(1, "ZUzavu.vuz", kTestPlace);
  std::vector<std::optional<std::string>> lines;
  std::string line = "left over from before";
  while (!channels.at_end(1, kTestPlace)) {
    if (channels.read_line_holding(1, '/', line, kTestPlace)) {
      lines.push_back(line);
    } else {
      EXPECT_EQ(line, "") << "a line without \"/\" left text behind";
      lines.push_back(std::nullopt);
    }
  }
  EXPECT_EQ(fault_of([&] { channels.read_line_holding(1, '/', line, kTestPlace); }),
            kInputPastEndOfFile);
  return lines;
}

// The lines as read_line gives them, those without "/" as nullopt.
std::vector<std::optional<std::string>> only_slashed(const std::vector<std::string>& lines) {
  std::vector<std::optional<std::string>> kept;
  for (const std::string& line : lines) {
    kept.push_back(line.find('/') == std::string::npos ? std::nullopt
                                                       : std::optional<std::string>(line));
  }
  return kept;
}

std::string visible(const std::vector<std::string>& lines) {
  std::string shown;
  for (const auto& line : lines) {
    shown += '[';
    for (const char byte : line) {
      const auto c = static_cast<unsigned char>(byte);
      if (c < 32) {
        shown += '^';
        shown += std::to_string(c);
      } else {
        shown += static_cast<char>(c);
      }
    }
    shown += ']';
  }
  return shown;
}

std::string visible_lines(const std::vector<std::optional<std::string>>& lines) {
  std::string shown;
  for (const auto& line : lines) shown += line ? visible({*line}) : std::string("(no /)");
  return shown;
}

struct ReadCase {
  std::string bytes;
  std::vector<std::string> lines;
};

// The line ends, NUL and Ctrl-Z rules on reading.
TEST(LineFileTest, ReadingFollowsTheLineEndRules) {
  const ReadCase cases[] = {
      {"", {}},
      {"\x1a"
       "abc\r\n",
       {}},
      {"abc", {"abc"}},
      {"abc\r\n", {"abc"}},
      {"abc\r\n\r\n", {"abc", ""}},
      {"A\r\r\nB", {"A", "", "B"}},
      {"A\rB\r", {"A", "B"}},
      {"\r", {""}},
      {"A\nB\nC\n", {"A\nB\nC\n"}},
      {"A\n\rB\r\n", {"A\n\rB"}},
      {"A\n\r\rB", {"A\n\r", "B"}},
      {std::string("A\n\0\rB", 5), {"A\n", "B"}},
      {std::string("\0A\0B\0\r\n\0", 8), {"AB", ""}},
      {"AB\x1a"
       "CD\r\nEF\r\n",
       {"AB"}},
      {"AB\r\x1a\nCD", {"AB"}},
      {"\xff\x80\x1b[1m\x7f\r\n", {"\xff\x80\x1b[1m\x7f"}},
  };
  for (const auto& row : cases) {
    FakeFileSystem files;
    EXPECT_EQ(visible(all_lines(files, row.bytes)), visible(row.lines))
        << "bytes: " << visible({row.bytes});
  }
}

// The lines of a file read one byte at a time by the rules: the data ends at the first Ctrl-Z; a
// CR ends a line (an LF right after it goes with it) unless it follows an LF of the line; NUL
// bytes are dropped, and a NUL between an LF and a CR lets the CR end the line again.
std::vector<std::string> lines_byte_by_byte(const std::string& bytes) {
  const std::string data = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines;
  std::size_t next = 0;
  while (next < data.size()) {
    std::string line;
    bool after_lf = false;
    while (next < data.size()) {
      const char byte = data[next++];
      if (byte == '\r' && !after_lf) {
        if (next < data.size() && data[next] == '\n') ++next;
        break;
      }
      if (byte != '\0') line += byte;
      after_lf = byte == '\n';
    }
    lines.push_back(line);
  }
  return lines;
}

// Letters that differ from their neighbours, so that a byte lost, doubled or taken from the
// wrong place shows.
std::string letters(std::size_t count, std::size_t from = 0) {
  std::string text;
  for (std::size_t i = from; i < from + count; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

// The ordinary bytes of a line are taken many at a time: a Ctrl-Z, a NUL, a CR, an LF or a "/"
// at any of the first 16 offsets of a long line (the line starting at several places of the
// block), and at each place around the 512-byte block edge, ends the data or breaks the line
// exactly where a byte-by-byte reading does; so does the file's physical end around that edge.
// Read as the read phase reads, the same lines come, those without "/" unbuilt, with the same
// block reads.
TEST(LineFileTest, SpecialBytesAtEveryOffsetOfALongLine) {
  std::vector<std::string> files;
  for (const char special : {'\x1a', '\0', '\r', '\n', '/'}) {
    for (const std::string& before : {std::string(), std::string("ab\r\n"), letters(7) + "\r\n"}) {
      for (std::size_t offset = 1; offset <= 16; ++offset) {
        std::string line = letters(40);
        line[offset - 1] = special;
        files.push_back(before + line + "\r\nnext\r\n");
      }
    }
    for (std::size_t place = 500; place <= 524; ++place) {
      std::string bytes = letters(600) + "\r\nnext\r\n";
      bytes[place] = special;
      files.push_back(bytes);
    }
  }
  for (std::size_t end = 500; end <= 524; ++end) files.push_back(letters(end, 3));
  // Slashes before and after each special byte, and lines that end on the block edge.
  for (std::size_t place = 505; place <= 518; ++place) {
    for (const char special : {'\0', '\r', '\n'}) {
      std::string bytes = letters(300) + "\r\n" + letters(300) + "\r\n/x\r\n";
      bytes[place] = special;
      bytes[place - 3] = '/';
      files.push_back(bytes);
      bytes[place - 3] = 'q';
      bytes[place + 2] = '/';
      files.push_back(bytes);
    }
  }
  for (const std::string& bytes : files) {
    FakeFileSystem fake;
    const std::vector<std::string> expected = lines_byte_by_byte(bytes);
    ASSERT_EQ(visible(all_lines(fake, bytes)), visible(expected)) << "bytes: " << visible({bytes});
    FakeFileSystem slashed;
    ASSERT_EQ(visible_lines(lines_holding_slash(slashed, bytes)),
              visible_lines(only_slashed(expected)))
        << "bytes: " << visible({bytes});
    ASSERT_EQ(slashed.record().reads, fake.record().reads);
  }
}

// A line end that straddles two blocks is still one line end.
TEST(LineFileTest, LineEndAcrossBlockBoundary) {
  FakeFileSystem files;
  const std::string first(511, 'x');
  EXPECT_EQ(all_lines(files, first + "\r\nnext\r\n"), (std::vector<std::string>{first, "next"}));
  FakeFileSystem other;
  EXPECT_EQ(all_lines(other, first + "\n\rnext"), (std::vector<std::string>{first + "\n\rnext"}));
}

// 32,766 bytes are delivered, 32,767 are fault 5; NUL bytes do not count.
TEST(LineFileTest, LineLengthLimit) {
  FakeFileSystem files;
  std::string longest(kMaxLineLength, 'x');
  longest.insert(1000, std::string(300, '\0'));
  EXPECT_EQ(all_lines(files, longest + "\r\n")[0].size(), kMaxLineLength);

  for (const std::string& ending : {std::string("\r\n"), std::string("")}) {
    FakeFileSystem too_long;
    too_long.add_file("ZUZAVU.VUZ", std::string(kMaxLineLength + 1, 'x') + ending);
    ChannelTable channels(too_long);
    channels.open_for_input(1, "ZUZAVU.VUZ", kTestPlace);
    EXPECT_EQ(fault_of([&] { channels.read_line(1, kTestPlace); }), kIllegalFunctionCall);
  }

  FakeFileSystem lf_only;
  std::string lines;
  while (lines.size() <= kMaxLineLength) lines += "a line ending in LF only\n";
  lf_only.add_file("ZUZAVU.VUZ", lines);
  ChannelTable channels(lf_only);
  channels.open_for_input(1, "ZUZAVU.VUZ", kTestPlace);
  EXPECT_EQ(fault_of([&] { channels.read_line(1, kTestPlace); }), kIllegalFunctionCall);
}

// A line read past for want of "/" keeps the same limit: 32,766 bytes (NULs, even whole blocks of
// them, not counted) are read past, one more byte is fault 5, with or without "/".
TEST(LineFileTest, LineLengthLimitOfLinesReadPast) {
  struct Case {
    std::string line;
    int fault;  // 0: read without one
  };
  std::string longest(kMaxLineLength, 'x');
  longest.insert(700, std::string(3 * kBufferSize, '\0'));
  std::string slashed = longest;
  slashed[kMaxLineLength] = '/';
  const Case cases[] = {
      {longest, 0},
      {longest + "y", kIllegalFunctionCall},
      {slashed, 0},
      {slashed + "y", kIllegalFunctionCall},
      {"/" + std::string(kMaxLineLength, 'z'), kIllegalFunctionCall},
  };
  for (const Case& c : cases) {
    for (const std::string& ending : {std::string("\r\n"), std::string("")}) {
      FakeFileSystem files;
      files.add_file("ZUZAVU.VUZ", c.line + (ending.empty() ? "" : ending + "next/\r\n"));
      ChannelTable channels(files);
      channels.open_for_input(1, "ZUZAVU.VUZ", kTestPlace);
      std::string line;
      EXPECT_EQ(fault_of([&] { channels.read_line_holding(1, '/', line, kTestPlace); }), c.fault)
          << c.line.size() << " bytes";
      if (c.fault == 0) {
        EXPECT_EQ(line.size(), c.line.find('/') == std::string::npos ? 0 : kMaxLineLength);
        if (!ending.empty()) {
          EXPECT_TRUE(channels.read_line_holding(1, '/', line, kTestPlace));
          EXPECT_EQ(line, "next/");
        }
        EXPECT_TRUE(channels.at_end(1, kTestPlace));
      }
    }
  }
}

// One system read of 512 bytes per block, plus the one that finds the end; at_end reads no more.
TEST(LineFileTest, ReadsOneBlockAtATime) {
  FakeFileSystem files;
  std::string bytes;
  while (bytes.size() < 1300) bytes += "17/06  A player .......... 12345\r\n";
  const std::size_t lines = all_lines(files, bytes).size();
  EXPECT_EQ(lines, bytes.size() / 34);
  const std::size_t blocks = (bytes.size() + kBufferSize - 1) / kBufferSize;
  EXPECT_EQ(files.record().reads,
            std::vector<BlockCall>(blocks + 1, BlockCall{"ZUZAVU.VUZ", kBufferSize}));
}

// at_end consumes nothing, and is true at once on an empty file.
TEST(LineFileTest, AtEndConsumesNothing) {
  FakeFileSystem files;
  files.add_file("ZUZAVU.VUZ", "one\r\ntwo");
  files.add_file("EMPTY", "");
  ChannelTable channels(files);
  channels.open_for_input(1, "zuzavu.vuz", kTestPlace);
  channels.open_for_input(2, "empty", kTestPlace);
  EXPECT_TRUE(channels.at_end(2, kTestPlace));
  EXPECT_TRUE(channels.at_end(2, kTestPlace));
  EXPECT_FALSE(channels.at_end(1, kTestPlace));
  EXPECT_FALSE(channels.at_end(1, kTestPlace));
  EXPECT_EQ(channels.read_line(1, kTestPlace), "one");
  EXPECT_EQ(channels.read_line(1, kTestPlace), "two");
  EXPECT_TRUE(channels.at_end(1, kTestPlace));
}

// Memory that runs out: at an open there is no room for the file and its buffer, fault 7 "Out
// of memory"; while a line is read there is none for the text, fault 14 "Out of string space".
TEST(LineFileTest, MemoryThatRunsOut) {
  if (!FailingAllocations::available()) {
    GTEST_SKIP() << "a sanitizer build keeps operator new its own";
  }
  // Blocks of this size and more cannot be had: a file's buffer is one, and so is a long line.
  constexpr std::size_t kLargestToBeHad = 256;
  const std::string long_line(2000, 'a');
  FakeFileSystem files;
  files.add_file("ZUZAVU.VUZ", long_line + "\r\n");
  ChannelTable channels(files);
  struct Case {
    const char* story;
    std::function<void()> call;
    int fault;
  };
  const Case cases[] = {
      {"opening the bulletin", [&] { channels.open_for_input(1, "ZUzavu.vuz", kTestPlace); },
       kOutOfMemory},
      {"opening a new file", [&] { channels.open_for_output(2, "newhof.asc", kTestPlace); },
       kOutOfMemory},
      {"reading a long line", [&] { channels.read_line(3, kTestPlace); }, kOutOfStringSpace},
  };
  channels.open_for_input(3, "ZUzavu.vuz", kTestPlace);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    int fault = 0;
    {
      const FailingAllocations short_of_memory(kLargestToBeHad);
      fault = fault_of(c.call);
    }
    EXPECT_EQ(fault, c.fault);
  }
}

// A fault carries the place of the caller's own call, also when it is raised by the name
// rules under an open or by the close of one file under close_all.
TEST(LineFileTest, FaultCarriesCallersPlace) {
  FakeFileSystem files;
  files.set_capacity(3);
  ChannelTable channels(files);
  EXPECT_TRUE(raises_at_callers_place(kBadFileNameOrNumber,
                                      [&](Place place) { channels.read_line(7, place); }));
  EXPECT_TRUE(raises_at_callers_place(
      kBadFileName, [&](Place place) { channels.open_for_input(1, "zu*avu.vuz", place); }));
  channels.open_for_output(2, "newhof.asc", kTestPlace);
  channels.write_line(2, "more than three bytes", kTestPlace);
  EXPECT_TRUE(raises_at_callers_place(kDiskFull, [&](Place place) { channels.close_all(place); }));
}

// Channel checks of read_line, at_end and write_line, and their faults.
TEST(LineFileTest, ChannelChecks) {
  FakeFileSystem files;
  files.add_file("ZUZAVU.VUZ", "line\r\n");
  ChannelTable channels(files);
  channels.open_for_input(1, "ZUZAVU.VUZ", kTestPlace);
  channels.open_for_output(2, "NEWHOF.ASC", kTestPlace);
  EXPECT_EQ(fault_of([&] { channels.read_line(0, kTestPlace); }), kBadFileNameOrNumber);
  EXPECT_EQ(fault_of([&] { channels.read_line(256, kTestPlace); }), kBadFileNameOrNumber);
  EXPECT_EQ(fault_of([&] { channels.read_line(3, kTestPlace); }), kBadFileNameOrNumber);
  EXPECT_EQ(fault_of([&] { channels.at_end(3, kTestPlace); }), kBadFileNameOrNumber);
  EXPECT_EQ(fault_of([&] { channels.write_line(-1, "x", kTestPlace); }), kBadFileNameOrNumber);
  EXPECT_EQ(fault_of([&] { channels.write_line(3, "x", kTestPlace); }), kBadFileNameOrNumber);
  EXPECT_EQ(fault_of([&] { channels.read_line(2, kTestPlace); }), kInputPastEndOfFile);
  EXPECT_EQ(fault_of([&] { channels.at_end(2, kTestPlace); }), kBadFileMode);
  EXPECT_EQ(fault_of([&] { channels.write_line(1, "x", kTestPlace); }), kBadFileMode);
  EXPECT_NO_THROW(channels.close_channel(3, kTestPlace));
  EXPECT_NO_THROW(channels.close_channel(999, kTestPlace));

  // The highest channel, 255, reads and writes like any other, and close_all closes it.
  channels.open_for_input(255, "zuzavu.vuz", kTestPlace);
  EXPECT_FALSE(channels.at_end(255, kTestPlace));
  EXPECT_EQ(channels.read_line(255, kTestPlace), "line");
  EXPECT_TRUE(channels.at_end(255, kTestPlace));
  channels.close_channel(255, kTestPlace);
  EXPECT_FALSE(channels.is_open(255));
  channels.open_for_output(255, "newhof.ans", kTestPlace);
  EXPECT_TRUE(channels.is_open(255));
  channels.write_line(255, "colour", kTestPlace);
  EXPECT_EQ(fault_of([&] { channels.write_line(256, "x", kTestPlace); }), kBadFileNameOrNumber);
  channels.close_all(kTestPlace);
  EXPECT_FALSE(channels.is_open(255));
  EXPECT_EQ(files.contents("NEWHOF.ANS"), "colour\r\n");
  EXPECT_EQ(files.open_handle_count(), 0u);
}

struct OpenCase {
  int channel;
  std::string name;
  bool output;
  int fault;
};

// Opening checks the channel, the name, then the channels already open, in that order.
TEST(LineFileTest, OpeningChecksInOrder) {
  const OpenCase cases[] = {
      {-1, "", false, kBadFileNameOrNumber},
      {256, "zuzavu.vuz", true, kBadFileNameOrNumber},
      {256, "zu?avu.vuz", false, kBadFileNameOrNumber},
      {255, "zu?avu.vuz", false, kBadFileName},  // the highest channel passes its check
      {255, ".\\zuZAVU.vuz", false, 0},
      {0, "", false, kBadFileNameOrNumber},
      {0, "d:zuzavu.vuz", false, kDeviceUnavailable},
      {0, "zu?avu.vuz", true, kBadFileName},
      {0, "zuzavu.vuz", false, kBadFileNameOrNumber},
      {1, "zuzavu.vuz", false, kFileAlreadyOpen},  // already open, same name and mode
      {1, "d:zuzavu.vuz", false, kDeviceUnavailable},
      {5, "ZUZAVU.VUZ", true, kFileAlreadyOpen},            // open for input on channel 1
      {5, ".\\zuZAVU.vuz", false, 0},                       // two input channels may share a file
      {5, "sub\\..\\newhof.asc", false, kFileAlreadyOpen},  // open for output on channel 2
      {5, "NEWHOF.ASC", true, kFileAlreadyOpen},
      {5, "nowhere\\x.txt", false, kPathNotFound},
      {5, "nowhere\\x.txt", true, kPathNotFound},
      {5, "missing.txt", false, kFileNotFound},
  };
  for (const auto& row : cases) {
    FakeFileSystem files;
    files.add_file("ZUZAVU.VUZ", "x\r\n");
    ChannelTable channels(files);
    channels.open_for_input(1, "ZUzavu.vuz", kTestPlace);
    channels.open_for_output(2, "newhof.asc", kTestPlace);
    const int fault = fault_of([&] {
      row.output ? channels.open_for_output(row.channel, row.name, kTestPlace)
                 : channels.open_for_input(row.channel, row.name, kTestPlace);
    });
    EXPECT_EQ(fault, row.fault) << "channel " << row.channel << " name " << row.name;
    EXPECT_EQ(files.record().created, std::vector<std::string>{"NEWHOF.ASC"}) << row.name;
  }
}

struct SameFileCase {
  std::string link;      // a second name...
  std::string existing;  // ...of this file
  int channel;           // the open that finds the file already open, in the run's order
};

// One file under two of the run's names is already open at the later open, before any lock,
// cut or write; the bulletin keeps its bytes.
TEST(LineFileTest, SameFileUnderAnotherNameIsAlreadyOpen) {
  const SameFileCase cases[] = {
      {"NEWHOF.ASC", "ZUZAVU.VUZ", 2},
      {"NEWHOF.ANS", "ZUZAVU.VUZ", 3},
      {"NEWHOF.ANS", "NEWHOF.ASC", 3},
      {"ZUZAVU.VUZ", "NEWHOF.ANS", 3},
  };
  for (const SameFileCase& c : cases) {
    SCOPED_TRACE(c.link + " is " + c.existing);
    FakeFileSystem files;
    files.add_file(c.existing, "title\r\n");
    if (c.existing != "ZUZAVU.VUZ") files.add_file("ZUZAVU.VUZ", "title\r\n");
    files.add_link(c.link, c.existing);
    ChannelTable channels(files);
    channels.open_for_input(1, "ZUzavu.vuz", kTestPlace);
    const int plain = fault_of([&] { channels.open_for_output(2, "newhof.asc", kTestPlace); });
    const int colour =
        c.channel == 2 ? 0
                       : fault_of([&] { channels.open_for_output(3, "NEWHOF.ANS", kTestPlace); });
    EXPECT_EQ(c.channel == 2 ? plain : colour, kFileAlreadyOpen);
    EXPECT_EQ(c.channel == 2 ? colour : plain, 0);
    EXPECT_FALSE(channels.is_open(c.channel));
    EXPECT_EQ(files.record().locks.size(), static_cast<std::size_t>(c.channel - 1));
    EXPECT_EQ(files.open_handle_count(), static_cast<std::size_t>(c.channel - 1));
    EXPECT_TRUE(files.record().cut.empty());
    EXPECT_TRUE(files.record().writes.empty());
    EXPECT_EQ(files.contents("ZUZAVU.VUZ"), "title\r\n");
  }

  // Two inputs may read one file under two names; an input may not read a file open for output.
  FakeFileSystem files;
  files.add_file("ZUZAVU.VUZ", "title\r\n");
  files.add_link("COPY.VUZ", "ZUZAVU.VUZ");
  ChannelTable channels(files);
  channels.open_for_input(1, "zuzavu.vuz", kTestPlace);
  channels.open_for_input(4, "copy.vuz", kTestPlace);
  EXPECT_EQ(channels.read_line(4, kTestPlace), "title");
  channels.open_for_output(2, "newhof.asc", kTestPlace);
  files.add_link("PLAIN.LNK", "NEWHOF.ASC");
  EXPECT_EQ(fault_of([&] { channels.open_for_input(5, "plain.lnk", kTestPlace); }),
            kFileAlreadyOpen);
  EXPECT_EQ(fault_of([&] { channels.open_for_output(5, "plain.lnk", kTestPlace); }),
            kFileAlreadyOpen);
}

// Each open locks its file: shared for the bulletin, exclusive for a new file. A lock that
// another holder's rules out is fault 70, and the file keeps its old bytes: it is not cut.
TEST(LineFileTest, OpensLockTheirFiles) {
  FakeFileSystem files;
  files.add_file("ZUZAVU.VUZ", "title\r\n");
  files.add_file("NEWHOF.ANS", "old colour");
  ChannelTable channels(files);
  channels.open_for_input(1, "ZUzavu.vuz", kTestPlace);
  channels.open_for_output(2, "newhof.asc", kTestPlace);
  channels.open_for_output(3, "NEWHOF.ANS", kTestPlace);
  using LockCall = FakeFileSystem::LockCall;
  EXPECT_EQ(files.record().locks, (std::vector<LockCall>{{"ZUZAVU.VUZ", LockKind::shared},
                                                         {"NEWHOF.ASC", LockKind::exclusive},
                                                         {"NEWHOF.ANS", LockKind::exclusive}}));
  channels.close_all(kTestPlace);

  // Another holder of a lock on each file in turn.
  struct Case {
    std::string file;
    LockKind held;
    int fault;  // at the open of that file
  };
  const Case cases[] = {
      {"ZUZAVU.VUZ", LockKind::shared, 0},
      {"ZUZAVU.VUZ", LockKind::exclusive, kPermissionDenied},
      {"NEWHOF.ANS", LockKind::shared, kPermissionDenied},
      {"NEWHOF.ANS", LockKind::exclusive, kPermissionDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + (c.held == LockKind::shared ? " shared" : " exclusive"));
    FakeFileSystem held;
    held.add_file("ZUZAVU.VUZ", "title\r\n");
    held.add_file("NEWHOF.ANS", "old colour");
    const OpenedFile other =
        c.held == LockKind::shared ? held.open_for_reading(c.file) : held.open_for_writing(c.file);
    ASSERT_EQ(held.lock(other.handle, c.held), FileRefusal::none);
    ChannelTable table(held);
    const int fault = fault_of([&] {
      c.file == "ZUZAVU.VUZ" ? table.open_for_input(1, "ZUzavu.vuz", kTestPlace)
                             : table.open_for_output(3, "NEWHOF.ANS", kTestPlace);
    });
    EXPECT_EQ(fault, c.fault);
    table.close_all(kTestPlace);
    EXPECT_EQ(held.open_handle_count(), 1u);
    EXPECT_EQ(held.contents("NEWHOF.ANS"), "old colour");
    EXPECT_TRUE(held.record().cut.empty());
  }
}

// A missing input is fault 53 and makes no file.
TEST(LineFileTest, MissingInputCreatesNothing) {
  FakeFileSystem files;
  ChannelTable channels(files);
  EXPECT_EQ(fault_of([&] { channels.open_for_input(1, "ZUzavu.vuz", kTestPlace); }), kFileNotFound);
  EXPECT_FALSE(channels.is_open(1));
  EXPECT_TRUE(files.record().created.empty());
  EXPECT_FALSE(files.contents("ZUZAVU.VUZ").has_value());
}

// A new output file is made under its upper-case DOS name; an existing one under any case is
// reused, keeps its contents until the first write-out, and is left empty when never written.
TEST(LineFileTest, OutputFileNamesAndEmptying) {
  FakeFileSystem files;
  files.add_file("newhof.ans", "old contents");
  ChannelTable channels(files);
  channels.open_for_output(2, "newhof.asc", kTestPlace);
  channels.open_for_output(3, "NEWHOF.ANS", kTestPlace);
  EXPECT_EQ(files.record().created, std::vector<std::string>{"NEWHOF.ASC"});
  EXPECT_EQ(files.contents("newhof.ans"), "old contents");
  channels.write_line(3, "short", kTestPlace);
  EXPECT_EQ(files.contents("newhof.ans"), "old contents");  // still only in the buffer
  channels.close_all(kTestPlace);
  EXPECT_EQ(files.contents("NEWHOF.ASC"), "");
  EXPECT_EQ(files.contents("newhof.ans"), "short\r\n");
  EXPECT_FALSE(files.contents("NEWHOF.ANS").has_value());

  FakeFileSystem unwritten;
  unwritten.add_file("NEWHOF.ASC", "old contents");
  ChannelTable table(unwritten);
  table.open_for_output(2, "newhof.asc", kTestPlace);
  table.close_channel(2, kTestPlace);
  EXPECT_EQ(unwritten.contents("NEWHOF.ASC"), "");
  EXPECT_FALSE(table.is_open(2));
  table.open_for_output(2, "newhof.asc", kTestPlace);  // a freed channel can be taken again
}

// write_line adds CR LF and nothing else; bytes are unchanged, Ctrl-Z included, and the close
// adds nothing.
TEST(LineFileTest, WritingAddsOnlyCrLf) {
  FakeFileSystem files;
  ChannelTable channels(files);
  channels.open_for_output(2, "NEWHOF.ASC", kTestPlace);
  for (const std::string text : {"", " ",
                                 "a\x1a"
                                 "b",
                                 "\x1b[1;33m\xdb"})
    channels.write_line(2, text, kTestPlace);
  channels.close_channel(2, kTestPlace);
  EXPECT_EQ(files.contents("NEWHOF.ASC"),
            "\r\n \r\na\x1a"
            "b\r\n\x1b[1;33m\xdb\r\n");
}

struct WriteCase {
  std::vector<std::size_t> text_sizes;   // one write_line of each size
  std::vector<std::size_t> write_sizes;  // the system writes expected, the close's included
};

// One system write per 512 bytes and one for the rest at the close; a text with 512 or more
// bytes still to go when the buffer has just been written out goes in one direct write.
TEST(LineFileTest, WritesOneBlockAtATime) {
  const WriteCase cases[] = {
      {{61, 61, 61, 61, 61, 61, 61, 61, 61, 61}, {512, 118}},
      {{510}, {512}},
      {{511}, {512, 1}},
      {{512}, {512, 2}},
      {{100, 2000}, {512, 1590, 2}},
      {{100, 921}, {512, 512, 1}},  // 511 still to go: through the buffer
      {{100, 922}, {512, 512, 2}},  // 512 still to go: written directly
      {{5000}, {512, 4488, 2}},
      {{}, {}},
  };
  for (const auto& row : cases) {
    FakeFileSystem files;
    ChannelTable channels(files);
    channels.open_for_output(2, "NEWHOF.ASC", kTestPlace);
    std::string expected;
    char next = 'a';
    for (const std::size_t size : row.text_sizes) {
      const std::string text(size, next++);
      channels.write_line(2, text, kTestPlace);
      expected += text + "\r\n";
    }
    channels.close_all(kTestPlace);
    std::vector<BlockCall> writes;
    for (const std::size_t size : row.write_sizes) writes.push_back({"NEWHOF.ASC", size});
    EXPECT_EQ(files.record().writes, writes) << row.text_sizes.size() << " texts";
    EXPECT_EQ(files.contents("NEWHOF.ASC"), expected);
    EXPECT_EQ(files.record().cut, std::vector<std::string>{"NEWHOF.ASC"});
  }
}

// A full disk closes the file at once, frees the channel and raises 61; what was written stays.
TEST(LineFileTest, DiskFullClosesAndFreesTheChannel) {
  FakeFileSystem files;
  files.set_capacity(700);
  ChannelTable channels(files);
  channels.open_for_output(2, "NEWHOF.ASC", kTestPlace);
  channels.open_for_output(3, "NEWHOF.ANS", kTestPlace);
  const std::string line(98, 'x');  // 100 bytes with CR LF
  int fault = 0;
  int written = 0;
  while (fault == 0 && written < 20) {
    fault = fault_of([&] { channels.write_line(2, line, kTestPlace); });
    ++written;
  }
  EXPECT_EQ(fault, kDiskFull);
  EXPECT_EQ(written, 11);  // the second write-out, at the 11th line, finds the disk full
  EXPECT_FALSE(channels.is_open(2));
  EXPECT_EQ(files.open_handle_count(), 1u);
  EXPECT_EQ(files.contents("NEWHOF.ASC")->size(), 700u);
  EXPECT_EQ(files.contents("NEWHOF.ASC")->substr(0, 100), line + "\r\n");
  EXPECT_EQ(fault_of([&] { channels.write_line(2, line, kTestPlace); }), kBadFileNameOrNumber);
}

// The close that finds the disk full still frees its channel, and close_all goes on after it.
TEST(LineFileTest, FailedClosesFreeTheirChannels) {
  FakeFileSystem files;
  files.set_capacity(13);  // the bulletin's 3 bytes and 10 more
  files.refuse("NEWHOF.ANS", Call::write, FileRefusal::device_error);
  files.add_file("ZUZAVU.VUZ", "x\r\n");
  ChannelTable channels(files);
  channels.open_for_input(1, "ZUZAVU.VUZ", kTestPlace);
  channels.open_for_output(2, "NEWHOF.ASC", kTestPlace);
  channels.open_for_output(3, "NEWHOF.ANS", kTestPlace);
  channels.write_line(2, "twenty bytes of text", kTestPlace);
  channels.write_line(3, "x", kTestPlace);
  EXPECT_EQ(fault_of([&] { channels.close_all(kTestPlace); }), kDiskFull);
  EXPECT_FALSE(channels.is_open(1));
  EXPECT_FALSE(channels.is_open(2));
  EXPECT_TRUE(channels.is_open(3));
  EXPECT_EQ(fault_of([&] { channels.close_all(kTestPlace); }), kDeviceIoError);
  EXPECT_FALSE(channels.is_open(3));
  EXPECT_EQ(fault_of([&] { channels.close_all(kTestPlace); }), 0);
  EXPECT_EQ(files.open_handle_count(), 0u);
  EXPECT_EQ(files.contents("NEWHOF.ASC"), "twenty byt");
}

struct RefusedCutCase {
  std::string story;
  FileRefusal refusal;  // of the cut
  bool writes_refused;  // the writes are refused so as well (a failing disk)
  int fault;
};

// A file that cannot be cut to length 0 is never written: whether its first write-out comes as
// its buffer fills or at its close, the cut's fault comes once, the file is released at once
// with its old bytes and no write, and the closing that follows the fault has nothing more to
// write to it or to report. The other new file is written as usual.
TEST(LineFileTest, FileThatCannotBeCutGetsNoByte) {
  const RefusedCutCase cases[] = {
      {"a FIFO or a device", FileRefusal::other, false, kPathFileAccessError},
      {"a cut that is not permitted", FileRefusal::access_denied, false, kPathFileAccessError},
      {"a failing disk", FileRefusal::device_error, true, kDeviceIoError},
      {"a device that went away", FileRefusal::no_device, false, kDeviceUnavailable},
  };
  const std::string old_bytes(1000, 'o');
  const std::string line(48, 'x');  // 50 bytes with CR LF
  for (const RefusedCutCase& c : cases) {
    for (const std::size_t lines : {std::size_t{2}, std::size_t{12}}) {
      SCOPED_TRACE(c.story + ", " + std::to_string(lines * 50) + " bytes written");
      FakeFileSystem files;
      files.add_file("NEWHOF.ASC", old_bytes);
      files.refuse("NEWHOF.ASC", Call::cut, c.refusal);
      if (c.writes_refused) files.refuse("NEWHOF.ASC", Call::write, c.refusal);
      ChannelTable channels(files);
      channels.open_for_output(2, "newhof.asc", kTestPlace);
      channels.open_for_output(3, "NEWHOF.ANS", kTestPlace);
      int fault = 0;
      for (std::size_t i = 0; i < lines && fault == 0; ++i) {
        fault = fault_of([&] { channels.write_line(2, line, kTestPlace); });
        channels.write_line(3, "colour", kTestPlace);
      }
      // 512 bytes fill the buffer at the 11th line; 100 wait for the close.
      if (lines == 2) {
        EXPECT_EQ(fault, 0);
        fault = fault_of([&] { channels.close_all(kTestPlace); });
      }
      EXPECT_EQ(fault, c.fault);
      EXPECT_FALSE(channels.is_open(2));
      EXPECT_EQ(files.open_handle_count(), 1u);  // the colour file's
      int faults_at_the_closing = 0;
      channels.close_all_despite_faults([&](const RunError&) { ++faults_at_the_closing; },
                                        kTestPlace);
      EXPECT_EQ(faults_at_the_closing, 0);
      EXPECT_EQ(files.contents("NEWHOF.ASC"), old_bytes);
      for (const BlockCall& write : files.record().writes) EXPECT_NE(write.path, "NEWHOF.ASC");
      std::string colour;
      for (std::size_t i = 0; i < (lines == 2 ? 2 : 11); ++i) colour += "colour\r\n";
      EXPECT_EQ(files.contents("NEWHOF.ANS"), colour);
    }
  }
}

// A new file is written through the open that made it: one creation, no opening of its own.
TEST(LineFileTest, NewFileIsWrittenThroughTheOpenThatMadeIt) {
  FakeFileSystem files;
  ChannelTable channels(files);
  channels.open_for_output(2, "newhof.asc", kTestPlace);
  channels.write_line(2, "plain", kTestPlace);
  channels.close_all(kTestPlace);
  EXPECT_EQ(files.record().created, std::vector<std::string>{"NEWHOF.ASC"});
  EXPECT_TRUE(files.record().opened_for_writing.empty());
  EXPECT_EQ(files.contents("NEWHOF.ASC"), "plain\r\n");
  EXPECT_EQ(files.open_handle_count(), 0u);
}

// What each refusal of the system becomes, at each kind of operation.
struct RefusalRow {
  FileRefusal refusal;
  int input_open;   // opening an existing file for reading
  int output_open;  // opening an existing file for writing
  int creation;     // making a missing file for writing
  int transfer;     // reading, writing, cutting or closing an open file
};

// Opens FILE.TXT on channel 4, reads or writes a line, and closes it: every call of the file
// system that the kind of operation makes.
void use_file(ChannelTable& channels, Call call) {
  if (call == Call::open_for_writing || call == Call::create || call == Call::write ||
      call == Call::cut) {
    channels.open_for_output(4, "file.txt", kTestPlace);
    channels.write_line(4, "text", kTestPlace);
  } else {
    channels.open_for_input(4, "file.txt", kTestPlace);
    channels.read_line(4, kTestPlace);
  }
  channels.close_channel(4, kTestPlace);
}

// Runs one file operation on FILE.TXT with the call refused so, and gives the fault it raises.
int fault_of_refused(Call call, FileRefusal refusal) {
  FakeFileSystem files;
  if (call != Call::create) files.add_file("FILE.TXT", "line\r\n");
  files.refuse("FILE.TXT", call, refusal);
  ChannelTable channels(files);
  const int fault = fault_of([&] { use_file(channels, call); });
  channels.close_all_despite_faults([](const RunError&) {}, kTestPlace);
  EXPECT_EQ(files.open_handle_count(), 0u);
  return fault;
}

// Opens FILE.TXT for input or output with its lock refused so, and gives the fault it raises.
int fault_of_refused_lock(bool output, FileRefusal refusal) {
  FakeFileSystem files;
  files.add_file("FILE.TXT", "old\r\n");
  files.refuse("FILE.TXT", Call::lock, refusal);
  ChannelTable channels(files);
  const int fault = fault_of([&] {
    output ? channels.open_for_output(4, "file.txt", kTestPlace)
           : channels.open_for_input(4, "file.txt", kTestPlace);
  });
  EXPECT_FALSE(channels.is_open(4));
  EXPECT_EQ(files.open_handle_count(), 0u);
  EXPECT_TRUE(files.record().cut.empty());
  EXPECT_EQ(files.contents("FILE.TXT"), "old\r\n");
  return fault;
}

// Each refusal of the system becomes the fault that fits it, at the lock of an open as at the
// open itself; one without a fault of its own is an access error, never "Too many files", except
// at the bulletin's opening, where a name that leads to no readable file is "File not found".
TEST(LineFileTest, RefusalsBecomeFaults) {
  const RefusalRow rows[] = {
      {FileRefusal::not_found, 53, 53, 76, 75},      {FileRefusal::path_not_found, 76, 76, 76, 75},
      {FileRefusal::no_free_handle, 67, 67, 67, 75}, {FileRefusal::access_denied, 75, 75, 75, 75},
      {FileRefusal::locked, 70, 70, 70, 70},         {FileRefusal::write_protected, 70, 70, 70, 70},
      {FileRefusal::no_room, 61, 61, 67, 61},        {FileRefusal::device_error, 57, 57, 57, 57},
      {FileRefusal::no_device, 68, 68, 68, 68},      {FileRefusal::no_memory, 7, 7, 7, 7},
      {FileRefusal::other, 53, 75, 75, 75},
  };
  for (const RefusalRow& row : rows) {
    SCOPED_TRACE("refusal " + std::to_string(static_cast<int>(row.refusal)));
    EXPECT_EQ(fault_of_refused(Call::open_for_reading, row.refusal), row.input_open);
    EXPECT_EQ(fault_of_refused(Call::create, row.refusal), row.creation);
    for (const Call transfer : {Call::read, Call::write, Call::cut, Call::close}) {
      EXPECT_EQ(fault_of_refused(transfer, row.refusal), row.transfer)
          << "call " << static_cast<int>(transfer);
    }
    // An existing file is opened for writing once its creation finds the name taken.
    EXPECT_EQ(fault_of_refused(Call::open_for_writing, row.refusal), row.output_open);
    if (row.refusal != FileRefusal::not_found && row.refusal != FileRefusal::path_not_found) {
      EXPECT_EQ(fault_of_refused_lock(false, row.refusal), row.input_open) << "input lock";
      EXPECT_EQ(fault_of_refused_lock(true, row.refusal), row.output_open) << "output lock";
    }
  }
}

// An end request that cuts a read or a write short ends the run without a fault; a file whose
// write was cut short is freed at once, so that nothing waits on it again.
TEST(LineFileTest, InterruptedTransferIsAnEndRequest) {
  for (const Call call : {Call::read, Call::write}) {
    SCOPED_TRACE("call " + std::to_string(static_cast<int>(call)));
    FakeFileSystem files;
    files.add_file("FILE.TXT", "line\r\n");
    files.refuse("FILE.TXT", call, FileRefusal::interrupted);
    ChannelTable channels(files);
    EXPECT_THROW(use_file(channels, call), EndRequest);
    if (call == Call::write) {
      EXPECT_FALSE(channels.is_open(4));
      EXPECT_EQ(files.open_handle_count(), 0u);
    }
  }
}

// A directory in place of the file is fault 75 for input and for output.
TEST(LineFileTest, DirectoryInPlaceOfFile) {
  FakeFileSystem files;
  files.add_directory("NewHof.Asc");
  ChannelTable channels(files);
  EXPECT_EQ(fault_of([&] { channels.open_for_input(1, "newhof.asc", kTestPlace); }),
            kPathFileAccessError);
  EXPECT_EQ(fault_of([&] { channels.open_for_output(2, "newhof.asc", kTestPlace); }),
            kPathFileAccessError);
  EXPECT_EQ(fault_of([&] { channels.open_for_input(1, "c:\\", kTestPlace); }),
            kPathFileAccessError);
  EXPECT_TRUE(files.record().created.empty());
}

// A folder whose listing fails for another reason than access (a read error part way) is that
// failure's fault, for input and for output: never "File not found" for a file that stands there
// in other letters, and no new file beside one of the same name in other letters.
TEST(LineFileTest, FailedFolderListingIsItsFault) {
  const std::pair<FileRefusal, int> rows[] = {
      {FileRefusal::device_error, kDeviceIoError},
      {FileRefusal::no_memory, kOutOfMemory},
      {FileRefusal::no_free_handle, kTooManyFiles},
      {FileRefusal::other, kPathFileAccessError},
  };
  for (const auto& [refusal, fault] : rows) {
    SCOPED_TRACE("refusal " + std::to_string(static_cast<int>(refusal)));
    FakeFileSystem files;
    files.add_file("zuzavu.vuz", "title\r\n");
    files.add_file("newhof.asc", "old\r\n");
    files.refuse(".", Call::list, refusal);
    ChannelTable channels(files);
    EXPECT_EQ(fault_of([&] { channels.open_for_input(1, "ZUzavu.vuz", kTestPlace); }), fault);
    EXPECT_EQ(fault_of([&] { channels.open_for_output(2, "newhof.asc", kTestPlace); }), fault);
    EXPECT_TRUE(files.record().created.empty());
    EXPECT_EQ(files.open_handle_count(), 0u);
  }
}

// A table that goes away closes its files without writing out.
TEST(LineFileTest, DestroyedTableReleasesHandles) {
  FakeFileSystem files;
  files.add_file("ZUZAVU.VUZ", "x");
  {
    ChannelTable channels(files);
    channels.open_for_input(1, "ZUZAVU.VUZ", kTestPlace);
    channels.open_for_output(2, "NEWHOF.ASC", kTestPlace);
    channels.write_line(2, "x", kTestPlace);
  }
  EXPECT_EQ(files.open_handle_count(), 0u);
  EXPECT_TRUE(files.record().writes.empty());
}

}  // namespace
}  // namespace hof
