// The fault report: the single way in which the program stops on a fault.
#pragma once

#include <string>
#include <string_view>

#include "services/run_error.h"

namespace hof {

class ChannelTable;
class ConsoleServices;

inline constexpr std::string_view kModuleName = "PELDRA  ";
inline constexpr std::string_view kKeyPrompt = "Hit any key to return to system";

// The report line of a fault without its line ends: the text, then
// " in module PELDRA   at address XXXX:XXXX".
std::string report_line(const RunError& error);

// Writes the report to standard output, closes every open file (reporting a fault of a close
// in turn), asks for a key when standard input and output are both the console, puts the console
// back and ends the process with exit status 255. Throws std::bad_alloc only while the report
// line is not yet written; once it is, a lack of memory cuts the closing and the prompt short,
// and the process still ends.
[[noreturn]] void report_fault(const RunError& error, ConsoleServices& console,
                               ChannelTable& channels);

}  // namespace hof
