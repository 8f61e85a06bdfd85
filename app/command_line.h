// The command line: hofrepair runs without arguments, and answers the two options that every
// command-line tool answers, --help and --version, without a run. Any other argument is
// ignored and the run goes ahead as without it.
//
// The answer is given before anything of the run is made: it writes one text to standard output
// and touches neither the terminal nor a file.
#pragma once

#include <optional>
#include <string_view>

namespace hof {

// The text that the arguments ask for in place of a run: the usage for --help, the name,
// version, copyright and licence for --version, whichever comes first; nothing when the run should
// go ahead. `arguments` are the program's arguments without its own name.
std::optional<std::string_view> command_line_answer(int count, const char* const* arguments);

// The exit status when standard output cannot take the answer.
inline constexpr int kAnswerNotWritten = 1;

// Writes the answer to standard output and gives the exit status: 0, or kAnswerNotWritten with
// a message on standard error when standard output cannot take the text (a full disk, say).
int give_answer(std::string_view answer);

}  // namespace hof
