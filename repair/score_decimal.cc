#include "repair/score_decimal.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

namespace hof {
namespace {

bool is_gap(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_exponent_letter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// A cursor over the text that passes over the gaps in front of every character it shows.
class DecimalCursor {
 public:
  DecimalCursor(std::string_view text, std::size_t start) : text_(text), pos_(start) {}

  bool at_end() {
    skip_gaps();
    return pos_ >= text_.size();
  }
  char peek() { return at_end() ? '\0' : text_[pos_]; }
  void advance() { ++pos_; }
  std::size_t position() {
    skip_gaps();
    return pos_;
  }

 private:
  void skip_gaps() {
    while (pos_ < text_.size() && is_gap(text_[pos_])) ++pos_;
  }

  std::string_view text_;
  std::size_t pos_;
};

void read_mantissa_digit(DecimalNumber& number, char c) {
  const int digit = c - '0';
  const bool significant_seen = number.significand != 0;
  number.has_digit = true;
  if (number.has_point) ++number.fraction_digits;
  if (!significant_seen && digit == 0) {
    // A leading zero: not significant, but after the point it still moves the later digits.
    if (number.has_point) --number.scale;
    return;
  }
  if (number.significant_count < kSignificantDigits) {
    number.significand = number.significand * 10 + static_cast<std::uint64_t>(digit);
    ++number.significant_count;
    if (number.has_point) --number.scale;
  } else if (!number.has_point) {
    // A digit past the 19th counts as a zero: before the point it still makes the number longer.
    ++number.scale;
  }
}

void read_exponent(DecimalNumber& number, DecimalCursor& cursor) {
  number.has_exponent = true;
  bool negative = false;
  if (cursor.peek() == '+' || cursor.peek() == '-') {
    negative = cursor.peek() == '-';
    cursor.advance();
  }
  int magnitude = 0;
  while (is_digit(cursor.peek())) {
    magnitude = std::min(magnitude * 10 + (cursor.peek() - '0'), kMaxExponent);
    cursor.advance();
  }
  number.exponent = negative ? -magnitude : magnitude;
}

}  // namespace

DecimalNumber scan_decimal(std::string_view text, std::size_t start) {
  DecimalNumber number;
  DecimalCursor cursor(text, start);
  if (cursor.peek() == '+' || cursor.peek() == '-') {
    number.negative = cursor.peek() == '-';
    number.read_nothing = false;
    cursor.advance();
  }
  for (;;) {
    const char c = cursor.peek();
    if (is_digit(c)) {
      read_mantissa_digit(number, c);
    } else if (c == '.' && !number.has_point) {
      number.has_point = true;
    } else {
      break;
    }
    number.read_nothing = false;
    cursor.advance();
  }
  if (is_exponent_letter(cursor.peek())) {
    number.read_nothing = false;
    cursor.advance();
    read_exponent(number, cursor);
  }
  number.end = cursor.position();
  return number;
}

double decimal_value(const DecimalNumber& number, Place place) {
  if (number.significand == 0) return 0.0;

  // The final rounding is std::from_chars's, on a canonical text built here from the counted
  // digits ("1234567890123456789e-45"); the grammar above is our own. The exponent is at most
  // 32,767 plus the 128 places of a window, far inside int.
  const int power = number.scale + number.exponent;
  const std::string digits = std::to_string(number.significand);
  const std::string canonical = digits + 'e' + std::to_string(power);

  double magnitude = 0.0;
  const std::errc error = std::from_chars(canonical.data(), canonical.data() + canonical.size(),
                                          magnitude, std::chars_format::scientific)
                              .ec;
  if (error == std::errc::result_out_of_range) {
    // from_chars says this for both ends of the range; the decimal magnitude tells them apart.
    const int digit_count = static_cast<int>(digits.size());
    if (digit_count - 1 + power > 0) raise_fault(kOverflow, place);
    return 0.0;
  }
  return number.negative ? -magnitude : magnitude;
}

bool scaled_magnitude_within(const DecimalNumber& number, int power, std::uint64_t limit) {
  std::uint64_t value = number.significand;
  int places = number.scale + power;
  if (value == 0) return true;
  for (; places < 0; ++places) value = value / 10 + (value % 10 != 0 ? 1 : 0);
  for (; places > 0; --places) {
    if (value > limit / 10) return false;
    value *= 10;
  }
  return value <= limit;
}

}  // namespace hof
