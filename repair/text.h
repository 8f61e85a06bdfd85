// The text operations of the repair logic.
//
// A text is a byte string of at most kMaxTextLength characters; positions count from 1 and a
// blank is character 32 alone. An operation given an argument out of range ends the run with
// fault 5 "Illegal function call", one that runs out of memory with fault 14 "Out of string
// space"; the place is the one handed in, that of the caller's call.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "services/run_error.h"

namespace hof {

inline constexpr int kMaxTextLength = 32767;
inline constexpr char kBlank = ' ';

// The number of characters of a text.
int length(std::string_view text);

// Up to count characters from position start on: the empty text when start lies past the end,
// fewer when the text ends first. Fault 5 when start is below 1 or count is negative.
std::string mid(std::string_view text, int start, int count, Place place);

// The first, or the last, count characters; the whole text when it is shorter. Fault 5 when
// count is negative.
std::string left(std::string_view text, int count, Place place);
std::string right(std::string_view text, int count, Place place);

// The position of the first occurrence of pattern in text, or 0 when there is none. An empty
// pattern stands at position 1.
int instr(std::string_view text, std::string_view pattern);

// The text without its leading, or its trailing, blanks. Other characters (tab, NUL) stay.
// The blanks are cut from the text handed in, so a text moved in costs no copy.
std::string trim_left(std::string text);
std::string trim_right(std::string text);
// The text without its leading and trailing blanks, as a view into the text handed in.
std::string_view trim(std::string_view text);

// count copies of the character. Fault 5 when count is negative or above kMaxTextLength.
std::string repeat_character(int count, char character, Place place);

// The pieces one after the other. Fault 5 when the result would be longer than kMaxTextLength.
std::string join(std::initializer_list<std::string_view> pieces, Place place);

}  // namespace hof
