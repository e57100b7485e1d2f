#include "designer/section_response.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace {

using Complex = std::complex<double>;

constexpr double two_pi = 2 * std::numbers::pi;

// Where a part ends: an unknown node voltage (0 and up), ground, or the
// filter input, driven at 1 V.
constexpr int ground = -1;
constexpr int driven_input = -2;

// The nodal equations of a cascade: per section the unknown voltages of A,
// N, P and OUT. A, N and P each have a current balance; OUT has the
// op-amp's equation instead, since the op-amp supplies whatever current its
// output needs. That also makes each section's output a stiff source for
// the next section.
struct NodalSystem {
  int size = 0;
  std::vector<Complex> matrix;  // size x size, row-major
  std::vector<Complex> rhs;

  explicit NodalSystem(int n) : size(n), matrix(std::size_t(n) * n), rhs(std::size_t(n)) {}
  Complex& at(int row, int column) { return matrix[std::size_t(row) * size + column]; }
};

struct SectionNodes {
  int in, a, n, p, out;
};

SectionNodes nodes_of(int section) {
  const int base = 4 * section;
  return {section == 0 ? driven_input : base - 1, base, base + 1, base + 2, base + 3};
}

// A current y (V(a) - V(b)) leaving `a`, in the balances of A, N and P.
void stamp(NodalSystem& system, const SectionNodes& nodes, int a, int b, Complex y) {
  const auto balance = [&](int node) {
    return node == nodes.a || node == nodes.n || node == nodes.p;
  };
  const auto add = [&](int row, int column, Complex value) {
    if (column >= 0) {
      system.at(row, column) += value;
    } else if (column == driven_input) {
      system.rhs[std::size_t(row)] -= value;
    }
  };
  if (balance(a)) {
    add(a, a, y);
    add(a, b, -y);
  }
  if (balance(b)) {
    add(b, b, y);
    add(b, a, -y);
  }
}

// The op-amp's output over its input difference is 1 / inverse_gain.
Complex inverse_gain(const PartsModel& model, Complex s) {
  if (model.gbw_hz == 0) return 0;
  return 1 / opamp_dc_gain + s / (two_pi * model.gbw_hz);
}

void stamp_section(NodalSystem& system, int index, const SectionParts& parts,
                   const PartsModel& model, Complex s) {
  const SectionNodes nodes = nodes_of(index);
  const auto& r = parts.r;
  const double loss = model.dissipation * two_pi * parts.loss_frequency;
  stamp(system, nodes, nodes.in, nodes.a, 1 / r[1]);
  stamp(system, nodes, nodes.a, ground, 1 / r[2]);
  stamp(system, nodes, nodes.a, nodes.out, (s + loss) * parts.c1);
  stamp(system, nodes, nodes.a, nodes.n, (s + loss) * parts.c2);
  stamp(system, nodes, nodes.n, nodes.out, 1 / r[3]);
  if (r[4] != 0 && r[5] != 0) {
    stamp(system, nodes, nodes.out, nodes.p, 1 / r[5]);
    stamp(system, nodes, nodes.p, ground, 1 / r[4]);
  } else {
    system.at(nodes.p, nodes.p) = 1;
  }
  system.at(nodes.out, nodes.out) = inverse_gain(model, s);
  system.at(nodes.out, nodes.p) = -1;
  system.at(nodes.out, nodes.n) = 1;
}

// Gaussian elimination with partial pivoting; the last unknown, or NaN when
// the system is singular.
Complex last_unknown(NodalSystem& system) {
  const int n = system.size;
  for (int k = 0; k < n; ++k) {
    int pivot = k;
    for (int i = k + 1; i < n; ++i) {
      if (std::abs(system.at(i, k)) > std::abs(system.at(pivot, k))) pivot = i;
    }
    if (system.at(pivot, k) == Complex(0)) return {NAN, NAN};
    if (pivot != k) {
      for (int j = k; j < n; ++j) std::swap(system.at(k, j), system.at(pivot, j));
      std::swap(system.rhs[std::size_t(k)], system.rhs[std::size_t(pivot)]);
    }
    for (int i = k + 1; i < n; ++i) {
      const Complex factor = system.at(i, k) / system.at(k, k);
      if (factor == Complex(0)) continue;
      for (int j = k; j < n; ++j) system.at(i, j) -= factor * system.at(k, j);
      system.rhs[std::size_t(i)] -= factor * system.rhs[std::size_t(k)];
    }
  }
  std::vector<Complex> x(static_cast<std::size_t>(n));
  for (int i = n - 1; i >= 0; --i) {
    Complex sum = system.rhs[std::size_t(i)];
    for (int j = i + 1; j < n; ++j) sum -= system.at(i, j) * x[std::size_t(j)];
    x[std::size_t(i)] = sum / system.at(i, i);
  }
  return x.back();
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

std::complex<double> cascade_response(std::span<const SectionParts> sections,
                                      const PartsModel& model, double frequency) {
  if (sections.empty()) return 1;
  NodalSystem system(4 * int(sections.size()));
  const Complex s(0, two_pi * frequency);
  for (std::size_t k = 0; k < sections.size(); ++k) {
    stamp_section(system, int(k), sections[k], model, s);
  }
  return last_unknown(system);
}

std::complex<double> section_response(const SectionParts& section, const PartsModel& model,
                                      double frequency) {
  return cascade_response(std::span(&section, 1), model, frequency);
}

double group_delay(const std::function<std::complex<double>(double)>& response, double frequency) {
  constexpr double step = 1E-6;
  const Complex above = response(frequency * (1 + step));
  const Complex below = response(frequency * (1 - step));
  return -std::arg(above / below) / (two_pi * 2 * step * frequency);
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
    return std::abs(section_response(section, model, std::exp(log_f)));
  }
};

// The largest gain within a factor 16 of `centre`: the best of a grid, then
// a golden-section search between the grid point's neighbours, where the
// peak of a single-peaked curve must lie.
std::optional<double> peak(const Search& search, double centre) {
  constexpr int points = 2000;
  const double first = std::log(centre) - std::log(16.0);
  const double step = 2 * std::log(16.0) / points;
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
    outside = log_peak + direction * std::log(2.0) * (i + 1);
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
  const double fs = std::exp(*top);
  // A phase that turns the wrong way at the peak belongs to poles in the
  // right half-plane: an oscillator, whatever its gain curve looks like.
  if (!(cascade_delay(std::span(&section, 1), model, fs) > 0)) return std::nullopt;
  return SectionFigures{fs, fs / (std::exp(*upper) - std::exp(*lower)), gain};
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
    h *= -pole / (p - pole);
    if (design.pole_im[entry] != 0) h *= -std::conj(pole) / (p - std::conj(pole));
  }
  return h;
}

}  // namespace

std::complex<double> ideal_response(const FilterDesign& design, double gain_at_ff,
                                    double frequency) {
  const Complex at_ff = prototype_response(design, design.section_freq[0]);
  return gain_at_ff / std::abs(at_ff) * prototype_response(design, frequency);
}
