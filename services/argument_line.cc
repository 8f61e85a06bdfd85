/*
 * Joins switch and command without quoting, and splits a line in one forward scan.
 */
#include "services/argument_line.h"

#include <algorithm>

namespace hof {

std::string build_argument_line(std::string_view command) {
  if (command.empty()) return std::string();
  return std::string(kCommandSwitch) + ' ' + std::string(command);
}

std::vector<std::string> argument_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    // With no blank left, find gives npos; capped to the size, blank + 1 ends the loop instead of
    // wrapping to 0.
    const std::size_t blank = std::min(text.find(' ', start), text.size());
    if (blank > start) words.emplace_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  return words;
}

}  // namespace hof
