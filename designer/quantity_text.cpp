/*
 * Turns numbers into short text for people. significant rounds to a number of digits and picks
 * fixed or exponent form by magnitude. quantity scales by powers of 1000, lets significant write
 * the number and adds prefix and unit; values that are not finite show as a dash.
 */
#include "designer/quantity_text.h"

#include <array>
#include <cmath>
#include <cstdio>

std::string significant(double value, int digits) {
  if (!std::isfinite(value)) return "-";
  char text[64];
  const double magnitude = std::abs(value);
  if (value == 0 || (magnitude >= 1E-4 && magnitude < 1E7)) {
    // Digits before the point: 88.21 has 2, leaving 2 decimals of 4 digits. 0.05 gives -1, so 5
    // decimals, "0.05000", trimmed to "0.05".
    const int before = value == 0 ? 1 : int(std::floor(std::log10(magnitude))) + 1;
    std::snprintf(text, sizeof text, "%.*f", std::max(0, digits - before), value);
    std::string shown = text;
    // Rounding may carry into one more digit before the point, which the
    // digits after it then need not show.
    if (shown.find('.') != std::string::npos) {
      // Done only after a point was found, or "1000" would shrink to "1".
      shown.erase(shown.find_last_not_of('0') + 1);
      if (shown.back() == '.') shown.pop_back();
    }
    return shown;
  }
  std::snprintf(text, sizeof text, "%.*E", std::max(0, digits - 1), value);
  return text;
}

std::string quantity(double value, std::string_view unit, int digits) {
  constexpr std::array<const char*, 8> prefixes = {"p", "n", "u", "m", "", "k", "M", "G"};
  if (!std::isfinite(value)) return "- " + std::string(unit);
  int group = 0;
  const double magnitude = std::abs(value);
  if (magnitude > 0) group = int(std::floor(std::log10(magnitude) / 3));
  // Past the ends of the prefix list the number itself grows or shrinks: 5E12 Hz stays in group 3
  // as 5000 GHz.
  group = std::max(-4, std::min(3, group));
  double scaled = value / std::pow(1000.0, group);
  // 999.96 kohm to four digits is 1 Mohm.
  if (std::abs(std::stod(significant(scaled, digits))) >= 1000 && group < 3) {
    ++group;
    scaled /= 1000;
  }
  return significant(scaled, digits) + " " + prefixes[std::size_t(group + 4)] + std::string(unit);
}
