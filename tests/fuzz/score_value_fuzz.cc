// Fuzz target: the numeric value of arbitrary score texts. The only faults allowed are 6
// "Overflow" and 13 "Type mismatch"; a value is never NaN and always finite, and a plain
// decimal number of at most 19 significant digits is rounded as the C library rounds it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "repair/score_value.h"
#include "services/run_error.h"
#include "tests/support/test_place.h"

namespace {

[[noreturn]] void defect(const char* what, std::string_view text) {
  std::fprintf(stderr, "score_value_fuzz: %s (text of %zu bytes)\n", what, text.size());
  std::abort();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// For a text shorter than the 128 characters that are examined, that is nothing but a plain
// decimal number (a sign, digits with at most one point,
// an "e" exponent of at most three digits) with at most 19 significant digits, its value
// rounded to the nearest binary64 by the C library; NaN for any other text, and for values the
// format holds only as subnormals or not at all, where the rule is our own.
double plain_number_value(std::string_view text) {
  if (text.size() >= 128) return std::nan("");
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  int significant = 0;
  int digits = 0;
  bool point = false;
  for (; pos < text.size(); ++pos) {
    if (is_digit(text[pos])) {
      ++digits;
      if (significant > 0 || text[pos] != '0') ++significant;
    } else if (text[pos] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0 || significant > 19) return std::nan("");
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    const std::size_t exponent_start = pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    if (pos == exponent_start || pos - exponent_start > 3) return std::nan("");
  }
  if (pos != text.size()) return std::nan("");
  const double value = std::strtod(std::string(text).c_str(), nullptr);
  if (value != 0 && !std::isnormal(value)) return std::nan("");
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const double value = hof::score_value(text, hof::kTestPlace);
    if (std::isnan(value)) defect("a NaN value", text);
    if (!std::isfinite(value)) defect("an infinite value", text);
    const double expected = plain_number_value(text);
    if (!std::isnan(expected) && value != expected) defect("a plain number misread", text);
    if (hof::score_value(text, hof::kTestPlace) != value) defect("a second reading differs", text);
  } catch (const hof::RunError& error) {
    if (error.number() != hof::kOverflow && error.number() != hof::kTypeMismatch) {
      std::fprintf(stderr, "score_value_fuzz: fault %d\n", error.number());
      defect("a fault other than 6 or 13", text);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "score_value_fuzz: %s\n", error.what());
    defect("an exception that is not a fault", text);
  } catch (...) {
    defect("an exception of unknown type", text);
  }
  return 0;
}
