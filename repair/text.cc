/*
 * Cuts, searches, trims and builds byte strings, turning 1-based positions into the library's
 * 0-based offsets. Signed arguments are checked before they become unsigned sizes. Taking
 * characters ends in one shared copying helper that reports failed allocation as a fault, while
 * repeating and joining catch it themselves; trimming and searching take no place and raise no
 * fault.
 */
#include "repair/text.h"

#include <cstddef>
#include <new>

namespace hof {
namespace {

// Makes a text of the given bytes; a refused allocation is the end of text memory.
std::string make_text(std::string_view bytes, Place place) {
  try {
    return std::string(bytes);
  } catch (const std::bad_alloc&) {
    raise_fault(kOutOfStringSpace, place);
  }
}

}  // namespace

int length(std::string_view text) { return static_cast<int>(text.size()); }

std::string mid(std::string_view text, int start, int count, Place place) {
  if (start < 1 || count < 0) raise_fault(kIllegalFunctionCall, place);
  const auto first = static_cast<std::size_t>(start - 1);
  // substr throws for an offset beyond the size, so such a start must return here. Start 8, count
  // 99 on the 11 characters "12/25  Name" gives offset 7 and the 4 left.
  if (first >= text.size()) return std::string();
  return make_text(text.substr(first, static_cast<std::size_t>(count)), place);
}

std::string left(std::string_view text, int count, Place place) {
  if (count < 0) raise_fault(kIllegalFunctionCall, place);
  return make_text(text.substr(0, static_cast<std::size_t>(count)), place);
}

std::string right(std::string_view text, int count, Place place) {
  if (count < 0) raise_fault(kIllegalFunctionCall, place);
  const auto wanted = static_cast<std::size_t>(count);
  // Without this return the subtraction below would wrap around for a count above the size.
  if (wanted >= text.size()) return make_text(text, place);
  return make_text(text.substr(text.size() - wanted), place);
}

int instr(std::string_view text, std::string_view pattern) {
  const auto found = text.find(pattern);
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

std::string trim_left(std::string text) {
  // In an all-blank text the search gives npos, and erasing npos characters empties it.
  text.erase(0, text.find_first_not_of(kBlank));
  return text;
}

std::string trim_right(std::string text) {
  const auto last = text.find_last_not_of(kBlank);
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::string repeat_character(int count, char character, Place place) {
  if (count < 0 || count > kMaxTextLength) raise_fault(kIllegalFunctionCall, place);
  try {
    return std::string(static_cast<std::size_t>(count), character);
  } catch (const std::bad_alloc&) {
    raise_fault(kOutOfStringSpace, place);
  }
}

std::string join(std::initializer_list<std::string_view> pieces, Place place) {
  std::size_t total = 0;
  for (auto piece : pieces) total += piece.size();
  // Summed as size_t and checked before allocating: two pieces of 16384 make 32768, one too many.
  if (total > static_cast<std::size_t>(kMaxTextLength)) raise_fault(kIllegalFunctionCall, place);
  try {
    std::string joined;
    joined.reserve(total);
    for (auto piece : pieces) joined += piece;
    return joined;
  } catch (const std::bad_alloc&) {
    raise_fault(kOutOfStringSpace, place);
  }
}

}  // namespace hof
