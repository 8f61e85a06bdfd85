// The read phase: every line of the source bulletin from line 3 on is trimmed, picked out as
// an entry line by its "/", and taken apart into date, name and score.
//
// An entry line, once trimmed, reads by positions: the date in 1 to 5, two separating
// characters, the name from 8 up to the first "..", the dot leader, and the score after the
// line's last blank or dot. Every other line is passed over without a trace.
#pragma once

#include <string_view>

#include "repair/hof_entry.h"

namespace hof {

class ChannelTable;

// Reads the source channel to its end, asking at_end before every read, and stores one entry
// per entry line in the next slot of the table. An entry line whose first ".." is missing
// or stands before position 8 ends the run with fault 5 "Illegal function call", after count
// has been increased. A 51st entry line ends the run with fault 9 "Subscript out of range",
// likewise after count has been increased, so that no entry is dropped without a word.
void read_entries(ChannelTable& channels, int source_channel, EntryTable& table);

// The entry of one trimmed line that holds "/". Ends the run with fault 5 "Illegal function
// call" when the line's first ".." is missing or begins before position 8.
HofEntry split_entry_line(std::string_view trimmed);

}  // namespace hof
