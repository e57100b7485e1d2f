#include "designer/standard_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(StandardValues, NamesReadBackAndOthersAreRefused) {
  for (const Series s :
       {Series::e6, Series::e12, Series::e24, Series::e48, Series::e96, Series::e192}) {
    EXPECT_EQ(series_named(series_name(s)), s);
  }
  EXPECT_EQ(series_named("e96"), Series::e96);
  for (const char* bad : {"", "E", "96", "E97", "E096", "E1920", "X12", "E12 "}) {
    EXPECT_FALSE(series_named(bad)) << '"' << bad << '"';
  }
}

// The three-digit series are 10^(i/n) rounded to three digits with the one
// exception of 9.20; each smaller series is every second value of the next.
TEST(StandardValues, DecadesFollowThePreferredNumbers) {
  const struct {
    Series series;
    int n;
  } three_digit[] = {{Series::e48, 48}, {Series::e96, 96}, {Series::e192, 192}};
  for (const auto& c : three_digit) {
    const std::vector<double> decade = series_decade(c.series);
    ASSERT_EQ(decade.size(), static_cast<std::size_t>(c.n));
    for (int i = 0; i < c.n; ++i) {
      const double formula = std::round(100 * std::pow(10.0, double(i) / c.n)) / 100;
      const double expected = formula == 9.19 ? 9.20 : formula;
      EXPECT_DOUBLE_EQ(decade[i], expected) << series_name(c.series) << " index " << i;
    }
  }
  const std::vector<double> e24 = series_decade(Series::e24);
  const std::vector<double> e24_expected = {1.0, 1.1, 1.2, 1.3, 1.5, 1.6, 1.8, 2.0,
                                            2.2, 2.4, 2.7, 3.0, 3.3, 3.6, 3.9, 4.3,
                                            4.7, 5.1, 5.6, 6.2, 6.8, 7.5, 8.2, 9.1};
  EXPECT_EQ(e24, e24_expected);
  EXPECT_EQ(series_decade(Series::e12),
            (std::vector<double>{1.0, 1.2, 1.5, 1.8, 2.2, 2.7, 3.3, 3.9, 4.7, 5.6, 6.8, 8.2}));
  EXPECT_EQ(series_decade(Series::e6), (std::vector<double>{1.0, 1.5, 2.2, 3.3, 4.7, 6.8}));
}

TEST(StandardValues, NearestOnALogarithmicScale) {
  struct Case {
    Series series;
    double value, expected;
  };
  const double e12_edge = std::sqrt(1.0 * 1.2);     // 1.0954
  const double decade_edge = std::sqrt(8.2 * 10);   // 9.0554
  const double e192_edge = std::sqrt(9.09 * 9.20);  // 9.1448
  const Case cases[] = {
      // Exact values stay, in any decade.
      {Series::e96, 1540, 1540},
      {Series::e96, 10000, 10000},
      {Series::e12, 1000, 1000},
      {Series::e6, 0.1, 0.1},
      {Series::e192, 9.2E6, 9.2E6},
      // Either side of the geometric mean of two neighbours.
      {Series::e12, e12_edge * 0.999999, 1.0},
      {Series::e12, e12_edge * 1.000001, 1.2},
      {Series::e12, e12_edge * 1E3 * 0.999999, 1E3},
      {Series::e12, e12_edge * 1E3 * 1.000001, 1.2E3},
      // The arithmetic midpoint is not the edge: 1.1 is nearer 1.2 on a log scale.
      {Series::e12, 1.1, 1.2},
      {Series::e6, 4.0, 4.7},
      {Series::e6, 3.9, 3.3},
      // Across the end of a decade: up to 10 of the next one.
      {Series::e12, decade_edge * 100 * 0.999999, 820},
      {Series::e12, decade_edge * 100 * 1.000001, 1000},
      {Series::e96, 99.0, 100},
      {Series::e96, 98.7, 97.6},
      {Series::e12, 999999, 1E6},
      {Series::e24, 0.0095, 0.0091},
      // Values where the series leave the plain formula.
      {Series::e24, 2.65, 2.7},
      {Series::e24, 2.5, 2.4},
      {Series::e192, e192_edge * 0.999999, 9.09},
      {Series::e192, e192_edge * 1.000001, 9.20},
      {Series::e192, 91900, 92000},
      // Three digits: E48 skips what E96 and E192 have.
      {Series::e48, 1.02, 1.0},
      {Series::e96, 1.02, 1.02},
      {Series::e192, 1.0149, 1.01},
      {Series::e96, 248628.5, 249000},
      {Series::e96, 1552.812, 1540},
      {Series::e192, 1552.812, 1560},
      {Series::e24, 75934.12, 75000},
      // The ends of the 32-bit range.
      {Series::e6, 3E38, 3.3E38},
      {Series::e6, 1.2E-38, 1.0E-38},
  };
  for (const Case& c : cases) {
    const double got = nearest_standard_value(c.value, c.series);
    EXPECT_NEAR(got, c.expected, 1E-12 * c.expected)
        << series_name(c.series) << " " << std::to_string(c.value);
  }
}

// Every value of a decade is its own nearest value, and a hair above or
// below it still rounds to it.
TEST(StandardValues, EveryValueIsAFixedPoint) {
  for (const Series s :
       {Series::e6, Series::e12, Series::e24, Series::e48, Series::e96, Series::e192}) {
    for (const double v : series_decade(s)) {
      for (const double scale : {1E-3, 1.0, 1E5}) {
        const double x = v * scale;
        EXPECT_NEAR(nearest_standard_value(x, s), x, 1E-12 * x);
        EXPECT_NEAR(nearest_standard_value(x * 1.001, s), x, 1E-12 * x);
        EXPECT_NEAR(nearest_standard_value(x * 0.999, s), x, 1E-12 * x);
      }
    }
  }
}

// The neighbours of a value: as many at or below it as above, across the
// ends of decades, an exact value counting as below.
TEST(StandardValues, ValuesAround) {
  struct Case {
    Series series;
    double value;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {Series::e12, 1300, {1000, 1200, 1500, 1800}},
      {Series::e12, 1200, {1000, 1200, 1500, 1800}},
      {Series::e12, 9000, {6800, 8200, 10000, 12000}},
      {Series::e12, 1050, {820, 1000, 1200, 1500}},
      {Series::e96, 469.19, {464, 475}},
      {Series::e24, 0.95, {0.82, 0.91, 1.0, 1.1}},
      {Series::e192, 9150, {9090, 9200}},
  };
  for (const Case& c : cases) {
    const int count = int(c.expected.size() / 2);
    const std::vector<double> got = standard_values_around(c.value, c.series, count);
    ASSERT_EQ(got.size(), c.expected.size()) << c.value;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i], c.expected[i], 1E-9 * c.expected[i]) << c.value << " #" << i;
    }
  }
}

}  // namespace
