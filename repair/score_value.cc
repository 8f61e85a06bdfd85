#include "repair/score_value.h"

#include <cstddef>
#include <cstdint>

#include "repair/score_decimal.h"

// Choices of our own where the number's form leaves them open:
// - An "&", "&H" or "&O" integer whose digits are worth more than 32 bits hold ends the run with
//   fault 6 "Overflow", as a decimal score too big for binary64 does; the digits are not cut
//   to their low 32 bits.
// - "@" after an "&", "&H" or "&O" integer is accepted when the integer has at least one digit,
//   as for "%" and "&"; every 32-bit value fits the currency range, so no limit applies, and the
//   value is read as without a mark (only "&" widens the reading to 32 bits).
// - A fault of the value (6) comes before a fault of the mark (13): "1E999%" is an overflow.

namespace hof {
namespace {

constexpr std::size_t kWindowLength = 128;
constexpr std::uint64_t kMaxDigitValue = 0xFFFF'FFFFu;

char char_at(std::string_view text, std::size_t pos) {
  return pos < text.size() ? text[pos] : '\0';
}

bool is_leading_gap(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool is_type_mark(char c) { return c == '%' || c == '&' || c == '@' || c == '#' || c == '!'; }

std::size_t skip_leading_gaps(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_leading_gap(text[pos])) ++pos;
  return pos;
}

// A long text is examined only in the 128 characters after its leading gaps.
std::string_view examined_part(std::string_view text) {
  if (text.size() < kWindowLength) return text;
  return text.substr(skip_leading_gaps(text, 0), kWindowLength);
}

// The worth of a digit in the base, or -1 for a character that is no digit of it.
int digit_of(char c, int base) {
  int digit = -1;
  if (c >= '0' && c <= '9') digit = c - '0';
  if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
  return digit < base ? digit : -1;
}

bool integer_mark_accepted(char mark, bool read_nothing, bool negative, int digit_count,
                           std::uint64_t magnitude) {
  if (!is_type_mark(mark) || mark == '#' || mark == '!' || read_nothing) return true;
  if (digit_count == 0) return false;
  switch (mark) {
    case '%':
      return magnitude <= (negative ? 32768u : 65535u);
    case '&':
      return magnitude <= (negative ? 2147483648u : 2147483647u);
    default:
      return true;
  }
}

bool decimal_mark_accepted(char mark, const DecimalNumber& number) {
  if (!is_type_mark(mark) || mark == '#' || mark == '!' || number.read_nothing) return true;
  const bool written_as_integer = number.has_digit && !number.has_point && !number.has_exponent;
  switch (mark) {
    case '%':
      return written_as_integer &&
             scaled_magnitude_within(number, 0, number.negative ? 32768u : 32767u);
    case '&':
      return written_as_integer &&
             scaled_magnitude_within(number, 0, number.negative ? 2147483648u : 2147483647u);
    default:  // '@': ten thousand times the value is a signed 64-bit integer.
      return !number.has_exponent && number.fraction_digits <= 4 &&
             scaled_magnitude_within(number, 4,
                                     number.negative ? 9223372036854775808u : 9223372036854775807u);
  }
}

// The "&" integer whose "&" stands at `pos`.
double integer_score(std::string_view text, std::size_t pos, Place place) {
  ++pos;
  int base = 8;
  const char prefix = char_at(text, pos);
  if (prefix == 'H' || prefix == 'h') {
    base = 16;
    ++pos;
  } else if (prefix == 'O' || prefix == 'o') {
    ++pos;
  }
  const std::size_t body = pos;

  bool negative = false;
  if (char_at(text, pos) == '+' || char_at(text, pos) == '-') {
    negative = char_at(text, pos) == '-';
    ++pos;
  }
  std::uint64_t magnitude = 0;
  int digit_count = 0;
  for (int digit; (digit = digit_of(char_at(text, pos), base)) >= 0; ++pos) {
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (magnitude > kMaxDigitValue) raise_fault(kOverflow, place);
    ++digit_count;
  }

  const char mark = char_at(text, pos);
  if (!integer_mark_accepted(mark, pos == body, negative, digit_count, magnitude)) {
    raise_fault(kTypeMismatch, place);
  }
  const auto digits = static_cast<std::uint32_t>(magnitude);
  const std::uint32_t result = negative ? static_cast<std::uint32_t>(0u - digits) : digits;
  if (result <= 0xFFFFu && mark != '&') return static_cast<std::int16_t>(result);
  return static_cast<std::int32_t>(result);
}

}  // namespace

double score_value(std::string_view text, Place place) {
  const std::string_view examined = examined_part(text);
  const std::size_t start = skip_leading_gaps(examined, 0);
  if (char_at(examined, start) == '&') return integer_score(examined, start, place);

  const DecimalNumber number = scan_decimal(examined, start);
  const double value = decimal_value(number, place);
  if (!decimal_mark_accepted(char_at(examined, number.end), number)) {
    raise_fault(kTypeMismatch, place);
  }
  return value;
}

}  // namespace hof
