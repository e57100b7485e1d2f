#include "designer/standard_values.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace {

// Two-digit series: E24 in tenths; E12 and E6 are every second and every
// fourth of its values.
constexpr std::array<int, 24> e24_tenths = {10, 11, 12, 13, 15, 16, 18, 20, 22, 24, 27, 30,
                                            33, 36, 39, 43, 47, 51, 56, 62, 68, 75, 82, 91};

// Three-digit series: E192 in hundredths; E96 and E48 are every second and
// every fourth of its values. The values are 10^(i/192) to three digits,
// except 9.20 where that rounding gives 9.19.
constexpr std::array<int, 192> e192_hundredths = {
    100, 101, 102, 104, 105, 106, 107, 109, 110, 111, 113, 114, 115, 117, 118, 120, 121, 123,
    124, 126, 127, 129, 130, 132, 133, 135, 137, 138, 140, 142, 143, 145, 147, 149, 150, 152,
    154, 156, 158, 160, 162, 164, 165, 167, 169, 172, 174, 176, 178, 180, 182, 184, 187, 189,
    191, 193, 196, 198, 200, 203, 205, 208, 210, 213, 215, 218, 221, 223, 226, 229, 232, 234,
    237, 240, 243, 246, 249, 252, 255, 258, 261, 264, 267, 271, 274, 277, 280, 284, 287, 291,
    294, 298, 301, 305, 309, 312, 316, 320, 324, 328, 332, 336, 340, 344, 348, 352, 357, 361,
    365, 370, 374, 379, 383, 388, 392, 397, 402, 407, 412, 417, 422, 427, 432, 437, 442, 448,
    453, 459, 464, 470, 475, 481, 487, 493, 499, 505, 511, 517, 523, 530, 536, 542, 549, 556,
    562, 569, 576, 583, 590, 597, 604, 612, 619, 626, 634, 642, 649, 657, 665, 673, 681, 690,
    698, 706, 715, 723, 732, 741, 750, 759, 768, 777, 787, 796, 806, 816, 825, 835, 845, 856,
    866, 876, 887, 898, 909, 920, 931, 942, 953, 965, 976, 988};

struct SeriesRow {
  std::string_view name;
  std::size_t stride;
  bool three_digits;
};

constexpr std::array<SeriesRow, 6> series_rows = {{
    {"E6", 4, false},
    {"E12", 2, false},
    {"E24", 1, false},
    {"E48", 4, true},
    {"E96", 2, true},
    {"E192", 1, true},
}};

const SeriesRow& row_of(Series series) { return series_rows[static_cast<std::size_t>(series)]; }

template <std::size_t size>
std::vector<double> every(const std::array<int, size>& table, std::size_t stride, double unit) {
  std::vector<double> values;
  for (std::size_t i = 0; i < size; i += stride) values.push_back(table[i] / unit);
  return values;
}

}  // namespace

std::optional<Series> series_named(std::string_view name) {
  if (name.empty() || (name[0] != 'E' && name[0] != 'e')) return std::nullopt;
  for (std::size_t i = 0; i < series_rows.size(); ++i) {
    if (series_rows[i].name.substr(1) == name.substr(1)) return static_cast<Series>(i);
  }
  return std::nullopt;
}

std::string_view series_name(Series series) { return row_of(series).name; }

namespace {

// Each series' decade, made once; with the 10 that ends it when `with_ten`.
const std::vector<double>& decade_of(Series series, bool with_ten) {
  using Decades = std::array<std::vector<double>, series_rows.size()>;
  static const std::array<Decades, 2> decades = [] {
    std::array<Decades, 2> made;
    for (std::size_t i = 0; i < series_rows.size(); ++i) {
      const SeriesRow& row = series_rows[i];
      made[0][i] = row.three_digits ? every(e192_hundredths, row.stride, 100)
                                    : every(e24_tenths, row.stride, 10);
      made[1][i] = made[0][i];
      made[1][i].push_back(10);
    }
    return made;
  }();
  return decades[with_ten ? 1 : 0][static_cast<std::size_t>(series)];
}

}  // namespace

const std::vector<double>& series_decade(Series series) { return decade_of(series, false); }

double nearest_standard_value(double value, Series series) {
  const std::vector<double>& candidates = decade_of(series, true);
  // The decade from the logarithm, corrected where it lands one off at an
  // exact power of ten.
  double scale = std::pow(10.0, std::floor(std::log10(value)));
  if (value < scale) scale /= 10;
  if (value >= 10 * scale) scale *= 10;
  double lower = candidates.front() * scale;
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    const double upper = candidates[i] * scale;
    if (value < upper) return value * value < lower * upper ? lower : upper;
    lower = upper;
  }
  return lower;
}

std::vector<double> standard_values_around(double value, Series series, int count) {
  const std::vector<double>& decade = series_decade(series);
  const int size = int(decade.size());
  // Index i of the whole series is decade[i mod size] 10^(i div size).
  const auto at = [&](int i) {
    const int d = i >= 0 ? i / size : -((-i + size - 1) / size);
    return decade[std::size_t(i - d * size)] * std::pow(10.0, d);
  };
  const double exact = nearest_standard_value(value, series);
  int index = int(std::lround(std::log10(exact) * size));
  // The logarithm of a three-digit value is not exactly i / size.
  while (at(index) > exact * (1 + 1E-9)) --index;
  while (at(index) < exact * (1 - 1E-9)) ++index;
  if (at(index) > value) --index;
  std::vector<double> values;
  for (int i = index - count + 1; i <= index + count; ++i) values.push_back(at(i));
  return values;
}

std::vector<double> standard_values_between(double lowest, double highest, Series series) {
  std::vector<double> values;
  for (double decade = lowest; decade < highest * (1 - 1E-9); decade *= 10) {
    for (const double v : series_decade(series)) {
      if (v * decade <= highest * (1 + 1E-9)) values.push_back(v * decade);
    }
  }
  return values;
}
