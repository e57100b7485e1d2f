/*
 * Checks axes mostly by the text of their labels, since a label reveals the tick's value, its unit
 * prefix and its number of decimals at once. Tables of cases feed ranges to make_axis on both
 * scales and with both kinds of fit; the later tests call data_range, axis_position and tick_label
 * directly. Degenerate ranges and ranges near the limits of double are held to looser bounds, such
 * as few ticks or ends that still enclose the data.
 */
#include "plot/axis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Skips the minor ticks, so an expected list names the labelled ticks alone, in axis order.
std::vector<std::string> labels(const Axis& axis) {
  std::vector<std::string> found;
  for (const Tick& tick : axis.ticks) {
    if (!tick.label.empty()) found.push_back(tick.label);
  }
  return found;
}

// The complement of labels(): the two together account for every tick of the axis.
std::size_t minor_count(const Axis& axis) {
  std::size_t count = 0;
  for (const Tick& tick : axis.ticks) count += tick.label.empty() ? 1 : 0;
  return count;
}

using Labels = std::vector<std::string>;

TEST(Axis, LogarithmicTicksLabelDecadesAndShowEveryDigitAsGrid) {
  struct Case {
    double low, high;
    Labels expected;
  };
  // What decides the labelling is the number of decades spanned: 100 to 2350 is about 1.4 of them,
  // so 1, 2 and 5 are labelled; 300 to 1000 is about half of one.
  const Case cases[] = {
      {10, 1E6, {"10", "100", "1k", "10k", "100k", "1M"}},
      {1E-3, 1, {"1m", "10m", "100m", "1"}},
      {1E5, 1E9, {"100k", "1M", "10M", "100M", "1G"}},
      // Under two decades the 2 and 5 of each decade are labelled too.
      {100, 2350, {"100", "200", "500", "1k", "2k"}},
      // Under a decade every digit is.
      {300, 1000, {"300", "400", "500", "600", "700", "800", "900", "1k"}},
      // Beyond the SI prefixes the exponent is written out.
      {1E27, 1E29, {"1E27", "1E28", "1E29"}},
  };
  for (const Case& c : cases) {
    const Axis axis = make_axis(Scale::logarithmic, Range{c.low, c.high}, Fit::exact);
    EXPECT_EQ(labels(axis), c.expected) << c.low << " " << c.high;
    // Compared exactly, not nearly: an exact fit has to return the ends as given, without rounding
    // from a trip through logarithms.
    EXPECT_EQ(axis.low, c.low);
    EXPECT_EQ(axis.high, c.high);
  }
  // Five decades: 2 to 9 of each are minor grid lines.
  EXPECT_EQ(minor_count(make_axis(Scale::logarithmic, Range{10, 1E6}, Fit::exact)), 5u * 8u);
}

// 1E-12 to 1E12 holds 25 powers of ten. Labelling each third one leaves 1E-12, 1E-9 and so on up
// to 1E12, nine in all, with 1 in the middle at index 4.
TEST(Axis, ManyDecadesLabelEveryThirdOne) {
  const Axis axis = make_axis(Scale::logarithmic, Range{1E-12, 1E12}, Fit::exact);
  const Labels found = labels(axis);
  ASSERT_EQ(found.size(), 9u);
  EXPECT_EQ(found.front(), "1p");
  EXPECT_EQ(found[4], "1");
  EXPECT_EQ(found.back(), "1T");
}

// Of the whole digits of a decade just 1000 lies in this range, too few to read a scale from, so
// the ticks come in steps of 50. All labels share two decimals, which 1.05k needs.
TEST(Axis, ShortLogarithmicRangeGetsRoundNumbers) {
  const Axis axis = make_axis(Scale::logarithmic, Range{1000, 1190}, Fit::exact);
  EXPECT_EQ(labels(axis), (Labels{"1.00k", "1.05k", "1.10k", "1.15k"}));
}

