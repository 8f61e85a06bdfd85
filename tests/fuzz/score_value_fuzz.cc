// Fuzz target: the numeric value of arbitrary score texts. The only faults allowed are 6
// "Overflow" and 13 "Type mismatch"; a value is never NaN and always finite, and a text of
// plain digits (no more than 15, so that every one is exact) is worth what the digits say.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "repair/score_value.h"
#include "services/run_error.h"

namespace {

[[noreturn]] void defect(const char* what, std::string_view text) {
  std::fprintf(stderr, "score_value_fuzz: %s (text of %zu bytes)\n", what, text.size());
  std::abort();
}

// The value of a text of 1 to 15 decimal digits and nothing else, or -1 for any other text.
double plain_digits_value(std::string_view text) {
  if (text.empty() || text.size() > 15) return -1;
  double value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const double value = hof::score_value(text);
    if (std::isnan(value)) defect("a NaN value", text);
    if (!std::isfinite(value)) defect("an infinite value", text);
    const double expected = plain_digits_value(text);
    if (expected >= 0 && value != expected) defect("plain digits misread", text);
    if (hof::score_value(text) != value) defect("a second reading differs", text);
  } catch (const hof::RunError& error) {
    if (error.kind() != hof::FaultKind::fault) defect("a system failure", text);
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
