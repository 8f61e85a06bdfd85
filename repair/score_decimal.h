// The decimal form of a score number: reading it from a text and rounding it to binary64.
//
// Internal to score_value. Blanks, tabs, line feeds and carriage returns are passed over
// anywhere inside a decimal number; of its digits only the first 19 significant ones count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/run_error.h"

namespace hof {

inline constexpr int kSignificantDigits = 19;
inline constexpr int kMaxExponent = 32767;

// A decimal number as written: sign, digits, point and exponent, and what the type marks need
// to know about how it was written. Its value is significand x 10^(scale + exponent).
struct DecimalNumber {
  bool read_nothing = true;  // no sign, digit, point or exponent letter was read
  bool negative = false;
  bool has_digit = false;  // at least one digit before the exponent
  bool has_point = false;
  bool has_exponent = false;      // an exponent letter, with or without digits
  int fraction_digits = 0;        // digits written after the point, zeros included
  std::uint64_t significand = 0;  // the first 19 significant digits
  int significant_count = 0;      // digits held in the significand, at most 19
  int scale = 0;                  // power of ten that the digits' places give the significand
  int exponent = 0;               // the written exponent, its magnitude at most kMaxExponent
  std::size_t end = 0;            // position after the number and the gaps that follow it
};

// Reads a decimal number starting at position `start` (0-based) of the text. Never fails: a
// text that does not begin with a number gives a number that read nothing.
DecimalNumber scan_decimal(std::string_view text, std::size_t start);

// The number rounded to the nearest binary64 value, ties to even; 0 (never -0) when it has no
// nonzero digit or is too small for the format. Ends the run with fault 6 "Overflow" at the
// place for a magnitude of 2^1024 - 2^970 or more.
double decimal_value(const DecimalNumber& number, Place place);

// Whether the magnitude of significand x 10^(scale + power) is an integer of at most `limit`.
// The exponent is left out: the type marks that ask this accept only numbers without one.
bool scaled_magnitude_within(const DecimalNumber& number, int power, std::uint64_t limit);

}  // namespace hof