TEST(Axis, LogarithmicRoundOutReachesOneTwoOrFive) {
  struct Case {
    double low, high, axis_low, axis_high;
  };
  // Each end moves outward to the nearest 1, 2 or 5 times a power of ten: 260 drops to 200 and 3E5
  // rises to 5E5. The last case already sits on such values and must not widen.
  const Case cases[] = {
      {12, 8000, 10, 10000}, {260, 3E5, 200, 5E5}, {0.7, 1.5, 0.5, 2}, {100, 1000, 100, 1000}};
  for (const Case& c : cases) {
    const Axis axis = make_axis(Scale::logarithmic, Range{c.low, c.high}, Fit::round_out);
    EXPECT_DOUBLE_EQ(axis.low, c.axis_low) << c.low;
    EXPECT_DOUBLE_EQ(axis.high, c.axis_high) << c.high;
  }
}

TEST(Axis, LinearTicksAtRoundNumbersWithSharedPrefix) {
  struct Case {
    double low, high, multiple;
    Labels expected;
  };
  // Zero is written without prefix or decimals, whatever its neighbours carry. In the last case
  // steps of 45 and 90 would give too many ticks, so the step doubles twice to 180, and the ends
  // become -540 and 720.
  const Case cases[] = {
      {-43.2, 0.5, 0, {"-50", "-40", "-30", "-20", "-10", "0", "10"}},
      {100, 2350, 0, {"0", "500", "1000", "1500", "2000", "2500"}},
      {0, 25000, 0, {"0", "5k", "10k", "15k", "20k", "25k"}},
      {2.4E-5, 1.57E-4, 0, {"0", "50µ", "100µ", "150µ", "200µ"}},
      {-0.19, 0, 0, {"-0.20", "-0.15", "-0.10", "-0.05", "0"}},
      // Angles: multiples of 45 degrees, doubled until there are few enough.
      {-170, 175, 45, {"-180", "-135", "-90", "-45", "0", "45", "90", "135", "180"}},
      {-80, -10, 45, {"-90", "-45", "0"}},
      {-500, 700, 45, {"-540", "-360", "-180", "0", "180", "360", "540", "720"}},
  };
  for (const Case& c : cases) {
    const Axis axis = make_axis(Scale::linear, Range{c.low, c.high}, Fit::round_out, c.multiple);
    EXPECT_EQ(labels(axis), c.expected) << c.low << " " << c.high;
    EXPECT_LE(axis.low, c.low);
    EXPECT_GE(axis.high, c.high);
    EXPECT_EQ(minor_count(axis), 0u);
  }
}

// The step is 20, but the tick at 20 would lie beyond the end at 10, so the labels stop at 0.
TEST(Axis, ExactLinearFitKeepsTheRange) {
  const Axis axis = make_axis(Scale::linear, Range{-60, 10}, Fit::exact);
  EXPECT_EQ(axis.low, -60);
  EXPECT_EQ(axis.high, 10);
  EXPECT_EQ(labels(axis), (Labels{"-60", "-40", "-20", "0"}));
}

