// The command interpreter's argument line: how the program hands a command to the interpreter,
// and how the interpreter takes it apart again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hof {

// The switch that asks the interpreter to run one command and end.
inline constexpr std::string_view kCommandSwitch = "/C";

// "/C", a blank, then the command; an empty command gives an empty line.
std::string build_argument_line(std::string_view command);

// The words of an argument line, split at blanks: the interpreter's arguments.
std::vector<std::string> argument_words(std::string_view text);

}  // namespace hof
