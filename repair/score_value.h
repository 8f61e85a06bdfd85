// The numeric value of a score text, as the positive-score filter needs it.
#pragma once

#include <string_view>

#include "services/run_error.h"

namespace hof {

// Reads a number from the front of the text and ignores what follows it: an "&H", "&O" or "&"
// integer, or a decimal number with blanks, tabs, line feeds and carriage returns passed over
// inside it, rounded to the nearest binary64 value. Ends the run with fault 6 "Overflow" for a
// value beyond binary64 and fault 13 "Type mismatch" for a type mark that does not fit.
double score_value(std::string_view text, Place place);

}  // namespace hof
