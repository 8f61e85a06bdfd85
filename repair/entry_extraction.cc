#include "repair/entry_extraction.h"

#include <cstddef>
#include <string>
#include <utility>

#include "repair/call_sites.h"
#include "repair/text.h"
#include "services/channel_table.h"
#include "services/run_error.h"

namespace hof {
namespace {

// The name begins at this position of the trimmed entry line, after the date and two
// separating characters.
constexpr int kNameStart = 8;
// A line is an entry line exactly when it holds this character.
constexpr char kEntryMark = '/';

}  // namespace

void read_entries(ChannelTable& channels, int source_channel, EntryTable& table) {
  std::string line;  // one buffer for every line read
  while (!channels.at_end(source_channel, site::kAskForEnd)) {
    // A line without "/" is dropped whatever it holds, and trimming blanks neither adds a "/"
    // nor takes one away: such a line is read past without its text being built.
    if (!channels.read_line_holding(source_channel, kEntryMark, line, site::kReadEntryLine)) {
      continue;
    }
    const std::string_view trimmed = trim(line);

    table.count += 1;
    // The table has no slot beyond kMaxEntries: a further entry line ends the run rather
    // than being lost.
    if (table.count > kMaxEntries) raise_fault(kSubscriptOutOfRange, site::kCountEntry);
    HofEntry entry = split_entry_line(trimmed);
    const std::size_t slot = EntryTable::slot(table.count);
    table.date[slot] = std::move(entry.date);
    table.name[slot] = std::move(entry.name);
    table.score[slot] = std::move(entry.score);
  }
}

HofEntry split_entry_line(std::string_view trimmed) {
  HofEntry entry;
  entry.date = left(trimmed, kDateWidth, site::kTakeDate);

  // A first ".." that is missing (instr gives 0) or stands before the name's start makes the
  // count negative, and mid ends the run with fault 5.
  const int leader_start = instr(trimmed, "..");
  entry.name = trim_right(mid(trimmed, kNameStart, leader_start - kNameStart, site::kTakeName));

  // The scan always stops, at the latest on the leader's second dot.
  for (int k = length(trimmed); k >= 1; --k) {
    const char character = trimmed[static_cast<std::size_t>(k - 1)];
    if (character == ' ' || character == '.') {
      entry.score =
          join({" ", mid(trimmed, k + 1, length(trimmed) - k, site::kTakeScore)}, site::kJoinScore);
      break;
    }
  }
  return entry;
}

}  // namespace hof
