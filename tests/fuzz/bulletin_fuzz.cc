// Fuzz target: the file steps of a run on arbitrary bulletin bytes, against the in-memory file
// system. The bytes are the source bulletin; the channels are opened, the header lines written,
// the entries read and written and the files closed in the order of the run.
//
// A run may end normally or with an ordinary fault of the fault table; anything else (another
// exception, a crash, a sanitizer report) is a defect. After a normal end every entry line of
// the plain file is 63 bytes, every one of the colour file 84 bytes, the colour line is the
// plain line cut at its fixed places, the source is unchanged and no handle is left open. A
// second run with little room on the disk checks the full-disk roads the same way, and the
// lines are read once more one by one against the reading rules written out plainly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/fake/file_system.h"
#include "repair/entry_extraction.h"
#include "repair/hof_entry.h"
#include "repair/replacement_lines.h"
#include "repair/text.h"
#include "services/channel_table.h"
#include "services/line_file.h"
#include "services/run_error.h"
#include "tests/support/test_place.h"

namespace {

constexpr int kSourceChannel = 1;
constexpr int kPlainChannel = 2;
constexpr int kColourChannel = 3;
constexpr std::size_t kPlainLength = 63;
constexpr std::size_t kColourLength = 84;
const std::string kEscPrefix = "\x1b[";
const std::string kLineEnd = "\r\n";

[[noreturn]] void defect(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "bulletin_fuzz: %s %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

void check(bool holds, const char* what, std::string_view detail = {}) {
  if (!holds) defect(what, detail);
}

struct Headers {
  std::string title;
  std::string subtitle;
};

// The run's file steps, built as the run builds them; the title lines are handed back for the
// checks.
Headers transform(hof::ChannelTable& channels) {
  Headers headers;
  hof::EntryTable table;
  channels.open_for_input(kSourceChannel, "ZUzavu.vuz", hof::kTestPlace);
  channels.open_for_output(kPlainChannel, "newhof.asc", hof::kTestPlace);
  channels.open_for_output(kColourChannel, "NEWHOF.ANS", hof::kTestPlace);
  channels.write_line(kColourChannel, hof::join({kEscPrefix, "2J"}, hof::kTestPlace),
                      hof::kTestPlace);
  headers.title = channels.read_line(kSourceChannel, hof::kTestPlace);
  channels.write_line(kPlainChannel, headers.title, hof::kTestPlace);
  channels.write_line(kColourChannel,
                      hof::join({kEscPrefix, "1;34m", headers.title}, hof::kTestPlace),
                      hof::kTestPlace);
  headers.subtitle = channels.read_line(kSourceChannel, hof::kTestPlace);
  channels.write_line(kPlainChannel, headers.subtitle, hof::kTestPlace);
  channels.write_line(kColourChannel,
                      hof::join({kEscPrefix, "1;31m", headers.subtitle}, hof::kTestPlace),
                      hof::kTestPlace);
  channels.write_line(kPlainChannel, " ", hof::kTestPlace);
  channels.write_line(kColourChannel, " ", hof::kTestPlace);
  hof::read_entries(channels, kSourceChannel, table);
  channels.close_channel(kSourceChannel, hof::kTestPlace);
  hof::write_entries(table, channels, kPlainChannel, kColourChannel, kEscPrefix);
  channels.close_all(hof::kTestPlace);
  return headers;
}

// The entry lines after the given header, each of `width` bytes and a line end.
std::vector<std::string_view> entry_lines(std::string_view file, const std::string& header,
                                          std::size_t width, const char* name) {
  check(file.substr(0, header.size()) == header, "header lines differ in", name);
  file.remove_prefix(header.size());
  check(file.size() % (width + kLineEnd.size()) == 0, "entry line of wrong length in", name);
  std::vector<std::string_view> lines;
  for (; !file.empty(); file.remove_prefix(width + kLineEnd.size())) {
    check(file.substr(width, kLineEnd.size()) == kLineEnd, "entry line of wrong length in", name);
    lines.push_back(file.substr(0, width));
  }
  return lines;
}

void check_plain_line(std::string_view plain) {
  check(plain.substr(0, 17) == std::string(17, ' '), "indent is not 17 blanks");
  check(plain.substr(22, 2) == "  ", "no two blanks after the date");
  check(plain[54] == ' ', "no blank before the score field");
  check(plain[62] != ' ', "score field not aligned right");
}

void check_colour_line(std::string_view colour, std::string_view plain) {
  const std::string expected = std::string(plain.substr(0, 17)) + kEscPrefix + "1;33m" +
                               std::string(plain.substr(17, 6)) + kEscPrefix + "1;36m" +
                               std::string(plain.substr(23, 30)) + kEscPrefix + "1;37m" + "  " +
                               std::string(plain.substr(55, 8));
  check(colour == expected, "colour line is not the plain line cut at its places");
}

void check_outputs(const hof::FakeFileSystem& files, const Headers& headers) {
  const auto plain = files.contents("NEWHOF.ASC");
  const auto colour = files.contents("NEWHOF.ANS");
  check(plain.has_value() && colour.has_value(), "a new file is missing");
  const std::string plain_header =
      headers.title + kLineEnd + headers.subtitle + kLineEnd + " " + kLineEnd;
  const std::string colour_header = kEscPrefix + "2J" + kLineEnd + kEscPrefix + "1;34m" +
                                    headers.title + kLineEnd + kEscPrefix + "1;31m" +
                                    headers.subtitle + kLineEnd + " " + kLineEnd;
  const auto plain_lines = entry_lines(*plain, plain_header, kPlainLength, "NEWHOF.ASC");
  const auto colour_lines = entry_lines(*colour, colour_header, kColourLength, "NEWHOF.ANS");
  check(plain_lines.size() == colour_lines.size(), "the new files differ in entry count");
  check(plain_lines.size() <= static_cast<std::size_t>(hof::kMaxEntries), "too many entries");
  for (std::size_t i = 0; i < plain_lines.size(); ++i) {
    check_plain_line(plain_lines[i]);
    check_colour_line(colour_lines[i], plain_lines[i]);
  }
}

// What one run left: whether it ended normally, and the two new files.
struct Outcome {
  bool normal = false;
  std::string plain;
  std::string colour;
};

// One run on the source; with a room, all files together may hold no more than that, so that
// a write can come up short.
Outcome run_once(const std::string& source, std::optional<std::size_t> room) {
  hof::FakeFileSystem files;
  files.add_file("ZUZAVU.VUZ", source);
  if (room) files.set_capacity(source.size() + *room);
  Outcome outcome;
  {
    hof::ChannelTable channels(files);
    try {
      const Headers headers = transform(channels);
      outcome.normal = true;
      check_outputs(files, headers);
    } catch (const hof::RunError& error) {
      check(hof::fault_text(error.number()) != "Unprintable error",
            "a fault not in the table:", std::to_string(error.number()));
      check(room.has_value() || error.number() != hof::kDiskFull, "a full disk without a limit");
      // The fault report closes every channel that is still open, again after each fault of
      // a close; every close frees its channel, so this ends.
      for (int closes = 0;; ++closes) {
        check(closes <= hof::kMaxChannel, "close_all keeps faulting");
        try {
          channels.close_all(hof::kTestPlace);
          break;
        } catch (const hof::RunError& again) {
          check(hof::fault_text(again.number()) != "Unprintable error",
                "a fault not in the table at the close:", std::to_string(again.number()));
        }
      }
    } catch (const std::exception& error) {
      defect("an exception that is not a fault:", error.what());
    } catch (...) {
      defect("an exception of unknown type");
    }
    for (int channel = 1; channel <= hof::kMaxChannel; ++channel) {
      check(!channels.is_open(channel), "a channel left open");
    }
    check(files.open_handle_count() == 0, "a handle left open");
  }
  check(files.contents("ZUZAVU.VUZ") == source, "the source bulletin was changed");
  outcome.plain = files.contents("NEWHOF.ASC").value_or("");
  outcome.colour = files.contents("NEWHOF.ANS").value_or("");
  return outcome;
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The lines of the source by the reading rules, written out plainly: the data ends at the first
// Ctrl-Z; a CR ends a line (and takes an LF right after it along) unless an LF of the same line
// stands directly before it; NUL bytes are dropped and do not stand between an LF and a CR.
std::vector<std::string> expected_lines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::string line;
    bool after_lf = false;
    while (i < bytes.size()) {
      const char c = bytes[i++];
      if (c == '\r' && !after_lf) {
        if (i < bytes.size() && bytes[i] == '\n') ++i;
        break;
      }
      if (c != '\0') line += c;
      after_lf = c == '\n';
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Reading the source line by line to its end gives the expected lines; a line over the longest
// a text may hold faults, and reading past the end faults. So does reading as the read phase
// does (`holding`), where a line without "/" comes unbuilt: its text empty.
void check_line_reading(const std::string& source, bool holding) {
  hof::FakeFileSystem files;
  files.add_file("ZUZAVU.VUZ", source);
  hof::ChannelTable channels(files);
  channels.open_for_input(1, "ZUZAVU.VUZ", hof::kTestPlace);
  std::string buffer;
  const auto read = [&]() -> std::string {
    if (!holding) return channels.read_line(1, hof::kTestPlace);
    const bool holds = channels.read_line_holding(1, '/', buffer, hof::kTestPlace);
    check(holds == (buffer.find('/') != std::string::npos), "a line's \"/\" told wrongly");
    check(holds || buffer.empty(), "a line without \"/\" left text");
    return buffer;
  };
  const std::vector<std::string> expected = expected_lines(source);
  for (const std::string& line : expected) {
    check(!channels.at_end(1, hof::kTestPlace), "the end of the data met early");
    if (line.size() > hof::kMaxLineLength) {
      try {
        read();
      } catch (const hof::RunError& error) {
        check(error.number() == hof::kIllegalFunctionCall, "a long line gave another fault");
        return;
      }
      defect("a line over the longest text was read");
    }
    const bool kept = !holding || line.find('/') != std::string::npos;
    check(read() == (kept ? line : std::string()), "a line read differs from the bytes' line");
  }
  check(channels.at_end(1, hof::kTestPlace), "data after the last line");
  try {
    read();
  } catch (const hof::RunError& error) {
    check(error.number() == hof::kInputPastEndOfFile, "reading past the end gave another fault");
    return;
  }
  defect("a line was read past the end");
}

}  // namespace

// The source is run once with room enough, and once more with the room for the new files cut
// to a size taken from its bytes: a full disk may end that run early, but what reached the
// files is then the start of what the first run wrote, and a normal end writes the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  check_line_reading(source, false);
  check_line_reading(source, true);
  const Outcome full = run_once(source, std::nullopt);

  std::size_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  const Outcome cut = run_once(source, hash % (2 * size + 1024));
  check(!cut.normal || full.normal, "a run ended normally only with less room");
  if (cut.normal) {
    check(cut.plain == full.plain && cut.colour == full.colour, "less room changed the files");
  } else {
    check(starts_with(full.plain, cut.plain), "a full disk left more than was written in",
          "NEWHOF.ASC");
    check(starts_with(full.colour, cut.colour), "a full disk left more than was written in",
          "NEWHOF.ANS");
  }
  return 0;
}
