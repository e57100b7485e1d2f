/*
 * Checks number fields by exact text and by reading them back, then checks how lines are joined
 * and quoted.
 */
#include "plot/csv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

TEST(Csv, FieldsAreShortestAndReadBackExactly) {
  struct Case {
    float value;
    std::string expected;
  };
  // The shorter of plain and exponent notation wins: 1e-06 beats 0.000001, while 100 beats 1e+02.
  const Case cases[] = {
      {0.1f, "0.1"},  {100, "100"}, {-3.0103f, "-3.0103"}, {1.59155f, "1.59155"},  {1E-6f, "1e-06"},
      {2350, "2350"}, {0, "0"},     {-0.0f, "-0"},         {16777216, "16777216"},
  };
  for (const Case& c : cases) EXPECT_EQ(csv_field(c.value), c.expected);
  // Values at the edges of the float range, subnormal ones included, where a digit too few would
  // read back as a neighbour.
  for (const float value : {std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::denorm_min(), 3.4028233E38f,
                            1.17549421E-38f, 0.3f, -179.99998f, 123456.79f}) {
    const std::string field = csv_field(value);
    float back = 0;
    std::from_chars(field.data(), field.data() + field.size(), back);
    EXPECT_EQ(back, value) << field;
  }
  EXPECT_EQ(csv_field(0.1), "0.1");
  // Widening a float to double exposes its rounding error, which is why float has its own
  // overload.
  EXPECT_EQ(csv_field(double(0.1f)), "0.10000000149011612");
}

TEST(Csv, NonFiniteValuesAreEmptyFields) {
  for (const double value : {double(NAN), double(INFINITY), -double(INFINITY)}) {
    EXPECT_EQ(csv_field(value), "");
    EXPECT_EQ(csv_field(float(value)), "");
  }
}

TEST(Csv, LinesJoinFieldsAndQuoteOnlyWhatNeedsIt) {
  EXPECT_EQ(csv_line({"frequency_hz", "gain_db", "phase_deg"}), "frequency_hz,gain_db,phase_deg\n");
  EXPECT_EQ(csv_line({"100", "", "-45"}), "100,,-45\n");
  // No fields still make a line, an empty one.
  EXPECT_EQ(csv_line({}), "\n");
  EXPECT_EQ(csv_line({"a,b", "say \"hi\"", "two\nlines"}),
            "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\n");
}

}  // namespace
