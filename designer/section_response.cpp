#include "designer/section_response.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "designer/plain_maths.h"

namespace {

using Complex = std::complex<double>;

constexpr double two_pi = 2 * std::numbers::pi;

// The op-amp's output over its input difference is 1 / inverse_gain.
Complex inverse_gain(const PartsModel& model, Complex s) {
  if (model.gbw_hz == 0) return 0;
  return 1 / opamp_dc_gain + s / (two_pi * model.gbw_hz);
}

}  // namespace

PartsModel design_model(const FilterDesign& design) {
  return {1E6 * double(design.gbw_mhz), 0.01 * double(capacitor_df)};
}

PartsModel ideal_model() { return {}; }

SectionParts section_parts(const FilterDesign& design, const SectionComponents& section) {
  SectionParts parts;
  for (std::size_t i = 1; i < parts.r.size(); ++i) parts.r[i] = section.r[i];
  parts.c1 = 1E-12 * double(section.c1);
  parts.c2 = 1E-12 * double(section.c2);
  parts.loss_frequency = design.section_freq[section_entry(section.section)];
  return parts;
}

// A section's output is its op-amp's, a stiff source that the next section
// does not load: the cascade's equations are one block per section, each fed
// by the one before, and its response is the product of the sections'.
std::complex<double> cascade_response(std::span<const SectionParts> sections,
                                      const PartsModel& model, double frequency) {
  Complex h = 1;
  for (const SectionParts& section : sections) h *= section_response(section, model, frequency);
  return h;
}

// The section's nodal equations, solved by hand. With G = 1 / R and
// Y = (s + loss) C, OUT's op-amp equation V(N) = V(P) - inverse_gain V(OUT)
// and P's balance V(P) = beta V(OUT) give V(N) = m V(OUT) with m = beta -
// inverse_gain; N's balance (Y2 + G3) V(N) = Y2 V(A) + G3 V(OUT) then gives
// Y2 V(A) = n V(OUT) with n = (Y2 + G3) m - G3; and A's balance
// (G1 + G2 + Y1 + Y2) V(A) = G1 V(IN) + Y1 V(OUT) + Y2 V(N), times Y2:
//   V(OUT) / V(IN) = G1 Y2 / ((G1 + G2 + Y1 + Y2) n - Y1 Y2 - Y2^2 m).
std::complex<double> section_response(const SectionParts& section, const PartsModel& model,
                                      double frequency) {
  const Complex s(0, two_pi * frequency);
  const auto& r = section.r;
  const Complex lossy = s + model.dissipation * two_pi * section.loss_frequency;
  const Complex y1 = lossy * section.c1;
  const Complex y2 = lossy * section.c2;
  const double g1 = 1 / r[1];
  const double g3 = 1 / r[3];
  const double beta = r[4] != 0 && r[5] != 0 ? (1 / r[5]) / (1 / r[5] + 1 / r[4]) : 0;
  const Complex m = beta - inverse_gain(model, s);
  const Complex n = (y2 + g3) * m - g3;
  const Complex denominator = (g1 + 1 / r[2] + y1 + y2) * n - y1 * y2 - y2 * y2 * m;
  if (denominator == Complex(0)) return {NAN, NAN};
  return quotient(g1 * y2, denominator);
}

double group_delay(const std::function<std::complex<double>(double)>& response, double frequency) {
  constexpr double step = 1E-6;
  const Complex above = response(frequency * (1 + step));
  const Complex below = response(frequency * (1 - step));
  return -phase(quotient(above, below)) / (two_pi * 2 * step * frequency);
}

double cascade_delay(std::span<const SectionParts> sections, const PartsModel& model,
                     double frequency) {
  return group_delay([&](double f) { return cascade_response(sections, model, f); }, frequency);
}

