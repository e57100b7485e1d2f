#include "designer/joint_values.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "designer/local_figures.h"

namespace {

// The neighbours searched on either side of the designed R1; R2 and R3 are
// searched over a quarter of a decade's values either side (24 of E96).
constexpr int r1_neighbours = 2;

int r2_r3_neighbours(Series series) { return std::max(2, int(series_decade(series).size()) / 4); }
// The R4/R5 pairs measured for each choice of R1 to R3.
constexpr int ratio_pairs = 4;
// R5 is taken from two decades about the 10 kohm of the design.
constexpr double lowest_r5 = 1E3;
constexpr double highest_r5 = 1E5;
// Fs counts at least this many times its relative error, so that in a
// low-Q section Fs is held as tightly, for its part, as Q and As.
constexpr double lowest_fs_weight = 8;
// Below this R4 is impractical; such pairs are used only when no other fits.
constexpr double lowest_r4 = 100;

double fs_weight(const SectionFigures& aim) { return std::max(aim.q, lowest_fs_weight); }

double gain_k(const SectionParts& parts) { return 1 + parts.r[4] / parts.r[5]; }

void set_k(SectionParts& parts, double k) {
  parts.r[5] = 10000;
  parts.r[4] = (k - 1) * parts.r[5];
}

// The K that gives the section the aimed Q with its other parts as they
// are. 1/Q falls nearly in proportion to K, even where Q itself runs off
// towards the oscillator: a step along `slope`, d(1/Q)/dK of the designed
// parts, then secant steps. `k` when Q cannot be measured.
double k_restoring_q(SectionParts parts, const PartsModel& model, const SectionFigures& aim,
                     double k, double slope) {
  const auto q_error = [&](double trial) -> std::optional<double> {
    set_k(parts, trial);
    const std::optional<SectionFigures> got = measure_near(parts, model, aim);
    if (!got) return std::nullopt;
    return 1 / aim.q - 1 / got->q;
  };
  double k0 = k;
  std::optional<double> e0 = q_error(k0);
  if (!e0) return k;
  double k1 = k0 + *e0 / slope;
  for (int i = 0; i < 4 && std::abs(*e0) > 1E-7 / aim.q; ++i) {
    if (!(k1 > 1) || !std::isfinite(k1)) break;
    const std::optional<double> e1 = q_error(k1);
    if (!e1 || *e1 == *e0) break;
    const double next = k1 - *e1 * (k1 - k0) / (*e1 - *e0);
    k0 = k1;
    e0 = e1;
    k1 = next;
  }
  return k0;
}

// d(1/Q)/dK of the designed parts.
double inverse_q_slope(SectionParts parts, const PartsModel& model, const SectionFigures& aim) {
  const double k = gain_k(parts);
  const double step = 1E-6 * k;
  set_k(parts, k - step);
  const std::optional<SectionFigures> below = measure_near(parts, model, aim);
  set_k(parts, k + step);
  const std::optional<SectionFigures> above = measure_near(parts, model, aim);
  if (!below || !above) return -aim.q;
  return (1 / above->q - 1 / below->q) / (2 * step);
}

struct Pair {
  double r4, r5, miss;
};

// The pairs of standard values R4, R5 whose 1 + R4/R5 lies nearest `k`,
// nearest first.
std::vector<Pair> ratio_pairs_for(double k, const std::vector<double>& r5_values, Series series) {
  std::vector<Pair> pairs;
  for (const double r5 : r5_values) {
    const double r4 = nearest_standard_value((k - 1) * r5, series);
    pairs.push_back({r4, r5, std::abs(std::log((1 + r4 / r5) / k))});
  }
  // Impractically small R4 only when nothing else is left.
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    if ((a.r4 < lowest_r4) != (b.r4 < lowest_r4)) return a.r4 >= lowest_r4;
    return a.miss < b.miss;
  });
  return pairs;
}

std::vector<double> r5_candidates(Series series) {
  std::vector<double> values;
  for (double scale = lowest_r5; scale < highest_r5; scale *= 10) {
    for (const double v : series_decade(series)) values.push_back(v * scale);
  }
  return values;
}

