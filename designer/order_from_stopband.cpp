/*
 * Turns the ideal response into decibels of attenuation, checks it against stopband points, and
 * tries orders upwards until a band meets them all.
 */
#include "designer/order_from_stopband.h"

#include <cmath>

#include "designer/section_response.h"

double ideal_attenuation_db(const FilterDesign& band, double hz) {
  return -20 * std::log10(std::abs(ideal_response(band, 1, hz)));
}

StopbandCheck check_stopband(const FilterDesign& band, const std::vector<StopbandPoint>& points) {
  StopbandCheck check{{}, true};
  for (const StopbandPoint& point : points) {
    const double attenuation = ideal_attenuation_db(band, point.hz);
    check.attenuation_db.push_back(attenuation);
    // Written as a negated >= so that a NaN attenuation counts as a miss; an attenuation equal to
    // the wanted one passes.
    if (!(attenuation >= point.db)) check.met = false;
  }
  return check;
}

std::optional<int> order_for_stopband(const std::function<FilterDesign(int)>& band_of,
                                      const std::vector<StopbandPoint>& points) {
  for (int order = 1; order <= max_section; ++order) {
    if (check_stopband(band_of(order), points).met) return order;
  }
  return std::nullopt;
}
