// For tests: a section's response and its figures worked out here, apart
// from the program's nodal analysis and measurement, to check them against.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <span>

#include "designer/section_response.h"

namespace test_model {

using Complex = std::complex<double>;

// The section solved by hand: P is (K - 1) / K of the output, N is
// (P - Vout / A) for an op-amp gain A = 1 / (1E-6 + s / (2 pi GBW)); the
// current balance of N gives A from N and the output, and the balance of A
// then ties the output to the input.
inline Complex response(const SectionParts& p, const PartsModel& m, double f) {
  const double w = 2 * std::numbers::pi * f;
  const Complex s(0, w);
  const double loss = m.dissipation * 2 * std::numbers::pi * p.loss_frequency;
  const Complex y1 = (s + loss) * p.c1;
  const Complex y2 = (s + loss) * p.c2;
  const double g1 = 1 / p.r[1], g2 = 1 / p.r[2], g3 = 1 / p.r[3];
  const double beta = p.r[4] > 0 && p.r[5] > 0 ? p.r[4] / (p.r[4] + p.r[5]) : 0;
  const Complex inverse_gain =
      m.gbw_hz == 0 ? Complex(0) : 1E-6 + s / (2 * std::numbers::pi * m.gbw_hz);
  const Complex vn = beta - inverse_gain;         // V(N) / Vout
  const Complex va = (vn * (y2 + g3) - g3) / y2;  // V(A) / Vout
  const Complex denominator = va * (g1 + g2 + y1 + y2) - y1 - vn * y2;
  return g1 / denominator;
}

inline Complex cascade(std::span<const SectionParts> sections, const PartsModel& m, double f) {
  Complex h = 1;
  for (const SectionParts& p : sections) h *= response(p, m, f);
  return h;
}

inline double gain_db(std::span<const SectionParts> sections, const PartsModel& m, double f) {
  return 20 * std::log10(std::abs(cascade(sections, m, f)));
}

// The peak of a dense scan within a factor `within` of `near`, polished by
// ternary search, and the 3 dB points by bisection.
inline std::optional<SectionFigures> figures(const SectionParts& p, const PartsModel& m,
                                             double near, double within = 2, int points = 20000) {
  const auto gain = [&](double x) { return std::abs(response(p, m, std::exp(x))); };
  const double lo = std::log(near / within), hi = std::log(near * within);
  int best = 0;
  for (int i = 1; i <= points; ++i) {
    if (gain(lo + (hi - lo) * i / points) > gain(lo + (hi - lo) * best / points)) best = i;
  }
  if (best == 0 || best == points) return std::nullopt;
  double a = lo + (hi - lo) * (best - 1) / points, b = lo + (hi - lo) * (best + 1) / points;
  for (int i = 0; i < 100; ++i) {
    const double x1 = a + (b - a) / 3, x2 = b - (b - a) / 3;
    if (gain(x1) < gain(x2)) {
      a = x1;
    } else {
      b = x2;
    }
  }
  const double top = (a + b) / 2;
  const double level = gain(top) / std::sqrt(2.0);
  const auto edge = [&](double outside) {
    double in = top, out = outside;
    if (gain(out) >= level) return double(NAN);
    for (int i = 0; i < 60; ++i) {
      const double middle = (in + out) / 2;
      (gain(middle) < level ? out : in) = middle;
    }
    return std::exp((in + out) / 2);
  };
  const double low = edge(top - std::log(4.0)), high = edge(top + std::log(4.0));
  if (!std::isfinite(low) || !std::isfinite(high)) return std::nullopt;
  return SectionFigures{std::exp(top), std::exp(top) / (high - low), gain(top)};
}

}  // namespace test_model
