/*
 * Turns swept rows into named measurements and prints them as lines of text. The rows are first
 * reduced to points; the peak is searched among these, and the half-power frequencies are found by
 * walking outwards from it. Given gains and phases are looked for from the front of the list. Each
 * search interpolates between two neighbouring points and yields nothing when the points do not
 * show the value, which reaches the text as "none".
 */
#include "analyser/measurements.h"

#include <algorithm>
#include <cmath>

#include "analyser/result_tables.h"
#include "plot/csv.h"

namespace {

struct Point {
  double frequency, gain, phase;
};

std::vector<Point> shown_points(const std::vector<SweepState>& rows) {
  std::vector<Point> points;
  for (const SweepState& row : rows) {
    // A row left out here makes its neighbours adjacent, so later steps interpolate straight
    // across the gap.
    if (minors_nonzero(row)) points.push_back({row.row_frequency, row.gain_db, row.phase_deg});
  }
  return points;
}

// The frequency a fraction `t` of the way from `f0` to `f1`: in the
// logarithm of the frequency when both are above zero.
double between(double f0, double f1, double t) {
  // Halfway from 10 to 1000 Hz is 100 Hz on the logarithmic path; the linear path, for frequencies
  // without a logarithm, would give 505.
  if (f0 <= 0 || f1 <= 0) return f0 + t * (f1 - f0);
  const double l0 = natural_log(f0);
  return exponential(l0 + t * (natural_log(f1) - l0));
}

// Where `target` lies between y0 at f0 and y1 at f1, if it does.
std::optional<double> crossing(double f0, double y0, double f1, double y1, double target) {
  // Taking an exact hit first also settles a flat stretch at the target, where the division below
  // would be 0 / 0.
  if (y0 == target) return f0;
  // Both ends on one side means no crossing. The test on y1 lets through a fall that ends exactly
  // on the target, since neither end is then below it.
  if ((y0 < target) == (y1 < target) && y1 != target) return std::nullopt;
  return between(f0, f1, divide(target - y0, y1 - y0));
}

// The remainder lies from -180 to 180: from 170 to -170 the plain difference is -340, the wrapped
// one 20.
Real wrapped_difference(double from, double to) { return Real(std::remainder(to - from, 360.0)); }

// The phase crossing between two points, the phase taken the short way
// round and the target in whichever turn it falls.
std::optional<double> phase_crossing(const Point& p, const Point& q, double target) {
  const double y0 = p.phase;
  const double y1 = y0 + wrapped_difference(p.phase, q.phase);
  const double low = std::min(y0, y1);
  // The lowest turn of the target that is not below the stretch. From 170 to -170 the stretch is
  // 170 to 190; a target of -180 gets ceil(350 / 360) = 1 turn and becomes 180, halfway along.
  const double turned = target + 360 * std::ceil((low - target) / 360);
  if (turned > std::max(y0, y1)) return std::nullopt;
  return crossing(p.frequency, y0, q.frequency, y1, turned);
}

std::optional<double> first_gain_crossing(const std::vector<Point>& points, double target) {
  // A single point forms no pair for the loop, so only an exact match can count.
  if (points.size() == 1 && points[0].gain == target) return points[0].frequency;
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const Point& p = points[k];
    const Point& q = points[k + 1];
    if (const auto f = crossing(p.frequency, p.gain, q.frequency, q.gain, target)) return f;
  }
  return std::nullopt;
}

std::optional<double> first_phase_crossing(const std::vector<Point>& points, double target) {
  if (points.size() == 1 && wrapped_difference(points[0].phase, target) == 0) {
    return points[0].frequency;
  }
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    if (const auto f = phase_crossing(points[k], points[k + 1], target)) return f;
  }
  return std::nullopt;
}

// The first fall to `level` walking from the peak at `peak` in steps of
// `step` (-1 or +1) through the list.
std::optional<double> fall_from_peak(const std::vector<Point>& points, std::size_t peak, int step,
                                     double level) {
  // Signed, because a walk with step -1 has to see the index fall below 0.
  const auto count = std::ptrdiff_t(points.size());
  for (auto k = std::ptrdiff_t(peak); k + step >= 0 && k + step < count; k += step) {
    const Point& p = points[std::size_t(k)];
    const Point& q = points[std::size_t(k + step)];
    // The walk starts above the level and stops at the first point not above it, so p is above and
    // the crossing exists.
    if (q.gain <= level) return crossing(p.frequency, p.gain, q.frequency, q.gain, level);
  }
  return std::nullopt;
}

std::optional<Real> kept(std::optional<double> value) {
  if (!value || !storable(*value)) return std::nullopt;
  return Real(*value);
}

}  // namespace

std::vector<Measurement> measure(const std::vector<SweepState>& rows, const MeasureRequest& r) {
  const std::vector<Point> points = shown_points(rows);
  std::optional<double> peak_gain, peak_frequency, first, last, lower, upper;
  if (!points.empty()) {
    // Among equal gains max_element returns the first, so the earliest row in the list is the
    // peak.
    const auto peak =
        std::max_element(points.begin(), points.end(),
                         [](const Point& x, const Point& y) { return x.gain < y.gain; });
    const std::size_t index = std::size_t(peak - points.begin());
    peak_gain = peak->gain;
    peak_frequency = peak->frequency;
    first = points.front().gain;
    last = points.back().gain;
    const double level = peak->gain - half_power_db;
    lower = fall_from_peak(points, index, -1, level);
    upper = fall_from_peak(points, index, +1, level);
    // A list that runs down in frequency meets the lower one after the peak.
    if (points.front().frequency > points.back().frequency) std::swap(lower, upper);
  }
  std::optional<double> bandwidth, q;
  // Both sides must have been found, and the strict order keeps the divisor of Q above zero.
  if (lower && upper && *upper > *lower) {
    bandwidth = *upper - *lower;
    if (*peak_frequency > 0) q = divide(*peak_frequency, *bandwidth);
  }
  std::vector<Measurement> m = {
      {"peak_gain", kept(peak_gain), "dB"},       {"peak_frequency", kept(peak_frequency), "Hz"},
      {"first_gain", kept(first), "dB"},          {"last_gain", kept(last), "dB"},
      {"lower_3db_frequency", kept(lower), "Hz"}, {"upper_3db_frequency", kept(upper), "Hz"},
      {"bandwidth", kept(bandwidth), "Hz"},       {"q", kept(q), "-"},
  };
  // The requested frequencies follow the eight fixed measurements, and only when asked for.
  if (r.gain_db)
    m.push_back({"gain_frequency", kept(first_gain_crossing(points, *r.gain_db)), "Hz"});
  if (r.phase_deg) {
    m.push_back({"phase_frequency", kept(first_phase_crossing(points, *r.phase_deg)), "Hz"});
  }
  return m;
}

std::string measurement_lines(const std::vector<Measurement>& measurements) {
  std::string text;
  for (const Measurement& m : measurements) {
    text += m.name + " " + (m.value ? csv_field(*m.value) : "none") + " " + m.unit + "\n";
  }
  return text;
}
