/*
 * Checks the text of significant and quantity on cases chosen for trimming, carrying and the
 * limits of the prefixes.
 */
#include "designer/quantity_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(QuantityText, SignificantDigitsWithoutTrailingZeros) {
  struct Case {
    double value;
    int digits;
    const char* text;
  };
  // 999.96 carries into a fourth whole digit and keeps its zeros, while 1.5E-6 takes the exponent
  // form, where trailing zeros stay.
  const Case cases[] = {
      {0.05, 4, "0.05"},       {14.15098, 4, "14.15"},    {-32735.31, 4, "-32735"},
      {999.96, 4, "1000"},     {2.154435, 7, "2.154435"}, {0, 4, "0"},
      {1.5E-6, 3, "1.50E-06"}, {3.2E9, 2, "3.2E+09"},     {NAN, 4, "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(significant(c.value, c.digits), c.text) << c.value;
}

TEST(QuantityText, UnitsTakeTheirPrefix) {
  EXPECT_EQ(quantity(-32735.31, "ohm"), "-32.74 kohm");
  EXPECT_EQ(quantity(88.21, "ohm"), "88.21 ohm");
  // Scaled to 999.96 kohm, this would round to 1000, so it moves up one prefix.
  EXPECT_EQ(quantity(999960, "ohm"), "1 Mohm");
  EXPECT_EQ(quantity(273.2E6, "Hz"), "273.2 MHz");
  EXPECT_EQ(quantity(2.2E-9, "F"), "2.2 nF");
  EXPECT_EQ(quantity(5E12, "Hz"), "5000 GHz");
}

}  // namespace
