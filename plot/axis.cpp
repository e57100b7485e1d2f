#include "plot/axis.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

constexpr std::array<const char*, 17> si_prefixes = {"y", "z", "a", "f", "p", "n", "µ", "m", "",
                                                     "k", "M", "G", "T", "P", "E", "Z", "Y"};
constexpr int lowest_prefix_exponent = -24;
constexpr int highest_prefix_exponent = 24;

// Relative slack in comparisons of values that should be equal.
constexpr double edge_tolerance = 1E-9;
// A tick this close to an end of the range, relative to the span, is on it:
// float data end a little short of round numbers, and this is under a pixel.
constexpr double end_tolerance = 1E-3;
// A linear axis aims at about this many intervals between labelled ticks.
constexpr int wanted_intervals = 6;
constexpr int most_intervals = 8;
// A logarithmic axis labels every decade up to this many of them.
constexpr int most_decade_labels = 10;

bool shown(Scale scale, double value) {
  return std::isfinite(value) && (scale == Scale::linear || value > 0);
}

double to_axis(Scale scale, double value) {
  return scale == Scale::logarithmic ? std::log10(value) : value;
}

// 1, 2 or 5 times a power of ten, at least `step`.
double nice_step(double step) {
  const double decade = std::pow(10, std::floor(std::log10(step)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * decade >= step * (1 - edge_tolerance)) return factor * decade;
  }
  return 10 * decade;
}

// `multiple` times a power of two, at most `most_intervals` steps over the span.
double multiple_step(double span, double multiple) {
  double step = multiple;
  while (span / step > most_intervals) step *= 2;
  return step;
}

double linear_step(double span, double multiple) {
  if (multiple > 0) return multiple_step(span, multiple);
  return nice_step(span / wanted_intervals);
}

// The engineering exponent the labels of a linear axis share: none for
// values people read plainly, else a multiple of 3.
int shared_exponent(double largest) {
  if (largest == 0 || (largest >= 1E-2 && largest < 1E4)) return 0;
  return 3 * static_cast<int>(std::floor(std::log10(largest) / 3));
}

// Digits after the point that show `step` (in units of 10^exponent) exactly.
int decimals_for(double step, int exponent) {
  const double scaled = step / std::pow(10, exponent);
  for (int decimals = 0; decimals < 6; ++decimals) {
    const double shifted = scaled * std::pow(10, decimals);
    if (std::abs(shifted - std::round(shifted)) < 1E-6 * shifted) return decimals;
  }
  return 6;
}

bool within(double value, double low, double high) {
  const double slack = (high - low) * end_tolerance;
  return value >= low - slack && value <= high + slack;
}

// Labelled ticks every `step` from low to high, each value formed from its
// index so that no error accumulates.
std::vector<Tick> linear_ticks(double low, double high, double step) {
  double largest = 0;
  const double first = std::ceil(low / step - end_tolerance);
  const double last = std::floor(high / step + end_tolerance);
  for (double i = first; i <= last; ++i) largest = std::max(largest, std::abs(i * step));
  const int exponent = shared_exponent(largest);
  const int decimals = decimals_for(step, exponent);
  std::vector<Tick> ticks;
  for (double i = first; i <= last; ++i) {
    const double value = i == 0 ? 0 : i * step;
    ticks.push_back({value, tick_label(value, exponent, decimals)});
  }
  return ticks;
}

// The exponent a value's own label is written with: its SI prefix, or past
// the prefixes its power of ten.
int value_exponent(double value) {
  const double decade = std::floor(std::log10(value) + edge_tolerance);
  const int prefixed = 3 * static_cast<int>(std::floor(decade / 3));
  if (prefixed < lowest_prefix_exponent || prefixed > highest_prefix_exponent) return int(decade);
  return prefixed;
}

// Which of 1 to 9 in each decade carry a label, by the decades the axis spans.
bool labelled_digit(int digit, double decades) {
  if (digit == 1) return true;
  if (decades >= 2) return false;
  if (decades >= 0.7) return digit == 2 || digit == 5;
  return true;
}

std::vector<Tick> logarithmic_ticks(double low, double high) {
  const double decades = std::log10(high) - std::log10(low);
  const int first = static_cast<int>(std::floor(std::log10(low)));
  const int last = static_cast<int>(std::ceil(std::log10(high)));
  // Past ten decades only every second (third, ...) decade is labelled.
  const int decade_stride = std::max(1, static_cast<int>(std::ceil(decades / most_decade_labels)));
  std::vector<Tick> ticks;
  for (int decade = first; decade <= last; ++decade) {
    const double power = std::pow(10, decade);
    for (int digit = 1; digit <= 9; ++digit) {
      const double value = digit * power;
      if (!within(std::log10(value), std::log10(low), std::log10(high))) continue;
      Tick tick{value, ""};
      const bool labelled =
          labelled_digit(digit, decades) && (digit != 1 || (decade - first) % decade_stride == 0);
      if (labelled) tick.label = tick_label(value, value_exponent(value), 0);
      ticks.push_back(tick);
    }
  }
  return ticks;
}

