// What an engineer reads off a swept response: its peak, its gain at the
// ends of the list, its half-power frequencies, bandwidth and Q, and the
// frequencies of a given gain and phase. They come from the swept rows
// alone, so their accuracy is that of the list's spacing and of the
// interpolation between neighbouring rows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analyser/analyser.h"

struct MeasureRequest {
  std::optional<double> gain_db;    // the frequency of this gain, when given
  std::optional<double> phase_deg;  // the frequency of this phase, when given
};

// One measurement: its value, or none when the rows do not show it.
struct Measurement {
  std::string name;
  std::optional<Real> value;
  std::string unit;
};

// The half-power level below the peak, 10 log10(2) dB.
constexpr double half_power_db = 3.0102999566398120;

// The measurements of `rows`; rows whose gain shows as "inf" are left out.
// Between two rows a gain or phase is interpolated linearly in the
// logarithm of the frequency (in the frequency itself where a frequency is
// not above zero); a phase the short way round.
std::vector<Measurement> measure(const std::vector<SweepState>& rows, const MeasureRequest& r);

// Each measurement on a line: name, value (or "none"), unit.
std::string measurement_lines(const std::vector<Measurement>& measurements);