TEST(Axis, DegenerateAndMissingDataStillGiveAnAxis) {
  const Axis flat = make_axis(Scale::linear, Range{-90, -90}, Fit::round_out);
  EXPECT_LT(flat.low, -90);
  EXPECT_GT(flat.high, -90);
  // The widening has to suit the size of the value: a fixed margin of 1, say, would reduce data
  // around 1.57E-4 to a speck.
  const Axis tiny = make_axis(Scale::linear, Range{1.57E-4, 1.57E-4}, Fit::round_out);
  EXPECT_GT(tiny.low, 1E-4);
  EXPECT_LT(tiny.high, 2E-4);
  EXPECT_GE(labels(tiny).size(), 2u);
  // The step never goes below the given multiple, so even a range of 3E-5 is rounded out to one
  // whole step of 45.
  const Axis angle = make_axis(Scale::linear, Range{0, 3E-5}, Fit::round_out, 45);
  EXPECT_EQ(labels(angle), (Labels{"0", "45"}));
  // Rounded out, both ends of this range would go to 10000.
  const Axis rounded = make_axis(Scale::logarithmic, Range{10000, 10000.001}, Fit::round_out);
  EXPECT_LT(rounded.low, 10000);
  EXPECT_GT(rounded.high, 10000.001);
  const Axis one = make_axis(Scale::logarithmic, Range{1000, 1000}, Fit::exact);
  EXPECT_LT(one.low, 1000);
  EXPECT_GT(one.high, 1000);
  EXPECT_GE(labels(one).size(), 2u);
  EXPECT_EQ(labels(make_axis(Scale::linear, std::nullopt, Fit::round_out)).size(), 6u);
  EXPECT_EQ(labels(make_axis(Scale::logarithmic, std::nullopt, Fit::exact)),
            (Labels{"1", "2", "5", "10"}));
  // Near the ends of the double range the ticks still come out finite and few.
  const Axis huge = make_axis(Scale::linear, Range{-1E300, 1E300}, Fit::round_out);
  EXPECT_LE(huge.ticks.size(), 10u);
  // Doubles near 1E20 lie 16384 apart, so this range holds only about 61 distinct values; adding a
  // small step there may not change the value at all.
  const Axis wide = make_axis(Scale::linear, Range{1E20, 1E20 + 1E6}, Fit::round_out);
  EXPECT_LE(wide.ticks.size(), 10u);
}

TEST(Axis, DataRangeSkipsWhatTheScaleCannotShow) {
  // The linear scale drops NaN and infinity; the logarithmic one drops -3 and 0 as well, which
  // makes 2 its smallest value.
  const std::vector<double> values = {NAN, -3, 0, 2, INFINITY, 50};
  const std::optional<Range> linear = data_range(Scale::linear, values);
  ASSERT_TRUE(linear);
  EXPECT_EQ(linear->low, -3);
  EXPECT_EQ(linear->high, 50);
  const std::optional<Range> logarithmic = data_range(Scale::logarithmic, values);
  ASSERT_TRUE(logarithmic);
  EXPECT_EQ(logarithmic->low, 2);
  EXPECT_FALSE(data_range(Scale::logarithmic, {NAN, -1, 0}));
}

TEST(Axis, PositionAlongEachScale) {
  const Axis log_axis = make_axis(Scale::logarithmic, Range{10, 1000}, Fit::exact);
  // Halfway in logarithms: 100 is one decade above 10, out of the two decades up to 1000.
  EXPECT_DOUBLE_EQ(axis_position(log_axis, 100), 0.5);
  EXPECT_DOUBLE_EQ(axis_position(log_axis, 10), 0);
  EXPECT_TRUE(std::isnan(axis_position(log_axis, 0)));
  EXPECT_TRUE(std::isnan(axis_position(log_axis, NAN)));
  const Axis linear = make_axis(Scale::linear, Range{-50, 50}, Fit::exact);
  EXPECT_DOUBLE_EQ(axis_position(linear, 25), 0.75);
  // A value beyond the range is extrapolated, not clamped: 200 above the low end of a range of 100
  // gives 2. Curve clipping in the figure needs the true position.
  EXPECT_DOUBLE_EQ(axis_position(linear, 150), 2);
}

TEST(Axis, TickLabels) {
  struct Case {
    double value;
    int exponent, decimals;
    std::string expected;
  };
  // A value that rounds to zero loses its sign and its decimals, so -1E-17 does not appear as
  // "-0.00". Elsewhere the value is divided by the power of ten: 3E-25 over 1E-27 is 300.
  const Case cases[] = {
      {0, 0, 0, "0"},
      {-1E-17, 0, 2, "0"},
      {2500, 3, 1, "2.5k"},
      {2.5E-5, -6, 0, "25µ"},
      {-45, 0, 0, "-45"},
      {1E9, 9, 0, "1G"},
      {3E-25, -27, 0, "300E-27"},
      {1E30, 30, 0, "1E30"},
      {0.125, 0, 3, "0.125"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tick_label(c.value, c.exponent, c.decimals), c.expected) << c.value;
  }
}

}  // namespace