std::size_t label_count(const std::vector<Tick>& ticks) {
  return std::count_if(ticks.begin(), ticks.end(), [](const Tick& t) { return !t.label.empty(); });
}

// A short logarithmic range that holds fewer than two of its digits gets
// round-number ticks, labelled each with its own prefix.
std::vector<Tick> short_logarithmic_ticks(double low, double high) {
  const double step = nice_step((high - low) / wanted_intervals);
  std::vector<Tick> ticks;
  const double first = std::ceil(low / step - end_tolerance);
  for (double i = first; i * step <= high + step * end_tolerance; ++i) {
    const double value = i * step;
    const int exponent = value_exponent(value);
    ticks.push_back({value, tick_label(value, exponent, decimals_for(step, exponent))});
  }
  return ticks;
}

// A range too narrow to divide into ticks is widened around its middle.
bool too_narrow(Scale scale, Range range) {
  if (scale == Scale::logarithmic) return std::log10(range.high) - std::log10(range.low) < 1E-9;
  return range.high - range.low <= std::max(std::abs(range.low), std::abs(range.high)) * 1E-9;
}

Range widened(Scale scale, Range range) {
  if (!too_narrow(scale, range)) return range;
  if (scale == Scale::logarithmic) {
    const double middle = std::sqrt(range.low) * std::sqrt(range.high);
    return {middle / std::sqrt(10.0), middle * std::sqrt(10.0)};
  }
  const double middle = range.low / 2 + range.high / 2;
  const double half = middle != 0 ? std::abs(middle) * 0.1 : 1.0;
  return {middle - half, middle + half};
}

// Out to whole steps, and at least one step: a range far shorter than the
// step would otherwise round to a single value.
Range rounded_out_linear(Range range, double step) {
  const double low = std::floor(range.low / step + end_tolerance) * step;
  const double high = std::ceil(range.high / step - end_tolerance) * step;
  return {low, std::max(high, low + step)};
}

Range rounded_out_logarithmic(Range range) {
  // Out to the next 1, 2 or 5 times a power of ten.
  const auto down = [](double value) {
    const double power = std::pow(10, std::floor(std::log10(value) + end_tolerance));
    for (const double factor : {5.0, 2.0, 1.0}) {
      if (factor * power <= value * (1 + end_tolerance)) return factor * power;
    }
    return power;
  };
  const auto up = [](double value) {
    const double power = std::pow(10, std::floor(std::log10(value) - end_tolerance));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
      if (factor * power >= value * (1 - end_tolerance)) return factor * power;
    }
    return 10 * power;
  };
  return {down(range.low), up(range.high)};
}

}  // namespace

std::optional<Range> data_range(Scale scale, const std::vector<double>& values) {
  std::optional<Range> range;
  for (const double value : values) {
    if (!shown(scale, value)) continue;
    if (!range) range = Range{value, value};
    range->low = std::min(range->low, value);
    range->high = std::max(range->high, value);
  }
  return range;
}

Axis make_axis(Scale scale, std::optional<Range> data, Fit fit, double multiple) {
  const Range fallback = scale == Scale::logarithmic ? Range{1, 10} : Range{0, 1};
  Range range = data.value_or(fallback);
  // Spans a double cannot hold have no sensible ticks.
  if (!std::isfinite(range.high - range.low)) range = fallback;
  range = widened(scale, range);
  if (scale == Scale::linear) {
    const double step = linear_step(range.high - range.low, multiple);
    if (fit == Fit::round_out) range = rounded_out_linear(range, step);
    return {scale, range.low, range.high, linear_ticks(range.low, range.high, step)};
  }
  // Rounding to 1, 2 or 5 can take both ends of a very short range to one value.
  if (fit == Fit::round_out) range = widened(scale, rounded_out_logarithmic(range));
  Axis axis{scale, range.low, range.high, {}};
  axis.ticks = logarithmic_ticks(range.low, range.high);
  if (label_count(axis.ticks) < 2) axis.ticks = short_logarithmic_ticks(range.low, range.high);
  return axis;
}

double axis_position(const Axis& axis, double value) {
  if (!shown(axis.scale, value)) return NAN;
  const double low = to_axis(axis.scale, axis.low);
  return (to_axis(axis.scale, value) - low) / (to_axis(axis.scale, axis.high) - low);
}

std::string tick_label(double value, int exponent, int decimals) {
  const double scaled = value / std::pow(10, exponent);
  char text[64];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, scaled, std::chars_format::fixed, decimals);
  std::string label(text, result.ptr);
  if (label.find_first_not_of("-0.") == std::string::npos) return "0";
  if (exponent == 0) return label;
  const int index = (exponent - lowest_prefix_exponent) / 3;
  if (exponent % 3 == 0 && index >= 0 && index < static_cast<int>(si_prefixes.size())) {
    return label + si_prefixes[index];
  }
  return label + "E" + std::to_string(exponent);
}
