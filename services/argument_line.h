// The command interpreter's argument line: how the program hands a command to the interpreter,
// and how the interpreter takes it apart again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hof {

// The switch that asks the interpreter to run one command and end.
inline constexpr std::string_view kCommandSwitch = "/C";

// A count byte, the text, and a carriage return that the count does not include.
struct ArgumentLine {
  // The count byte of the system's program-parameter form. This host hands the interpreter the
  // words of the text (posix_spawn), so nothing reads it.
  std::uint8_t count = 0;
  std::string text;
};

// "/C", a blank, then the command; an empty command gives an empty line.
ArgumentLine build_argument_line(std::string_view command);

// The words of an argument line, split at blanks: the interpreter's arguments.
std::vector<std::string> argument_words(std::string_view text);

}  // namespace hof
