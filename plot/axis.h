// One axis of a plot: its scale, its range and the ticks along it, and the
// labels of the ticks as an engineer writes them (1, 10, 100, 1k, 2.5M, 20µ).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plot/figure.h"

struct Tick {
  double value = 0;
  std::string label;  // empty: a minor tick, a grid line without a label
};

struct Axis {
  Scale scale = Scale::linear;
  double low = 0, high = 1;  // low < high; both positive on a logarithmic scale
  std::vector<Tick> ticks;   // ascending, all within the range
};

// The smallest and largest values a scale can show (finite; positive ones on
// a logarithmic scale); nothing when there are none.
struct Range {
  double low = 0, high = 0;
};
std::optional<Range> data_range(Scale scale, const std::vector<double>& values);

// How the axis meets the data: `exact` ends at the data's own range, `round_out`
// widens it to the nearest ticks outside.
enum class Fit { exact, round_out };

// An axis over the data range (a default one when there is no data).
// `multiple`: as Panel::y_tick_multiple.
Axis make_axis(Scale scale, std::optional<Range> data, Fit fit, double multiple = 0);

// Where a value falls along the axis: 0 at `low`, 1 at `high`; a value the
// scale cannot show (not finite, or not positive on a logarithmic scale) is NaN.
double axis_position(const Axis& axis, double value);

// A tick label: `value` in units of 10^exponent (a multiple of 3 within the
// SI prefixes, written as the prefix; otherwise as "E" and the exponent)
// with `decimals` digits after the point.
std::string tick_label(double value, int exponent, int decimals);
