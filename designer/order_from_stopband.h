// The order a stopband asks for: the attenuation of the ideal band-pass at
// given frequencies, and the smallest number of sections that reaches it.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "designer/filter_design.h"

// A frequency and the attenuation wanted there, relative to the gain at Ff.
struct StopbandPoint {
  double hz = 0;
  double db = 0;
};

// The ideal band-pass of `band` (its prototype and transformation) at `hz`:
// how many dB it lies below its gain at Ff.
double ideal_attenuation_db(const FilterDesign& band, double hz);

struct StopbandCheck {
  std::vector<double> attenuation_db;  // at each point, in their order
  bool met = false;
};

StopbandCheck check_stopband(const FilterDesign& band, const std::vector<StopbandPoint>& points);

// The band of every order from 1 up comes from `band_of`; the smallest order
// up to max_section that meets every point, or nothing.
std::optional<int> order_for_stopband(const std::function<FilterDesign(int)>& band_of,
                                      const std::vector<StopbandPoint>& points);
