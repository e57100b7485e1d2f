// The production number formats against the slow model of
// format_reference.cpp, on samples chosen where formats go wrong: every
// exponent, the rounding points of every mask and of the free format, the
// overflow thresholds, and many pseudo-random patterns. The full run over
// every pattern is format_exhaustive.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "console/format_reference.h"

namespace {

// Sanitizer builds are many times slower; they check fewer random patterns.
#ifdef NDEBUG
constexpr int random_patterns = 1'000'000;
#else
constexpr int random_patterns = 50'000;
#endif

constexpr std::uint32_t sign_bit = 0x80000000;
constexpr std::int64_t largest_finite = 0x7f7fffff;

std::uint32_t bits_of(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Runs the comparison over `patterns` and reports the first disagreements.
void expect_agreement(const std::vector<std::uint32_t>& patterns) {
  std::vector<FormatMismatch> mismatches;
  for (const std::uint32_t bits : patterns) {
    if (is_finite_pattern(bits)) compare_formats(bits, mismatches);
  }
  std::string first;
  for (size_t i = 0; i < mismatches.size() && i < 10; ++i) first += describe(mismatches[i]) + "\n";
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatches of " << patterns.size()
                                  << " patterns, first:\n"
                                  << first;
}

// The float nearest to `value` and three neighbours on each side, both signs.
void add_around(double value, std::vector<std::uint32_t>& patterns) {
  const std::int64_t centre = bits_of(static_cast<float>(std::fabs(value)));
  for (std::int64_t bits = centre - 3; bits <= centre + 3; ++bits) {
    if (bits < 0 || bits > largest_finite) continue;
    patterns.push_back(static_cast<std::uint32_t>(bits));
    patterns.push_back(static_cast<std::uint32_t>(bits) | sign_bit);
  }
}

DecimalNumber expansion_of(float value) {
  return sixteen_digit_expansion(exact_value(bits_of(value)));
}

struct ExactCase {
  float value;
  const char* digits;
  int exponent;
};

// The model's big-integer arithmetic, on values whose exact digits are known:
// m x 2^e with e below 0 has as many decimals as -e.
TEST(FormatModel, FindsExactDecimalValues) {
  const ExactCase cases[] = {
      {0.1f, "100000001490116119384765625", -27},
      {1.0f, "1", 0},
      {1e10f, "1", 10},
      {3.4028235e38f, "34028234663852885981170418348451692544", 1},
      {0x1p-149f,
       "1401298464324817070923729583289916131280261941876515771757068283889791082685860601486638188"
       "36212158203125",
       -149},
      {-0x1p-24f, "59604644775390625", -24},
  };
  for (const auto& c : cases) {
    const DecimalNumber exact = exact_value(bits_of(c.value));
    EXPECT_EQ(exact.digits, c.digits) << c.value;
    EXPECT_EQ(exact.exponent, c.exponent) << c.value;
    EXPECT_EQ(exact.negative, c.value < 0) << c.value;
  }
  EXPECT_TRUE(exact_value(bits_of(-0.0f)).digits.empty());
  EXPECT_FALSE(exact_value(bits_of(-0.0f)).negative);
}

// A 17th digit of exactly 5 goes to the even neighbour.
TEST(FormatModel, RoundsTheExpansionToSixteenDigitsTiesToEven) {
  const ExactCase cases[] = {
      {0x1p-24f, "5960464477539062", -23},        // 5.9604644775390625E-08
      {0x3p-23f, "3576278686523438", -22},        // 3.5762786865234375E-07
      {0.1f, "1000000014901161", -16},            // below the half
      {0x1.fffffep127f, "3402823466385289", 23},  // above the half
  };
  for (const auto& c : cases) {
    const DecimalNumber expansion = expansion_of(c.value);
    EXPECT_EQ(expansion.digits, c.digits) << c.value;
    EXPECT_EQ(expansion.exponent, c.exponent) << c.value;
  }
}

struct ModelCase {
  const char* format;  // "free" or a mask
  float value;
  const char* expected;
};

// The model on the documented examples and the decided readings, so that
// agreement with it means agreement with the rules.
TEST(FormatModel, WritesTheDocumentedExamples) {
  const ModelCase cases[] = {
      {"free", 0.0f, " 0 "},
      {"free", 1.5f, " 1.5 "},
      {"free", -2.0f, "-2 "},
      {"free", 0.5f, " .5 "},
      {"free", 1234567.0f, " 1234567 "},
      {"free", 12345678.0f, " 1.234568E+07 "},
      {"free", 10000000.0f, " 1E+07 "},
      {"free", 0.001f, " .001 "},
      {"free", 0.0000001f, " .0000001 "},
      {"free", 0.00000015f, " 1.5E-07 "},
      {"free", 0.01234567f, " 1.234567E-02 "},
      {"free", 1.0f / 3.0f, " .3333333 "},
      {"free", 2.0f / 3.0f, " .6666667 "},
      {"free", -0.25f, "-.25 "},
      {"free", -1234568.5f, "-1234569 "},  // half up in magnitude
      {"free", -0.0f, " 0 "},
      {"free", 0x1p-149f, " 1.401298E-45 "},
      {"####.#", 123.456f, " 123.5"},
      {"####.#", -5.25f, "  -5.3"},
      {"####.#", 0.25f, "   0.3"},
      {"####.#", 0.0f, "   0.0"},
      {"####.#", -0.25f, "  -0.3"},
      {"####.#", 12345.6f, "%12345.6"},
      {"####.#", 9999.96f, "%10000.0"},
      {"####.#", 123456789.0f, "% 123.5E+06"},
      {"####.##", 3.14159f, "   3.14"},
      {"####.##", 1000.0f, "1000.00"},
      {"#######.#", 1234.5f, "   1234.5"},
      {"##.##^^^^", 1234.5f, " 1.23E+03"},
      {"##.##^^^^", -0.000123f, "-1.23E-04"},
      {"##.##^^^^", 0.0f, " 0.00E+00"},
      {"##.##^^^^", 9.996f, " 1.00E+01"},
      {"####.#", 0.96f, "   1.0"},             // the 0 is decided after rounding
      {"####.#", -0.01f, "  -0.0"},            // the sign before it
      {"####.#", -12345.6f, "%-12345.6"},      // the "-" counts and stays
      {"####.#", 99999992.0f, "%99999992.0"},  // 4 positions missing
      {"####.#", 1e8f, "% 100.0E+06"},         // 5 missing
      {"####.#", -9999999.0f, "%-9999999.0"},
      {"####.#", -1e7f, "%-100.0E+05"},
  };
  for (const auto& c : cases) {
    const DecimalNumber expansion = expansion_of(c.value);
    const std::string text = std::string_view(c.format) == "free"
                                 ? reference_free(expansion)
                                 : reference_masked(c.format, expansion);
    EXPECT_EQ(text, c.expected) << c.format << " " << c.value;
  }
}

TEST(FormatsAgainstModel, AgreeOnEveryExponent) {
  const std::uint32_t mantissas[] = {0,        1,        2,        3,        0x000fff,
                                     0x123456, 0x2aaaaa, 0x400000, 0x400001, 0x555555,
                                     0x654321, 0x7ffffe, 0x7fffff};
  std::vector<std::uint32_t> patterns;
  for (std::uint32_t biased = 0; biased < 255; ++biased) {
    for (const std::uint32_t mantissa : mantissas) {
      patterns.push_back(biased << 23 | mantissa);
      patterns.push_back(biased << 23 | mantissa | sign_bit);
    }
  }
  expect_agreement(patterns);
}

// Every point half way between two values a fixed mask can show with F
// decimals, below 100, and the half-way points near each decade up to 10^12:
// the carries (9.95, 99.95, ... 99999999.95), the 0 that appears after
// rounding (0.95), and the overflow thresholds of each mask (a field 4
// positions too narrow is widened, 5 gives the exponent form).
TEST(FormatsAgainstModel, AgreeAtHalfWayPointsOfFixedMasks) {
  std::vector<std::uint32_t> patterns;
  for (const int decimals : {1, 2}) {
    const double unit = std::pow(10.0, -decimals);
    for (int units = 0; units < 100 / unit; ++units) add_around((units + 0.5) * unit, patterns);
    for (int decade = 0; decade <= 13; ++decade) {
      const double power = std::pow(10.0, decade);
      for (const double start : {1.0, 1.25, 2.5, 5.0, 7.5}) {
        add_around(std::floor(start * power / unit) * unit + unit / 2, patterns);
      }
      add_around(power - unit / 2, patterns);
      add_around(power + unit / 2, patterns);
    }
  }
  expect_agreement(patterns);
}

// The points half way between two 7-digit values in every decade, among
// them the carries (9999999.5 x 10^k) and the turn from fixed-point to
// exponent form (9999999.5, .00000009999999|5).
TEST(FormatsAgainstModel, AgreeAtHalfWayPointsOfFreeFormat) {
  const double significands[] = {1000000, 1000001, 1234567, 4999999,
                                 5000000, 7654321, 9999998, 9999999};
  std::vector<std::uint32_t> patterns;
  for (int decade = -46; decade <= 38; ++decade) {
    for (const double significand : significands) {
      add_around((significand + 0.5) * std::pow(10.0, decade - 6), patterns);
    }
    add_around(std::pow(10.0, decade), patterns);
  }
  // The three-digit mantissa of the exponent mask.
  for (int decade = -46; decade <= 38; ++decade) {
    for (const double significand : {100.0, 123.0, 499.0, 999.0}) {
      add_around((significand + 0.5) * std::pow(10.0, decade - 2), patterns);
    }
  }
  expect_agreement(patterns);
}

// A small fixed generator (splitmix64), so that failures can be repeated.
std::uint64_t next_random(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

// Half the patterns are uniform over all bits; the other half have their
// exponent between 10^-8 and 10^13, where the fixed masks show digits.
TEST(FormatsAgainstModel, AgreeOnPseudoRandomPatterns) {
  std::uint64_t state = 20240611;
  std::vector<std::uint32_t> patterns;
  for (int i = 0; i < random_patterns; ++i) {
    std::uint32_t bits = static_cast<std::uint32_t>(next_random(state));
    if (i % 2 == 1) bits = (bits & 0x807fffff) | (100 + (bits >> 23) % 72) << 23;
    patterns.push_back(bits);
  }
  expect_agreement(patterns);
}

}  // namespace
