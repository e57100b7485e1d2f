// Standard resistor values: the E series of preferred numbers, and the
// rounding of a designed value to the nearest one of a series.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

enum class Series { e6, e12, e24, e48, e96, e192 };

// "E6" to "E192" (a lower-case e too); nothing for any other name.
std::optional<Series> series_named(std::string_view name);
std::string_view series_name(Series series);

// The values of one decade, from 1 up to (not including) 10, in order.
const std::vector<double>& series_decade(Series series);

// The value of the series nearest to `value` on a logarithmic scale: of the
// two neighbours lo <= value <= hi, lo when value < sqrt(lo hi), else hi.
// `value` must be positive and finite.
double nearest_standard_value(double value, Series series);

// The `count` values of the series at or below `value` and the `count`
// above it, in increasing order; `value` must be positive and finite.
std::vector<double> standard_values_around(double value, Series series, int count);
// The values of the series from `lowest`, a power of ten, to `highest`, in
// increasing order.
std::vector<double> standard_values_between(double lowest, double highest, Series series);
