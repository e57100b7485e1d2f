#include "designer/pole_figures.h"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

using Complex = std::complex<double>;

// Coefficients of s^0 to s^3.
using Cubic = std::array<double, 4>;

Cubic times(const Cubic& x, const Cubic& y) {
  Cubic product{};
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::size_t j = 0; i + j < product.size(); ++j) product[i + j] += x[i] * y[j];
  }
  return product;
}

Cubic plus(const Cubic& x, const Cubic& y, double times_y = 1) {
  Cubic sum{};
  for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = x[i] + times_y * y[i];
  return sum;
}

Complex value(const Cubic& c, Complex s) { return ((c[3] * s + c[2]) * s + c[1]) * s + c[0]; }
Complex slope(const Cubic& c, Complex s) { return (3 * c[3] * s + 2 * c[2]) * s + c[1]; }

// The denominator of section_response's V(OUT) / V(IN) = G1 Y2 / D, with
// Y = (s + loss) C, m = beta - 1 / A(s) and n = (Y2 + G3) m - G3:
// D = (G1 + G2 + Y1 + Y2) n - Y1 Y2 - Y2^2 m.
Cubic denominator(const SectionParts& p, const PartsModel& model, const Cubic& y2) {
  const double loss = model.dissipation * 2 * std::numbers::pi * p.loss_frequency;
  const Cubic y1{loss * p.c1, p.c1};
  const double beta = p.r[4] > 0 && p.r[5] > 0 ? p.r[4] / (p.r[4] + p.r[5]) : 0;
  Cubic m{beta};
  if (model.gbw_hz > 0) m = {beta - 1 / opamp_dc_gain, -1 / (2 * std::numbers::pi * model.gbw_hz)};
  const double g3 = 1 / p.r[3];
  const Cubic n = plus(times(plus(y2, {g3}), m), {g3}, -1);
  const Cubic node_a = plus(plus(y1, y2), {1 / p.r[1] + 1 / p.r[2]});
  return plus(plus(times(node_a, n), times(y1, y2), -1), times(times(y2, y2), m), -1);
}

}  // namespace

std::optional<SectionFigures> pole_figures(const SectionParts& p, const PartsModel& model) {
  const double loss = model.dissipation * 2 * std::numbers::pi * p.loss_frequency;
  const Cubic y2{loss * p.c2, p.c2};
  const Cubic d = denominator(p, model, y2);
  // From the ideal section's pair, s^2 C1 C2 + s |damping| + G3 G12: Newton
  // steps to the nearest root of the cubic.
  const double g12 = 1 / p.r[1] + 1 / p.r[2];
  const double g3 = 1 / p.r[3];
  const double k = p.r[4] > 0 && p.r[5] > 0 ? 1 + p.r[4] / p.r[5] : 1;
  const double w0 = std::sqrt(g3 * g12 / (p.c1 * p.c2));
  const double damping = std::abs(g3 * (p.c1 + p.c2) - (k - 1) * g12 * p.c2) / (p.c1 * p.c2);
  const double half = std::min(damping / 2, 0.9 * w0);
  Complex s(-half, std::sqrt(w0 * w0 - half * half));
  for (int i = 0; i < 40; ++i) {
    const Complex step = value(d, s) / slope(d, s);
    s -= step;
    if (!std::isfinite(s.real()) || !std::isfinite(s.imag())) return std::nullopt;
    if (std::norm(step) < 1E-26 * std::norm(s)) break;
  }
  if (!(s.real() < 0) || !(std::abs(s.imag()) > 0)) return std::nullopt;
  const double w = std::abs(s);
  const Complex at(0, w);
  const double gain = std::abs(value(y2, at) / (p.r[1] * value(d, at)));
  if (!std::isfinite(gain)) return std::nullopt;
  return SectionFigures{w / (2 * std::numbers::pi), w / (-2 * s.real()), gain};
}