struct Best {
  SectionParts parts;
  double error = INFINITY;
};

void consider(Best& best, const SectionParts& parts, const PartsModel& model,
              const SectionFigures& aim) {
  const std::optional<SectionFigures> got = measure_near(parts, model, aim);
  if (!got) return;
  const double error = figure_error(*got, aim);
  if (error < best.error) best = {parts, error};
}

double parallel(double a, double b) { return a * b / (a + b); }

struct Candidate {
  SectionParts parts;
  double miss;  // of Fs as foreseen, relative
};

// The choices of R1 to R3, the Fs each is foreseen to give nearest first.
// Fs goes as 1/sqrt((G1 + G2) G3), scaled here from the designed parts'
// own, so R2 and R3 move it in steps of half the series' step; pairs that
// climb in one and fall in the other come between those steps, where the
// series' uneven spacing falls. R1 mostly sets As.
std::vector<Candidate> candidates(const SectionParts& exact, const PartsModel& model,
                                  const SectionFigures& aim, Series series) {
  const std::optional<SectionFigures> designed = measure_near(exact, model, aim);
  const double fs = designed ? designed->fs : aim.fs;
  const double product = parallel(exact.r[1], exact.r[2]) * exact.r[3];
  std::vector<Candidate> found;
  for (const double a : standard_values_around(exact.r[1], series, r1_neighbours)) {
    for (const double b : standard_values_around(exact.r[2], series, r2_r3_neighbours(series))) {
      for (const double c : standard_values_around(exact.r[3], series, r2_r3_neighbours(series))) {
        SectionParts trial = exact;
        trial.r[1] = a;
        trial.r[2] = b;
        trial.r[3] = c;
        const double predicted = fs * std::sqrt(product / (parallel(a, b) * c));
        found.push_back({trial, std::abs(predicted / aim.fs - 1)});
      }
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Candidate& x, const Candidate& y) { return x.miss < y.miss; });
  return found;
}

}  // namespace

double figure_error(const SectionFigures& got, const SectionFigures& aim) {
  const double fs = fs_weight(aim) * (got.fs / aim.fs - 1);
  const double q = got.q / aim.q - 1;
  const double as = got.gain / aim.gain - 1;
  return fs * fs + q * q + as * as;
}

std::optional<SectionParts> joint_standard_values(const SectionParts& exact,
                                                  const PartsModel& model,
                                                  const SectionFigures& aim, Series series) {
  for (int i = 1; i <= 3; ++i) {
    if (!(exact.r[i] > 0)) return std::nullopt;
  }
  if (exact.r[4] < 0 || exact.r[5] < 0) return std::nullopt;
  const bool has_k = exact.r[4] > 0 && exact.r[5] > 0;
  const double designed_k = has_k ? gain_k(exact) : 1;
  const double slope = has_k ? inverse_q_slope(exact, model, aim) : 0;
  const std::vector<double> r5_values = r5_candidates(series);
  Best best;
  for (const Candidate& candidate : candidates(exact, model, aim, series)) {
    // The foreseen Fs alone already scores worse than the best found.
    const double weighted = fs_weight(aim) * candidate.miss;
    if (weighted * weighted > 64 * best.error) break;
    SectionParts trial = candidate.parts;
    if (!has_k) {
      consider(best, trial, model, aim);
      continue;
    }
    const double k = k_restoring_q(trial, model, aim, designed_k, slope);
    std::vector<double> tried;
    for (const Pair& pair : ratio_pairs_for(k, r5_values, series)) {
      if (tried.size() == std::size_t(ratio_pairs)) break;
      const double ratio = pair.r4 / pair.r5;
      const auto same = [&](double t) { return std::abs(t / ratio - 1) < 1E-9; };
      if (std::any_of(tried.begin(), tried.end(), same)) continue;
      tried.push_back(ratio);
      trial.r[4] = pair.r4;
      trial.r[5] = pair.r5;
      consider(best, trial, model, aim);
    }
  }
  if (!std::isfinite(best.error)) return std::nullopt;
  return best.parts;
}
