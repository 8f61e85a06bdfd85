/*
 * Turns the filled entry table into matching lines on two channels. write_entries builds each
 * plain line, and format_colour_line cuts that finished line apart to insert the colour sequences.
 * Entries are handled one at a time, so a fault keeps the lines already written.
 */
#include "repair/replacement_lines.h"

#include <cstddef>
#include <utility>

#include "repair/call_sites.h"
#include "repair/score_value.h"
#include "repair/text.h"
#include "services/channel_table.h"

namespace hof {

void write_entries(EntryTable& table, ChannelTable& channels, int plain_channel, int colour_channel,
                   std::string_view esc_prefix) {
  const int entry_count = table.count;
  for (int k = 1; k <= entry_count; ++k) {
    const std::size_t slot = EntryTable::slot(k);
    // Only leading blanks go: "1/2  " stays five characters, but " 1/3 " becomes four and shifts
    // what follows one column left.
    std::string line = join({trim_left(table.date[slot]), "  "}, site::kLayOutDate);

    // An 11-character name gets 30 - 11 = 19 dots.
    const std::string dot_fill =
        repeat_character(kNameWidth - length(table.name[slot]), '.', site::kFillName);
    line = join({line, table.name[slot], dot_fill}, site::kLayOutName);

    table.score[slot] = trim_left(std::move(table.score[slot]));
    table.score[slot] = trim_right(std::move(table.score[slot]));
    const std::string& score = table.score[slot];

    if (!(score_value(score, site::kReadScoreValue) > 0)) continue;

    // Must follow the filter: "-12345678" has nine characters and would make this count -1.
    const std::string blank_fill =
        repeat_character(kScoreWidth - length(score), kBlank, site::kFillScore);
    const std::string plain_line = join(
        {repeat_character(kIndentWidth, kBlank, site::kMakeIndent), line, " ", blank_fill, score},
        site::kJoinPlainLine);

    channels.write_line(plain_channel, plain_line, site::kWritePlainLine);
    channels.write_line(colour_channel, format_colour_line(plain_line, esc_prefix),
                        site::kWriteColourLine);
  }
}

// Column 54 is not copied, so a 30-character name loses its last character here. The score is cut
// from the right end, so a shortened date does not disturb it.
std::string format_colour_line(std::string_view plain_line, std::string_view esc_prefix) {
  // The indent; the date's first four characters; its fifth and the first blank after it; the
  // second blank and the name field but its last character; two blanks and the score field.
  return join(
      {mid(plain_line, 1, kIndentWidth, site::kCutIndent), esc_prefix, kDateColour,
       mid(plain_line, kDateColumn, kDateWidth - 1, site::kCutDate),
       mid(plain_line, kDateColumn + kDateWidth - 1, 2, site::kCutDateEnd), esc_prefix, kNameColour,
       mid(plain_line, kNameColumn - 1, kNameWidth, site::kCutNameField), esc_prefix, kScoreColour,
       "  ", right(plain_line, kScoreWidth, site::kCutScoreField)},
      site::kJoinColourLine);
}

}  // namespace hof
