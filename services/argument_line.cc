/*
 * Joins a command to its switch and splits text into words, without any quoting.
 */
#include "services/argument_line.h"

#include <algorithm>

namespace hof {

ArgumentLine build_argument_line(std::string_view command) {
  ArgumentLine line;
  if (command.empty()) return line;
  line.text = std::string(kCommandSwitch) + ' ' + std::string(command);
  // Capped, so 300 bytes give 255 rather than wrapping to 44.
  line.count = static_cast<std::uint8_t>(std::min<std::size_t>(line.text.size(), 255));
  return line;
}

std::vector<std::string> argument_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    // The minimum turns npos into the text's end for the last word.
    const std::size_t blank = std::min(text.find(' ', start), text.size());
    if (blank > start) words.emplace_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  return words;
}

}  // namespace hof