namespace {

struct Search {
  const SectionParts& section;
  const PartsModel& model;
  double gain(double log_f) const {
    return magnitude(section_response(section, model, plain_exp(log_f)));
  }
};

// The largest gain within a factor 16 of `centre`: the best of a grid, then
// a golden-section search between the grid point's neighbours, where the
// peak of a single-peaked curve must lie.
std::optional<double> peak(const Search& search, double centre) {
  constexpr int points = 2000;
  const double first = plain_log(centre) - plain_log(16.0);
  const double step = 2 * plain_log(16.0) / points;
  int best = 0;
  double best_gain = -1;
  for (int i = 0; i <= points; ++i) {
    const double g = search.gain(first + i * step);
    if (!std::isfinite(g)) return std::nullopt;
    if (g > best_gain) {
      best_gain = g;
      best = i;
    }
  }
  double lo = first + (best - 1) * step;
  double hi = first + (best + 1) * step;
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 100; ++i) {
    const double x1 = hi - ratio * (hi - lo);
    const double x2 = lo + ratio * (hi - lo);
    if (search.gain(x1) < search.gain(x2)) {
      lo = x1;
    } else {
      hi = x2;
    }
  }
  return (lo + hi) / 2;
}

// Where the gain falls to `level`, going from the peak in `direction` (+1 or
// -1) at most a factor 1000 away: doubling steps, then bisection.
std::optional<double> crossing(const Search& search, double log_peak, double level, int direction) {
  double inside = log_peak;
  double outside = log_peak;
  for (int i = 0;; ++i) {
    if (i == 10) return std::nullopt;
    outside = log_peak + direction * plain_log(2.0) * (i + 1);
    const double g = search.gain(outside);
    if (!std::isfinite(g)) return std::nullopt;
    if (g < level) break;
    inside = outside;
  }
  for (int i = 0; i < 100; ++i) {
    const double middle = (inside + outside) / 2;
    (search.gain(middle) < level ? outside : inside) = middle;
  }
  return (inside + outside) / 2;
}

}  // namespace

std::optional<SectionFigures> measure_section(const SectionParts& section, const PartsModel& model,
                                              double expected_fs) {
  if (!(expected_fs > 0) || !std::isfinite(expected_fs)) return std::nullopt;
  // A negative part has no physical circuit to measure.
  for (const double r : section.r) {
    if (r < 0) return std::nullopt;
  }
  if (section.c1 < 0 || section.c2 < 0) return std::nullopt;
  const Search search{section, model};
  const std::optional<double> top = peak(search, expected_fs);
  if (!top) return std::nullopt;
  const double gain = search.gain(*top);
  if (!(gain > 0) || !std::isfinite(gain)) return std::nullopt;
  const double level = gain / std::sqrt(2.0);
  const std::optional<double> lower = crossing(search, *top, level, -1);
  const std::optional<double> upper = crossing(search, *top, level, +1);
  if (!lower || !upper) return std::nullopt;
  const double fs = plain_exp(*top);
  // A phase that turns the wrong way at the peak belongs to poles in the
  // right half-plane: an oscillator, whatever its gain curve looks like.
  if (!(cascade_delay(std::span(&section, 1), model, fs) > 0)) return std::nullopt;
  return SectionFigures{fs, fs / (plain_exp(*upper) - plain_exp(*lower)), gain};
}

namespace {

// The prototype at the normalised frequency of `frequency`, 1 at zero.
Complex prototype_response(const FilterDesign& design, double frequency) {
  const double fc = design.fc;
  const Complex p(0, double(design.bandpass_q) * (frequency / fc - fc / frequency));
  Complex h = 1;
  for (int j = 1; j <= (design.order + 1) / 2; ++j) {
    const int entry = pole_entry(j);
    const Complex pole(-double(design.pole_re[entry]), design.pole_im[entry]);
    h *= quotient(-pole, p - pole);
    if (design.pole_im[entry] != 0) h *= -std::conj(pole) / (p - std::conj(pole));
  }
  return h;
}

}  // namespace

std::complex<double> ideal_response(const FilterDesign& design, double gain_at_ff,
                                    double frequency) {
  const Complex at_ff = prototype_response(design, design.section_freq[0]);
  return gain_at_ff / magnitude(at_ff) * prototype_response(design, frequency);
}
