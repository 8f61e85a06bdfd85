// The write phase: each entry of the table laid out on fixed columns, passed over unless its
// score is a positive number, and written as a plain line to the plain file and as a colour
// line to the colour file.
//
// The plain line is 63 characters: kIndentWidth blanks, the date, two blanks, the name field
// of kNameWidth (the name, then dots), a blank, and the score field of kScoreWidth (blanks,
// then the score). The colour line is cut from it at fixed positions, with three colour
// sequences in between: 84 bytes.
#pragma once

#include <string>
#include <string_view>

#include "repair/hof_entry.h"

namespace hof {

class ChannelTable;

inline constexpr int kIndentWidth = 17;
inline constexpr int kNameWidth = 30;
inline constexpr int kScoreWidth = 8;

// The columns of the plain line where the date (18) and the name field (25) begin: the date
// follows the indent, the name field the date and two blanks.
inline constexpr int kDateColumn = kIndentWidth + 1;
inline constexpr int kNameColumn = kDateColumn + kDateWidth + 2;

// The colour codes that follow the escape prefix: bright yellow, bright cyan, bright white.
inline constexpr std::string_view kDateColour = "1;33m";
inline constexpr std::string_view kNameColour = "1;36m";
inline constexpr std::string_view kScoreColour = "1;37m";

// Handles entries 1 to count, with count taken once at the start, in this order for each:
// the dot fill (fault 5 "Illegal function call" for a name over kNameWidth, whatever the
// score), the score trimmed and stored back, the positive-score filter, the blank fill (fault
// 5 for a passing score over kScoreWidth), then the plain line to plain_channel and the colour
// line to colour_channel. Both channels stay open.
void write_entries(EntryTable& table, ChannelTable& channels, int plain_channel, int colour_channel,
                   std::string_view esc_prefix);

// The colour line of a finished plain line: characters 1 to 17, the date colour, characters
// 18 to 23, the name colour, characters 24 to 53, the score colour, two blanks and the last 8
// characters. The cuts do not depend on the line's content.
std::string format_colour_line(std::string_view plain_line, std::string_view esc_prefix);

}  // namespace hof
