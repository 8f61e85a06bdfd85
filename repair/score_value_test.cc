#include "repair/score_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/callers_place.h"
#include "tests/support/test_place.h"
#include "tests/support/visible_bytes.h"

namespace hof {
namespace {

// One score text and what score_value makes of it: a value, or the fault that ends the run.
struct ScoreCase {
  std::string text;
  double value = 0.0;
  int fault = 0;
};

ScoreCase worth(std::string text, double value) { return {std::move(text), value, 0}; }
ScoreCase faults(std::string text, int fault) { return {std::move(text), 0.0, fault}; }

// The number of the fault that score_value ends the run with, or 0 when it gives a value.
int fault_of(const std::string& text) {
  try {
    score_value(text, kTestPlace);
    return 0;
  } catch (const RunError& error) {
    return error.number();
  }
}

std::string repeated(std::size_t count, char c) { return std::string(count, c); }

// Values compare by bit pattern, so that -0 and +0, or two neighbouring doubles, differ.
void expect_cases(const std::vector<ScoreCase>& cases) {
  for (const auto& row : cases) {
    SCOPED_TRACE("score text \"" + visible(row.text) + "\"");
    if (row.fault == 0) {
      double value = -12345.0;
      EXPECT_NO_THROW(value = score_value(row.text, kTestPlace));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(row.value))
          << "got " << value << ", expected " << row.value;
    } else {
      try {
        const double value = score_value(row.text, kTestPlace);
        ADD_FAILURE() << "no fault, value " << value << "; expected fault " << row.fault;
      } catch (const RunError& error) {
        EXPECT_EQ(error.number(), row.fault);
      }
    }
  }
}

// The scores that the write phase must pass over or keep, as the bulletin holds them.
TEST(ScoreValueTest, BulletinScores) {
  expect_cases({
      worth("", 0.0),
      worth("0", 0.0),
      worth("000", 0.0),
      worth("-5", -5.0),
      worth("+0", 0.0),
      worth("abc", 0.0),
      worth("-", 0.0),
      worth("e5", 0.0),
      worth("&HFFFF", -1.0),
      worth("1E-400", 0.0),
      worth("+7", 7.0),
      worth("007", 7.0),
      worth("1,234", 1.0),
      worth("12pts", 12.0),
      worth("5e3", 5000.0),
      worth("12d", 12.0),
      worth("12%", 12.0),
      worth("&H7FFF", 32767.0),
      faults("1E999", kOverflow),
      faults("99999%", kTypeMismatch),
      worth("1\t2", 12.0),
      worth("98765", 98765.0),
      worth("-12345678", -12345678.0),
  });
}

// "&" integers: the base, the sign, the 16-bit and 32-bit readings and the 32-bit limit.
TEST(ScoreValueTest, BaseSixteenAndEightIntegers) {
  expect_cases({
      worth("&H8000", -32768.0),
      worth("&HFFFF", -1.0),
      worth("&H7FFF", 32767.0),
      worth("&h1f", 31.0),
      worth("&HfFfF", -1.0),
      worth("&O17", 15.0),
      worth("&o17", 15.0),
      worth("&17", 15.0),
      worth("&18", 1.0),
      worth("&8", 0.0),
      worth("&H", 0.0),
      worth("&", 0.0),
      worth("&O", 0.0),
      worth("& H10", 0.0),
      worth("&H 10", 0.0),
      worth("  &H10", 16.0),
      worth("\t\n&H10", 16.0),
      worth("&H1G", 1.0),
      worth("&H10000", 65536.0),
      worth("&HFFFF&", 65535.0),
      worth("&HFFFF &", -1.0),
      worth("&H1&", 1.0),
      worth("&H7FFFFFFF", 2147483647.0),
      worth("&H80000000", -2147483648.0),
      worth("&HFFFFFFFF", -1.0),
      worth("&H0000000001", 1.0),
      worth("&H-1", -1.0),
      worth("&H-8000", -32768.0),
      worth("&H-FFFF", -65535.0),
      worth("&H+10", 16.0),
      worth("&H-0", 0.0),
      worth("&H-", 0.0),
      worth("&O37777777777", -1.0),
      worth("&O177777", -1.0),
      worth("&H1E5", 485.0),
      faults("&H100000000", kOverflow),
      faults("&H-100000000", kOverflow),
      faults("&O40000000000", kOverflow),
      faults("&40000000000", kOverflow),
  });
}

// Type marks after an "&" integer, including the choices for "@".
TEST(ScoreValueTest, MarksAfterIntegers) {
  expect_cases({
      worth("&HFFFF%", -1.0),
      faults("&H10000%", kTypeMismatch),
      worth("&H-8000%", -32768.0),
      faults("&H-8001%", kTypeMismatch),
      worth("&H7FFFFFFF&", 2147483647.0),
      faults("&H80000000&", kTypeMismatch),
      worth("&H-80000000&", -2147483648.0),
      faults("&H-80000001&", kTypeMismatch),
      worth("&H-1&", -1.0),
      worth("&O17%", 15.0),
      worth("&H%", 0.0),
      worth("&&", 0.0),
      worth("&O@", 0.0),
      worth("&H#", 0.0),
      worth("&%", 0.0),
      faults("&H-%", kTypeMismatch),
      faults("&H-&", kTypeMismatch),
      worth("&H-#", 0.0),
      worth("&HFFFF!", -1.0),
      worth("&HFFFF#", -1.0),
      worth("&HFFFF@", -1.0),
      worth("&HFFFFFFFF@", -1.0),
      faults("&H-@", kTypeMismatch),
      worth("&H10x%", 16.0),
  });
}

// Decimal numbers: gaps inside them, sign, point and exponent, and where the number ends.
TEST(ScoreValueTest, DecimalForm) {
  expect_cases({
      worth(" 1 2 . 5 ", 12.5),
      worth("\r5", 5.0),
      worth("1\r\n2", 12.0),
      worth("- 5", -5.0),
      worth("1 e 2", 100.0),
      worth("1e 2", 100.0),
      worth("1e- 2", 0.01),
      worth("1.2.3", 1.2),
      worth("+-5", 0.0),
      worth("1e+", 1.0),
      worth("1e-", 1.0),
      worth("1e-2", 0.01),
      worth("1D2", 100.0),
      worth("1d+2", 100.0),
      worth("2E1.5", 20.0),
      worth(".5", 0.5),
      worth("5.", 5.0),
      worth("-0", 0.0),
      worth("-0.0e5", 0.0),
      worth("0.000123", 0.000123),
      worth("-.25", -0.25),
      worth("3.14159", 3.14159),
      worth("12 pts", 12.0),
      worth("1\x7f"
            "2",
            1.0),
      worth("0.1", 0.1),
      worth("123456789012345678", 123456789012345678.0),
  });
}

// The exponent saturates at 32,767 however many digits it has, without overflowing itself.
TEST(ScoreValueTest, ExponentClamping) {
  expect_cases({
      faults("1e32767", kOverflow),
      faults("1e99999999999999999999999999999999", kOverflow),
      worth("1e-99999999999999999999999999999999", 0.0),
      worth("-1e-99999", 0.0),
      worth("0e99999999999", 0.0),
      worth("-0e99999", 0.0),
      worth("1e0000000000000000000000000000002", 100.0),
  });
}

// Only the first 19 significant digits count; the 20th cannot tip a halfway case.
TEST(ScoreValueTest, NineteenSignificantDigits) {
  // 2^53 + 1 lies halfway between two doubles: ties go to the even one, 2^53.
  const double two53 = 9007199254740992.0;
  const double above = 9007199254740994.0;
  expect_cases({
      worth("9007199254740993", two53),
      worth("9007199254740993.001", above),
      worth("9007199254740993.0001", two53),
      worth("90071992547409930001e-4", two53),
      worth("00000000000000000000000009007199254740993.001", above),
      worth("0.000000000000000000009007199254740993001e36", above),
      worth("0.0000000000000000000090071992547409930001e36", two53),
      worth("12345678901234567891", 12345678901234567890.0),
      worth("1234567890123456789999", 1234567890123456789000.0),
  });
}

// The overflow threshold 2^1024 - 2^970 and the rounding into subnormals and to zero.
TEST(ScoreValueTest, RangeLimits) {
  const double smallest = std::numeric_limits<double>::denorm_min();
  const double largest_subnormal = std::bit_cast<double>(std::uint64_t{0x000F'FFFF'FFFF'FFFF});
  expect_cases({
      worth("1797693134862315807e290", DBL_MAX),
      worth("-1797693134862315807e290", -DBL_MAX),
      faults("1797693134862315808e290", kOverflow),
      faults("-1797693134862315808e290", kOverflow),
      worth("17976931348623158079e289", DBL_MAX),
      worth("1.7976931348623157e308", DBL_MAX),
      faults("1.7976931348623159e308", kOverflow),
      faults("1.8e308", kOverflow),
      worth("2470328229206232720e-342", 0.0),
      worth("2470328229206232721e-342", smallest),
      worth("4.9406564584124654e-324", smallest),
      worth("-4.9406564584124654e-324", -smallest),
      worth("2.2250738585072011e-308", largest_subnormal),
      worth("2.2250738585072014e-308", DBL_MIN),
      worth("-1e-400", 0.0),
  });
}

// Type marks after a decimal number.
TEST(ScoreValueTest, MarksAfterDecimals) {
  expect_cases({
      worth("32767%", 32767.0),
      faults("32768%", kTypeMismatch),
      worth("-32768%", -32768.0),
      faults("-32769%", kTypeMismatch),
      worth("12 %", 12.0),
      worth("12\r\n%", 12.0),
      faults("1.0%", kTypeMismatch),
      faults("1e1%", kTypeMismatch),
      faults("12e%", kTypeMismatch),
      faults("-%", kTypeMismatch),
      faults("+&", kTypeMismatch),
      faults(".%", kTypeMismatch),
      faults("e5%", kTypeMismatch),
      worth("%", 0.0),
      worth("  %5", 0.0),
      worth("#", 0.0),
      worth("!", 0.0),
      worth("&", 0.0),
      worth("@", 0.0),
      worth("000%", 0.0),
      worth("-0%", 0.0),
      worth("00000000000000000000000032767%", 32767.0),
      faults("100000000000000000000%", kTypeMismatch),
      worth("2147483647&", 2147483647.0),
      faults("2147483648&", kTypeMismatch),
      worth("-2147483648&", -2147483648.0),
      faults("-2147483649&", kTypeMismatch),
      worth("12&", 12.0),
      worth("12&H5", 12.0),
      faults("9223372036854775807&", kTypeMismatch),
      worth("922337203685477.5807@", 922337203685477.5807),
      faults("922337203685477.5808@", kTypeMismatch),
      worth("-922337203685477.5808@", -922337203685477.5808),
      faults("-922337203685477.5809@", kTypeMismatch),
      worth("1.2345@", 1.2345),
      faults("1.23456@", kTypeMismatch),
      faults("1.23450@", kTypeMismatch),
      faults("1e2@", kTypeMismatch),
      worth("-@", 0.0),
      worth(".@", 0.0),
      worth("12@", 12.0),
      worth("12!", 12.0),
      worth("12#", 12.0),
      // "!" and "#" fit every decimal, with a fraction or an exponent too.
      worth("1.5e3#", 1500.0),
      worth("1.5e3!", 1500.0),
      worth("2.5!", 2.5),
      worth("-0.5!", -0.5),
      worth("1.23456!", 1.23456),
      worth("1e2#", 100.0),
      worth("1e2!", 100.0),
      worth("40000#", 40000.0),
      worth("3000000000!", 3000000000.0),
      worth("12$", 12.0),
      worth("12x%", 12.0),
      faults("1E999#", kOverflow),
      faults("1E999%", kOverflow),
  });
}

// A long text is examined only in the 128 characters after its leading blanks, tabs and LFs.
TEST(ScoreValueTest, ExaminationWindow) {
  expect_cases({
      worth(repeated(127, ' ') + "5", 5.0),
      worth(repeated(126, ' ') + "5", 5.0),
      worth(repeated(300, ' ') + "5", 5.0),
      worth(repeated(100, '\t') + repeated(100, '\n') + "42", 42.0),
      worth("\n" + repeated(127, ' ') + "5", 5.0),
      // A CR is no leading gap of the window: the 5 then lies past it.
      worth("\r" + repeated(127, ' ') + "5", 0.0),
      worth("\r" + repeated(126, ' ') + "5", 5.0),
      // Digits and gaps that cross the window's end are cut there.
      worth("1" + repeated(126, ' ') + "23", 12.0),
      worth("5" + repeated(126, '0') + "e5", 5e126),
      worth(repeated(10, ' ') + "5" + repeated(126, '0') + "e5", 5e126),
      // A mark counts only inside the window.
      worth("99999" + repeated(123, ' ') + "%", 99999.0),
      faults("99999" + repeated(122, ' ') + "%", kTypeMismatch),
      worth("&H" + repeated(122, '0') + "FFFF&", -1.0),
      worth("&H" + repeated(121, '0') + "FFFF&", 65535.0),
      worth(repeated(200, ' ') + "&H" + repeated(122, '0') + "FFFF&", -1.0),
  });
}

// A fault carries the place of the caller's own call.
TEST(ScoreValueTest, FaultCarriesCallersPlace) {
  EXPECT_TRUE(raises_at_callers_place(kOverflow, [](Place place) { score_value("1E999", place); }));
  EXPECT_TRUE(
      raises_at_callers_place(kTypeMismatch, [](Place place) { score_value("99999%", place); }));
}

// Well-formed numbers of at most 19 digits round as the C library's own reading of them does,
// and blanks, tabs, LFs and CRs put anywhere inside them change nothing.
TEST(ScoreValueTest, RandomDecimalsRoundAsReference) {
  static constexpr char kGaps[] = " \t\n\r";
  std::mt19937 random(19u);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> count(1, 19);
  std::uniform_int_distribution<int> exponent(-420, 420);
  std::uniform_int_distribution<int> gap(0, 3);
  std::bernoulli_distribution coin(0.5);
  for (int round = 0; round < 20000; ++round) {
    std::string number = coin(random) ? "-" : "";
    const int digits = count(random);
    const int point = std::uniform_int_distribution<int>(0, digits)(random);
    for (int i = 0; i < digits; ++i) {
      if (i == point) number += '.';
      number += static_cast<char>('0' + digit(random));
    }
    number += 'e' + std::to_string(exponent(random));
    const double reference = std::strtod(number.c_str(), nullptr);

    std::string spaced;
    for (char c : number) {
      if (coin(random)) spaced += kGaps[gap(random)];
      spaced += c;
    }
    for (const std::string& text : {number, spaced}) {
      SCOPED_TRACE("score text \"" + visible(text) + "\"");
      if (std::isinf(reference)) {
        EXPECT_EQ(fault_of(text), kOverflow);
      } else {
        const double value = score_value(text, kTestPlace);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value),
                  std::bit_cast<std::uint64_t>(reference == 0.0 ? 0.0 : reference));
      }
    }
    if (HasFailure()) break;
  }
}

// Random short texts end in a value or in fault 6 or 13, never in anything else.
TEST(ScoreValueTest, RandomTextsOnlyOverflowOrTypeMismatch) {
  static constexpr char kAlphabet[] = "0123456789+-.eEdDhHoOfF&%@#!,x \t\r\n\x1a\xff";
  std::mt19937 random(20260101u);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::uniform_int_distribution<std::size_t> short_length(0, 24);
  std::uniform_int_distribution<std::size_t> long_length(120, 140);
  for (int round = 0; round < 40000; ++round) {
    const std::size_t length = round % 8 == 0 ? long_length(random) : short_length(random);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += kAlphabet[pick(random)];
    try {
      const double value = score_value(text, kTestPlace);
      ASSERT_TRUE(value == value) << "NaN for \"" << visible(text) << "\"";
    } catch (const RunError& error) {
      ASSERT_TRUE(error.number() == kOverflow || error.number() == kTypeMismatch)
          << "fault " << error.number() << " for \"" << visible(text) << "\"";
    }
  }
}

}  // namespace
}  // namespace hof
