/*
 * Pins down the exact text that numbers turn into, with and without a mask. Tables of values and
 * expected texts are run through format_free and format_masked, and each result has its blanks
 * made visible before it is compared. A last test expects infinities and NaN to stop both
 * formatters with an overflow fault instead of giving a text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "console/test_console.h"

namespace {

// Blanks are written as '.' in the expected texts below so that leading and
// trailing blanks are visible.
std::string dotted(std::string text) {
  for (char& c : text) {
    if (c == ' ') c = '.';
  }
  return text;
}

struct FreeCase {
  Real value;
  const char* expected;
};

// The table sits on the limits between plain and E form. 9999999 has seven digits and prints in
// full; 99999992 has eight and is cut to 9.999999E+07. Small values stay plain while seven
// decimals hold them: .0000001 does, but .00000015 needs eight and becomes 1.5E-07. A half rounds
// away from zero, so 1234568.5 gives 1234569.
TEST(FreeFormat, WritesRealsAsDocumented) {
  const FreeCase cases[] = {
      {0.0f, ".0."},
      {1.5f, ".1.5."},
      {-2.0f, "-2."},
      {0.5f, "..5."},
      {1234567.0f, ".1234567."},
      {12345678.0f, ".1.234568E+07."},
      {10000000.0f, ".1E+07."},
      {0.001f, "..001."},
      {0.0000001f, "..0000001."},
      {0.00000015f, ".1.5E-07."},
      {0.01234567f, ".1.234567E-02."},
      {1.0f / 3.0f, "..3333333."},
      {2.0f / 3.0f, "..6666667."},
      {-0.25f, "-.25."},
      {-1234568.5f, "-1234569."},
      {1234568.5f, ".1234569."},
      {100.0f, ".100."},
      {2350.0f, ".2350."},
      {-7.0f, "-7."},
      {1e7f * 10.0f, ".1E+08."},
      {9999999.0f, ".9999999."},
      {99999992.0f, ".9.999999E+07."},
      {0.00001f, "..00001."},
      {1e-8f, ".1E-08."},
      {3.4028235e38f, ".3.402823E+38."},
      {1.4e-45f, ".1.401298E-45."},
      {-0.0f, ".0."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dotted(format_free(c.value)), c.expected) << c.value;
  }
}

TEST(FreeFormat, WritesIntegersWithSignPositionAndTrailingBlank) {
  EXPECT_EQ(dotted(format_free(Integer{0})), ".0.");
  EXPECT_EQ(dotted(format_free(Integer{12})), ".12.");
  EXPECT_EQ(dotted(format_free(Integer{-3})), "-3.");
  EXPECT_EQ(dotted(format_free(Integer{-32768})), "-32768.");
}

struct MaskCase {
  const char* mask;
  Real value;
  const char* expected;
};

// Rounding comes before the width is judged: 9999.96 becomes 10000.0, which needs five places
// where "####.#" has four, so a % is put in front. With carets, 9.996 rounds up to 10.00 and is
// scaled again to 1.00E+01.
TEST(MaskedFormat, WritesFieldsAsDocumented) {
  const MaskCase cases[] = {
      {"####.#", 123.456f, ".123.5"},
      {"####.#", -5.25f, "..-5.3"},
      {"####.#", 0.25f, "...0.3"},
      {"####.#", 0.0f, "...0.0"},
      {"####.#", -0.25f, "..-0.3"},
      {"####.#", 12345.6f, "%12345.6"},
      {"####.#", 9999.96f, "%10000.0"},
      {"####.#", 123456789.0f, "%.123.5E+06"},
      {"####.##", 3.14159f, "...3.14"},
      {"####.##", 1000.0f, "1000.00"},
      {"#######.#", 1234.5f, "...1234.5"},
      {"##.##^^^^", 1234.5f, ".1.23E+03"},
      {"##.##^^^^", -0.000123f, "-1.23E-04"},
      {"##.##^^^^", 0.0f, ".0.00E+00"},
      {"##.##^^^^", 9.996f, ".1.00E+01"},
      // The 0 before the point is decided after rounding.
      {"####.#", 0.96f, "...1.0"},
      // The sign is decided before rounding.
      {"####.#", -0.01f, "..-0.0"},
      // The "-" counts among the positions and stays in an overflowing field.
      {"####.#", -12345.6f, "%-12345.6"},
      {"####.#", -999.96f, "%-1000.0"},
      {"####.#", -999.9f, "-999.9"},
      {"####.#", 99999.9f, "%99999.9"},
      {"####.#", 1e8f, "%.100.0E+06"},
      {"####.#", 999999999.0f, "%.100.0E+07"},
      {"####.#", -123456789.0f, "%-123.5E+06"},
      {"##.##^^^^", 2e8f, ".2.00E+08"},
      {"##.##^^^^", 1.78571e-9f, ".1.79E-09"},
      {"##.##^^^^", 3.4028235e38f, ".3.40E+38"},
      {"##.##^^^^", 1.4e-45f, ".1.40E-45"},
      {"#######.#", -10049.88f, ".-10049.9"},
      {"#######.#", 1e12f, "%.100000.0E+07"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dotted(format_masked(c.mask, c.value)), c.expected) << c.mask << " " << c.value;
  }
}

TEST(Formats, NonFiniteValuesStopAsOverflow) {
  const Real values[] = {INFINITY, -INFINITY, NAN};
  // NaN compares false with every number, so a range test alone would let it through; it needs its
  // own entry beside the infinities.
  for (const Real value : values) {
    EXPECT_EQ(fault_of([&] { format_free(value); }), Fault::overflow);
    EXPECT_EQ(fault_of([&] { format_masked("##.##^^^^", value); }), Fault::overflow);
  }
}

}  // namespace
