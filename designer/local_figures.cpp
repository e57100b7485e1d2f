/*
 * Measures a section's peak frequency, Q and peak gain from its modelled response, starting from
 * figures expected to be close. A golden-section search on log frequency finds the peak, then a
 * bisection on each side finds where the gain is down by the square root of 2. A peak at the
 * window's edge is handed to measure_section instead.
 */
#include "designer/local_figures.h"

#include <algorithm>
#include <cmath>

#include "designer/plain_maths.h"

namespace {

struct Gain {
  const SectionParts& section;
  const PartsModel& model;
  double operator()(double log_f) const {
    return magnitude(section_response(section, model, plain_exp(log_f)));
  }
};

// The golden-section search for the largest gain between lo and hi.
double golden_peak(const Gain& gain, double lo, double hi) {
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  double x1 = hi - ratio * (hi - lo);
  double x2 = lo + ratio * (hi - lo);
  double g1 = gain(x1);
  double g2 = gain(x2);
  // Since ratio squared equals 1 - ratio, the surviving point already sits where the narrower
  // interval needs one, so each pass costs one new gain.
  for (int i = 0; i < 70; ++i) {
    if (g1 < g2) {
      lo = x1;
      x1 = x2;
      g1 = g2;
      x2 = lo + ratio * (hi - lo);
      g2 = gain(x2);
    } else {
      hi = x2;
      x2 = x1;
      g2 = g1;
      x1 = hi - ratio * (hi - lo);
      g1 = gain(x1);
    }
  }
  return (lo + hi) / 2;
}

// Where the gain falls to `level` going from the peak in `direction`:
// steps that double from `step`, then bisection.
std::optional<double> crossing(const Gain& gain, double log_peak, double level, double step,
                               int direction) {
  double inside = log_peak;
  double outside = log_peak;
  for (int i = 0;; ++i) {
    if (i == 24) return std::nullopt;
    // Offsets are from the peak, not the last point; `inside` keeps the last one not below the
    // level, so the bisection starts bracketed.
    outside = log_peak + direction * step * std::ldexp(1.0, i);
    const double g = gain(outside);
    if (!std::isfinite(g)) return std::nullopt;
    if (g < level) break;
    inside = outside;
  }
  for (int i = 0; i < 60; ++i) {
    const double middle = (inside + outside) / 2;
    (gain(middle) < level ? outside : inside) = middle;
  }
  return (inside + outside) / 2;
}

}  // namespace

std::optional<SectionFigures> measure_near(const SectionParts& section, const PartsModel& model,
                                           const SectionFigures& near) {
  for (const double r : section.r) {
    if (r < 0) return std::nullopt;
  }
  // Written as a negated test so that NaN is refused too.
  if (!(near.fs > 0 && near.q > 0) || !std::isfinite(near.fs) || !std::isfinite(near.q)) {
    return std::nullopt;
  }
  const Gain gain{section, model};
  const double centre = plain_log(near.fs);
  // Near Q 10 this is 0.2 either side, about four times the half-width of the 3 dB band (0.05).
  const double half = std::clamp(2 / near.q, 1E-4, plain_log(16.0));
  const double top = golden_peak(gain, centre - half, centre + half);
  // A maximum this close to the edge suggests the true peak lies outside the window.
  if (std::abs(top - centre) > 0.95 * half) return measure_section(section, model, near.fs);
  const double peak = gain(top);
  if (!(peak > 0) || !std::isfinite(peak)) return std::nullopt;
  const double level = peak / std::sqrt(2.0);
  const double step = std::min(0.25 / near.q, 0.1);
  const std::optional<double> lower = crossing(gain, top, level, step, -1);
  const std::optional<double> upper = crossing(gain, top, level, step, +1);
  if (!lower || !upper) return std::nullopt;
  const double fs = plain_exp(top);
  // Poles in the right half-plane turn the phase the wrong way at the peak.
  if (!(cascade_delay(std::span(&section, 1), model, fs) > 0)) return std::nullopt;
  return SectionFigures{fs, fs / (plain_exp(*upper) - plain_exp(*lower)), peak};
}
