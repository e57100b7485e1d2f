#include "designer/joint_values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "designer/local_figures.h"
#include "designer/pole_figures.h"

namespace {

// R2 is searched over a decade either side of the designed one; for each
// R2 the R1 over the neighbours either side of the one that keeps As, which
// it mostly sets; R1 to R3 within the practical range.
constexpr int r1_neighbours = 3;
// Away from the designed parts, R1 over fewer neighbours.
constexpr int far_r1_neighbours = 1;

int r2_neighbours(Series series) { return int(series_decade(series).size()); }

// The R4/R5 ratios tried on either side of the one that restores Q.
constexpr int ratio_neighbours = 3;
// R5 is taken from two decades about the 10 kohm of the design (higher where
// K is so near 1 that R4 would be below 100 ohm); resistors
// below 100 ohm are impractical, above 10 Mohm too.
constexpr int lowest_r5_decade = 3;
constexpr double lowest_resistor = 100;
constexpr double highest_resistor = 10E6;

// Practical, or no less so than the designed value.
bool practical(double r, double designed) {
  const auto fits = [](double v) { return v >= lowest_resistor && v <= highest_resistor; };
  return fits(r) || !fits(designed);
}

// Fs counts at least this many times its relative error, so that in a
// low-Q section Fs is held as tightly, for its part, as Q and As.
constexpr double lowest_fs_weight = 8;
// Sets within this share of the limits come before those only within them.
constexpr double comfort = 0.9;
// Sets foreseen best, measured in each round, and the rounds; each round
// foresees from the best set measured so far.
constexpr std::array<std::size_t, 3> measured_per_round = {12, 8, 8};

double fs_weight(const SectionFigures& aim) { return std::max(aim.q, lowest_fs_weight); }

bool has_pair(const SectionParts& parts) { return parts.r[4] > 0 && parts.r[5] > 0; }

// The figures on a scale where those measured depart from those of the
// poles by nearly a constant from one set to the next: ln Fs, 1/Q, ln As.
struct Scaled {
  double log_fs = 0;
  double inverse_q = 0;
  double log_as = 0;
};

Scaled scaled(const SectionFigures& f) { return {std::log(f.fs), 1 / f.q, std::log(f.gain)}; }

SectionFigures unscaled(const Scaled& s) {
  return {std::exp(s.log_fs), 1 / s.inverse_q, std::exp(s.log_as)};
}

Scaled plus(const Scaled& x, const Scaled& y) {
  return {x.log_fs + y.log_fs, x.inverse_q + y.inverse_q, x.log_as + y.log_as};
}

Scaled minus(const Scaled& x, const Scaled& y) {
  return {x.log_fs - y.log_fs, x.inverse_q - y.inverse_q, x.log_as - y.log_as};
}

// One ratio R4/R5 of two values of a decade: a/b = 10^(mantissa - shift),
// the mantissa in [0, 1).
struct Ratio {
  double mantissa;
  double a;
  double b;
  int shift;
  std::int64_t numerator;  // a/b = numerator / denominator / 10^shift, exactly
  std::int64_t denominator;
  double least_a = 0;  // the pair of this ratio with the smallest values
  double least_b = 0;
};

// x before y: compared exactly, on the values in hundredths, so that the
// order (and which of two pairs of one ratio is kept) does not hang on how
// a logarithm rounds.
bool ratio_below(const Ratio& x, const Ratio& y) {
  return x.numerator * y.denominator < y.numerator * x.denominator;
}

bool same_ratio(const Ratio& x, const Ratio& y) {
  return x.numerator * y.denominator == y.numerator * x.denominator;
}

// Every ratio of two values of a decade once, in order; of pairs with the
// same ratio, the one with the largest values (and the one with the
// smallest).
std::vector<Ratio> ratio_table(Series series) {
  const std::vector<double> decade = series_decade(series);
  std::vector<Ratio> table;
  for (const double a : decade) {
    for (const double b : decade) {
      const int shift = a < b ? 1 : 0;
      const std::int64_t hundredths_a = std::llround(100 * a);
      const std::int64_t hundredths_b = std::llround(100 * b);
      table.push_back(
          {std::log10(a / b) + shift, a, b, shift, hundredths_a * (shift ? 10 : 1), hundredths_b});
    }
  }
  std::sort(table.begin(), table.end(), [](const Ratio& x, const Ratio& y) {
    if (!same_ratio(x, y)) return ratio_below(x, y);
    return x.b > y.b;
  });
  std::vector<Ratio> once;
  for (const Ratio& r : table) {
    if (once.empty() || !same_ratio(once.back(), r)) once.push_back(r);
    once.back().least_a = r.a;
    once.back().least_b = r.b;
  }
  return once;
}

// Each table made when first needed.
template <Series series>
const std::vector<Ratio>& ratios_of() {
  static const std::vector<Ratio> table = ratio_table(series);
  return table;
}

const std::vector<Ratio>& ratios(Series series) {
  switch (series) {
    case Series::e6: return ratios_of<Series::e6>();
    case Series::e12: return ratios_of<Series::e12>();
    case Series::e24: return ratios_of<Series::e24>();
    case Series::e48: return ratios_of<Series::e48>();
    case Series::e96: return ratios_of<Series::e96>();
    case Series::e192: break;
  }
  return ratios_of<Series::e192>();
}

struct Pair {
  double r4;
  double r5;
};

// The R4/R5 pairs of standard values whose ratios lie nearest `ratio` on
// either side, each with R5 in its upper decade unless R4 would then be
// too large.
std::vector<Pair> pairs_near(double ratio, Series series) {
  const std::vector<Ratio>& table = ratios(series);
  const int size = int(table.size());
  const double log_ratio = std::log10(ratio);
  const int decade = int(std::floor(log_ratio));
  const auto above =
      std::lower_bound(table.begin(), table.end(), log_ratio - decade,
                       [](const Ratio& r, double mantissa) { return r.mantissa < mantissa; });
  const int first = int(above - table.begin());
  std::vector<Pair> pairs;
  for (int j = first - ratio_neighbours; j < first + ratio_neighbours; ++j) {
    const int wrapped = ((j % size) + size) % size;
    const Ratio& r = table[std::size_t(wrapped)];
    const int exponent = decade + (j - wrapped) / size + r.shift;
    int r5_decade = lowest_r5_decade + 1;
    if (r.a * std::pow(10.0, r5_decade + exponent) > highest_resistor) --r5_decade;
    // A gain a hair above 1 takes a large R5 rather than an R4 of a few ohms.
    while (r.a * std::pow(10.0, r5_decade + exponent) < lowest_resistor &&
           r.b * std::pow(10.0, r5_decade + 1) <= highest_resistor) {
      ++r5_decade;
    }
    Pair pair{r.a * std::pow(10.0, r5_decade + exponent), r.b * std::pow(10.0, r5_decade)};
    // Still below 100 ohm: the same ratio of the smallest values, whose R5
    // may come nearer 10 Mohm (100 ohm / 10 Mohm for K - 1 = 1E-5).
    if (pair.r4 < lowest_resistor) {
      const int least_decade = int(std::floor(std::log10(highest_resistor / r.least_b) + 1E-9));
      const Pair least{r.least_a * std::pow(10.0, least_decade + exponent),
                       r.least_b * std::pow(10.0, least_decade)};
      if (least.r4 > pair.r4) pair = least;
    }
    const auto same = [&](const Pair& p) {
      return std::abs(p.r4 / p.r5 / (pair.r4 / pair.r5) - 1) < 1E-9;
    };
    if (std::none_of(pairs.begin(), pairs.end(), same)) pairs.push_back(pair);
  }
  return pairs;
}

struct Trial {
  SectionParts parts;
  Scaled foreseen;  // from the poles
};

std::optional<Scaled> poles_of(const SectionParts& parts, const PartsModel& model) {
  const std::optional<SectionFigures> figures = pole_figures(parts, model);
  if (!figures) return std::nullopt;
  return scaled(*figures);
}

// The ratio R4/R5 that gives `parts` the pole figures' 1/Q `aimed`: 1/Q
// falls nearly in proportion to K - 1 (exactly so for an ideal op-amp,
// where d(1/Q)/dK = -G12 C2 / sqrt(G3 G12 C1 C2)); secant steps from there.
std::optional<double> ratio_restoring_q(SectionParts parts, const PartsModel& model, double aimed) {
  const double g12 = 1 / parts.r[1] + 1 / parts.r[2];
  const double g3 = 1 / parts.r[3];
  const double root = std::sqrt(g3 * g12 * parts.c1 * parts.c2);
  const double per_ratio = g12 * parts.c2 / root;
  const auto miss = [&](double ratio) -> std::optional<double> {
    parts.r[5] = 10000;
    parts.r[4] = ratio * parts.r[5];
    const std::optional<Scaled> got = poles_of(parts, model);
    if (!got) return std::nullopt;
    return got->inverse_q - aimed;
  };
  double t0 = std::max((g3 * (parts.c1 + parts.c2) / root - aimed) / per_ratio, 1E-4);
  std::optional<double> e0 = miss(t0);
  if (!e0) return std::nullopt;
  double t1 = t0 + *e0 / per_ratio;
  for (int i = 0; i < 3; ++i) {
    if (!(t1 > 0)) return std::nullopt;
    const std::optional<double> e1 = miss(t1);
    if (!e1) return std::nullopt;
    if (*e1 == *e0) break;
    const double next = t1 - *e1 * (t1 - t0) / (*e1 - *e0);
    t0 = t1;
    e0 = e1;
    t1 = next;
  }
  if (!(t1 > 0) || !std::isfinite(t1)) return std::nullopt;
  return t1;
}

// The least ratio R4/R5 of practical resistors: where Q is above the aim
// even without positive feedback, a section may still come within the
// limits with it, as nearly a pure multiple-feedback one.
constexpr double least_ratio = lowest_resistor / highest_resistor;

// The ideal section's figures (an ideal op-amp, lossless capacitors) in
// closed form: H = -s K G1 C2 / (s^2 C1 C2 + s (G3 (C1 + C2) - (K - 1) G12 C2)
// + G3 G12), G12 = G1 + G2. Nothing for a section that is not damped.
std::optional<Scaled> ideal_figures(const SectionParts& p) {
  const double g1 = 1 / p.r[1];
  const double g12 = g1 + 1 / p.r[2];
  const double g3 = 1 / p.r[3];
  const double k = has_pair(p) ? 1 + p.r[4] / p.r[5] : 1;
  const double damping = g3 * (p.c1 + p.c2) - (k - 1) * g12 * p.c2;
  if (!(damping > 0)) return std::nullopt;
  const double root = std::sqrt(g3 * g12 * p.c1 * p.c2);
  return Scaled{std::log(root / (p.c1 * p.c2) / (2 * std::numbers::pi)), damping / root,
                std::log(k * g1 * p.c2 / damping)};
}

double ideal_log_fs(const SectionParts& p) {
  const double g12 = 1 / p.r[1] + 1 / p.r[2];
  return 0.5 * std::log(g12 / (p.r[3] * p.c1 * p.c2)) - std::log(2 * std::numbers::pi);
}

// The R1 with which the ideal section reaches `ideal` (its aimed figures)
// when R2 is `r2` and R3 and K give the aimed Fs and Q: G1 = As damping /
// (K C2), a few rounds since G1 is part of G12. `fallback` where there is
// no such R1.
double r1_for(double r2, const SectionParts& exact, const Scaled& ideal, bool designed_pair,
              double fallback) {
  const double c1 = exact.c1;
  const double c2 = exact.c2;
  const double w = 2 * std::numbers::pi * std::exp(ideal.log_fs);
  const double root = w * c1 * c2;
  double g1 = 1 / fallback;
  for (int i = 0; i < 4; ++i) {
    const double g12 = g1 + 1 / r2;
    const double g3 = w * w * c1 * c2 / g12;
    const double ratio = (g3 * (c1 + c2) - ideal.inverse_q * root) / (g12 * c2);
    const double k = designed_pair ? 1 + std::max(ratio, 0.0) : 1;
    g1 = std::exp(ideal.log_as) * ideal.inverse_q * root / (k * c2);
  }
  if (!(g1 > 0) || !std::isfinite(g1)) return fallback;
  return 1 / g1;
}

// `r1` corrected, from the poles, so that with R3 giving the aimed Fs and
// the K restoring Q the section has the aimed As: As goes nearly with G1.
double r1_keeping_as(double r1, double r2, const SectionParts& exact, const PartsModel& model,
                     const Scaled& target, double w, bool designed_pair) {
  SectionParts parts = exact;
  for (int i = 0; i < 2; ++i) {
    const double g12 = 1 / r1 + 1 / r2;
    parts.r = {0, r1, r2, g12 / (w * w * exact.c1 * exact.c2), 0, 0};
    if (designed_pair) {
      const std::optional<double> ratio = ratio_restoring_q(parts, model, target.inverse_q);
      if (!ratio) return r1;
      parts.r[5] = 10000;
      parts.r[4] = *ratio * parts.r[5];
    }
    const std::optional<Scaled> got = poles_of(parts, model);
    if (!got) return r1;
    const double corrected = r1 * std::exp(got->log_as - target.log_as);
    if (!std::isfinite(corrected) || !(corrected > 0)) return r1;
    r1 = corrected;
  }
  return r1;
}

// The choices of R1 to R3 whose ideal Fs, moved as the poles' Fs of the
// designed parts is from theirs, lies within `window` of the poles' aim:
// for each R2 the R1 about the one that keeps As and about the designed
// one, and the two R3 about the one that gives the aimed Fs. Where none is that near, those whose
// Fs is within half as much again as the nearest.
std::vector<SectionParts> choices(const SectionParts& exact, const PartsModel& model,
                                  const Scaled& target, const Scaled& shift, bool ideal_known,
                                  bool designed_pair, Series series, double window) {
  const Scaled ideal = minus(target, shift);
  const double w = 2 * std::numbers::pi * std::exp(ideal.log_fs);
  struct Choice {
    SectionParts parts;
    double miss;
  };
  std::vector<Choice> all;
  for (const double r2 : standard_values_around(exact.r[2], series, r2_neighbours(series))) {
    if (!practical(r2, exact.r[2])) continue;
    double r1_aimed =
        ideal_known ? r1_for(r2, exact, ideal, designed_pair, exact.r[1]) : exact.r[1];
    r1_aimed = r1_keeping_as(r1_aimed, r2, exact, model, target, w, designed_pair);
    // About the designed R1 too, where a section without R4/R5 needs it.
    std::vector<double> r1_values = standard_values_around(r1_aimed, series, r1_neighbours);
    for (const double r1 : standard_values_around(exact.r[1], series, r1_neighbours)) {
      const auto same = [&](double v) { return std::abs(v / r1 - 1) < 1E-9; };
      if (std::none_of(r1_values.begin(), r1_values.end(), same)) r1_values.push_back(r1);
    }
    for (const double r1 : r1_values) {
      if (!practical(r1, exact.r[1])) continue;
      const double g12 = 1 / r1 + 1 / r2;
      // Fs goes with sqrt(G12 G3).
      for (const double r3 :
           standard_values_around(g12 / (w * w * exact.c1 * exact.c2), series, 1)) {
        if (!practical(r3, exact.r[3])) continue;
        SectionParts parts = exact;
        parts.r = {0, r1, r2, r3, 0, 0};
        all.push_back({parts, std::abs(ideal_log_fs(parts) - ideal.log_fs)});
      }
    }
  }
  double nearest = INFINITY;
  for (const Choice& c : all) nearest = std::min(nearest, c.miss);
  const double kept = std::max(window, 1.5 * nearest);
  std::vector<SectionParts> near;
  for (const Choice& c : all) {
    if (c.miss <= kept) near.push_back(c.parts);
  }
  return near;
}

// The R1, R3 and K (R5 10 kohm) with which a section with `r2` has its
// poles' figures on `target`: from the ideal section's closed form, then
// corrected on the poles, since away from the designed parts the op-amp
// moves the figures quite differently from there (where R3/R2 is large, by
// tenths of a per cent in Fs and by a third of Q). Fs goes with
// sqrt(G12 G3), As with G1. Nothing once K is above `largest_ratio` + 1 or
// R1 or R3 outside the practical range (no nearer than a tenth to it).
std::optional<SectionParts> poles_on_target(double r2, const SectionParts& exact,
                                            const PartsModel& model, const Scaled& target,
                                            double largest_ratio) {
  const auto beyond = [&](double r, double designed) {
    return !practical(r / 1.1, designed) && !practical(r * 1.1, designed);
  };
  const double w = 2 * std::numbers::pi * std::exp(target.log_fs);
  SectionParts parts = exact;
  const double r1 = r1_for(r2, exact, target, true, exact.r[1]);
  parts.r = {0, r1, r2, (1 / r1 + 1 / r2) / (w * w * exact.c1 * exact.c2), 0, 10000};
  for (int i = 0; i < 3; ++i) {
    if (beyond(parts.r[1], exact.r[1]) || beyond(parts.r[3], exact.r[3])) return std::nullopt;
    const double ratio = ratio_restoring_q(parts, model, target.inverse_q).value_or(least_ratio);
    if (ratio > largest_ratio) return std::nullopt;
    parts.r[4] = ratio * parts.r[5];
    const std::optional<Scaled> got = poles_of(parts, model);
    if (!got) return std::nullopt;
    parts.r[3] *= std::exp(2 * (got->log_fs - target.log_fs));
    parts.r[1] *= std::exp(got->log_as - target.log_as);
    if (!std::isfinite(parts.r[1]) || !std::isfinite(parts.r[3])) return std::nullopt;
  }
  return parts;
}

// Sets far from the designed parts, for sections whose Fs the products of
// the series about the designed R2 and R3 miss: every standard R2 over the
// practical range, with the R1 and the R3 either side of those that put the
// poles on `target` with it, where their Fs (scaled from there, so foreseen
// closely) lies within `window`; K up to `largest_ratio` + 1.
std::vector<SectionParts> far_choices(const SectionParts& exact, const PartsModel& model,
                                      const Scaled& target, double largest_ratio, Series series,
                                      double window) {
  std::vector<SectionParts> found;
  for (const double r2 : standard_values_between(lowest_resistor, highest_resistor, series)) {
    const std::optional<SectionParts> solved =
        poles_on_target(r2, exact, model, target, largest_ratio);
    if (!solved) continue;
    const double g12 = 1 / solved->r[1] + 1 / r2;
    for (const double r1 : standard_values_around(solved->r[1], series, far_r1_neighbours)) {
      if (!practical(r1, exact.r[1])) continue;
      for (const double r3 : standard_values_around(solved->r[3], series, 1)) {
        if (!practical(r3, exact.r[3])) continue;
        const double fs_miss = 0.5 * std::log((1 / r1 + 1 / r2) / g12 * solved->r[3] / r3);
        if (std::abs(fs_miss) > window) continue;
        SectionParts parts = exact;
        parts.r = {0, r1, r2, r3, 0, 0};
        found.push_back(parts);
      }
    }
  }
  return found;
}

// Every set searched, with its figures foreseen from the poles. `target`
// is where the pole figures must land for the measured ones to hit the aim.
std::vector<Trial> trials(const SectionParts& exact, const PartsModel& model, const Scaled& target,
                          bool designed_pair, Series series, double window) {
  std::vector<Trial> found;
  const auto add = [&](const SectionParts& parts) {
    const std::optional<Scaled> foreseen = poles_of(parts, model);
    if (foreseen) found.push_back({parts, *foreseen});
  };
  // How far the poles lie from the ideal section's figures, at the
  // designed parts.
  const std::optional<Scaled> ideal = ideal_figures(exact);
  const std::optional<Scaled> poles = poles_of(exact, model);
  Scaled shift{};
  if (poles) shift.log_fs = poles->log_fs - ideal_log_fs(exact);
  if (ideal && poles) shift = minus(*poles, *ideal);
  // K up to 2, or the designed K where that is more: the more positive
  // feedback, the more Q hangs on every part.
  const double largest_ratio = std::max(1.0, designed_pair ? exact.r[4] / exact.r[5] : 0.0);
  // Each choice with the pairs about the ratio restoring Q; far from the
  // designed parts, also about the least ratio where none restores it.
  const auto with_pairs = [&](SectionParts parts, bool far) {
    if (!designed_pair) add(parts);
    std::optional<double> ratio = ratio_restoring_q(parts, model, target.inverse_q);
    if (far && !ratio) ratio = least_ratio;
    if (!ratio || *ratio > largest_ratio) return;
    for (const Pair& pair : pairs_near(*ratio, series)) {
      parts.r[4] = pair.r4;
      parts.r[5] = pair.r5;
      add(parts);
    }
  };
  std::vector<std::array<double, 6>> near;
  for (const SectionParts& parts :
       choices(exact, model, target, shift, ideal && poles, designed_pair, series, window)) {
    with_pairs(parts, false);
    near.push_back(parts.r);
  }
  // Far sets only where their Fs is foreseen within half the window, which
  // keeps the search nearly as quick as without them; a section without
  // R4/R5 gets none, since its Q holds it to R2 about the designed one.
  // Those that are near ones already are not tried again.
  if (!designed_pair) return found;
  std::sort(near.begin(), near.end());
  for (const SectionParts& parts :
       far_choices(exact, model, target, largest_ratio, series, window / 2)) {
    if (!std::binary_search(near.begin(), near.end(), parts.r)) with_pairs(parts, true);
  }
  return found;
}

// Lower is better: within the limits first, then without an impractical
// R4 or a pair the design did not have; of two sets alike in that, one
// within nine tenths of the limits, with room for the measurement's own
// uncertainty, before one only within them.
int rank_of(const SectionParts& parts, bool within, bool comfortably, bool designed_pair) {
  const bool awkward = has_pair(parts) && (parts.r[4] < lowest_resistor || !designed_pair);
  return (within ? 0 : 4) + (awkward ? 2 : 0) + (within && !comfortably ? 1 : 0);
}

bool better(const MeasuredSet& x, const MeasuredSet& y) {
  if (x.rank != y.rank) return x.rank < y.rank;
  if (!x.within && x.excess != y.excess) return x.excess < y.excess;
  return x.error < y.error;
}

// How far outside the limits: each figure's error over its limit, beyond
// 1, summed; so that figures that can be held within their limits are.
double excess_of(const SectionFigures& got, const SectionFigures& aim, const SeriesLimits& limits) {
  const auto beyond = [](double error, double limit) {
    return std::max(0.0, std::abs(error) / limit - 1);
  };
  return beyond(got.fs / aim.fs - 1, limits.fs) + beyond(got.q / aim.q - 1, limits.q) +
         beyond(got.gain / aim.gain - 1, limits.as);
}

bool same_parts(const SectionParts& x, const SectionParts& y) { return x.r == y.r; }

MeasuredSet judged(const SectionParts& parts, const SectionFigures& figures,
                   const SectionFigures& aim, const SeriesLimits& limits, bool designed_pair) {
  const bool within = within_limits(figures, aim, limits);
  const SeriesLimits inside{comfort * limits.fs, comfort * limits.q, comfort * limits.as};
  const bool comfortably = within_limits(figures, aim, inside);
  return {parts,
          figures,
          within,
          rank_of(parts, within, comfortably, designed_pair),
          figure_error(figures, aim),
          excess_of(figures, aim, limits)};
}

// Sets spread over the limits, for the sections' sets to be picked together
// so that their errors offset: of the sets foreseen within the limits,
// the best in each of a grid of bins of the Fs and As errors, measured.
void add_spread(std::vector<MeasuredSet>& measured, const std::vector<Trial>& searched,
                const PartsModel& model, const SectionFigures& aim, const SeriesLimits& limits,
                const Scaled& departure, bool designed_pair) {
  constexpr int fs_bins = 6;
  constexpr int as_bins = 3;
  std::array<std::optional<std::pair<double, const Trial*>>, fs_bins * as_bins> best;
  for (const Trial& trial : searched) {
    const Scaled expected = plus(trial.foreseen, departure);
    if (!(expected.inverse_q > 0)) continue;
    const MeasuredSet guess = judged(trial.parts, unscaled(expected), aim, limits, designed_pair);
    if (guess.rank > 1) continue;
    const auto bin = [](double error, double limit, int bins) {
      return std::clamp(int((error / limit + 1) / 2 * bins), 0, bins - 1);
    };
    const int k = bin(guess.figures.fs / aim.fs - 1, limits.fs, fs_bins) * as_bins +
                  bin(guess.figures.gain / aim.gain - 1, limits.as, as_bins);
    auto& slot = best[std::size_t(k)];
    if (!slot || guess.error < slot->first) slot = std::make_pair(guess.error, &trial);
  }
  for (const auto& slot : best) {
    if (!slot) continue;
    const SectionParts& parts = slot->second->parts;
    const auto seen = [&](const MeasuredSet& m) { return same_parts(m.parts, parts); };
    if (std::any_of(measured.begin(), measured.end(), seen)) continue;
    const std::optional<SectionFigures> got = measure_near(parts, model, aim);
    if (got) measured.push_back(judged(parts, *got, aim, limits, designed_pair));
  }
}

}  // namespace

double figure_error(const SectionFigures& got, const SectionFigures& aim) {
  const double fs = fs_weight(aim) * (got.fs / aim.fs - 1);
  const double q = got.q / aim.q - 1;
  const double as = got.gain / aim.gain - 1;
  return fs * fs + q * q + as * as;
}

SeriesLimits series_limits(Series series) {
  switch (series) {
    case Series::e6: return {0.04, 0.2, 0.4};
    case Series::e12: return {0.02, 0.1, 0.2};
    case Series::e24: return {0.01, 0.05, 0.1};
    case Series::e48: return {0.005, 0.03, 0.05};
    case Series::e96: return {0.0025, 0.02, 0.02};
    case Series::e192: return {0.00125, 0.01, 0.01};
  }
  return {};
}

bool within_limits(const SectionFigures& got, const SectionFigures& aim,
                   const SeriesLimits& limits) {
  return std::abs(got.fs / aim.fs - 1) <= limits.fs && std::abs(got.q / aim.q - 1) <= limits.q &&
         std::abs(got.gain / aim.gain - 1) <= limits.as;
}

std::vector<MeasuredSet> joint_standard_sets(const SectionParts& exact, const PartsModel& model,
                                             const SectionFigures& aim, Series series,
                                             std::size_t count) {
  for (int i = 1; i <= 3; ++i) {
    if (!(exact.r[i] > 0)) return {};
  }
  if (exact.r[4] < 0 || exact.r[5] < 0) return {};
  if (!(aim.fs > 0 && aim.q > 0 && aim.gain > 0)) return {};
  const bool designed_pair = has_pair(exact);
  const SeriesLimits limits = series_limits(series);
  // How far the measured figures lie from the poles' ones: first at the
  // designed parts, then at the best set measured so far.
  const std::optional<Scaled> designed_poles = poles_of(exact, model);
  const std::optional<SectionFigures> designed = measure_near(exact, model, aim);
  Scaled departure{};
  if (designed_poles && designed) departure = minus(scaled(*designed), *designed_poles);
  std::vector<MeasuredSet> measured;
  const std::vector<Trial> searched =
      trials(exact, model, minus(scaled(aim), departure), designed_pair, series, 2 * limits.fs);
  for (const std::size_t round_size : measured_per_round) {
    std::vector<std::pair<MeasuredSet, const Trial*>> foreseen;
    for (const Trial& trial : searched) {
      const Scaled expected = plus(trial.foreseen, departure);
      if (!(expected.inverse_q > 0)) continue;
      foreseen.push_back(
          {judged(trial.parts, unscaled(expected), aim, limits, designed_pair), &trial});
    }
    // Only the best are wanted: those measured already and the round's.
    const std::size_t wanted = std::min(foreseen.size(), measured.size() + round_size);
    std::partial_sort(foreseen.begin(), foreseen.begin() + std::ptrdiff_t(wanted), foreseen.end(),
                      [](const auto& x, const auto& y) { return better(x.first, y.first); });
    foreseen.resize(wanted);
    std::size_t taken = 0;
    for (const auto& entry : foreseen) {
      if (taken == round_size) break;
      const SectionParts& parts = entry.second->parts;
      const auto seen = [&](const MeasuredSet& m) { return same_parts(m.parts, parts); };
      if (std::any_of(measured.begin(), measured.end(), seen)) continue;
      ++taken;
      const std::optional<SectionFigures> got = measure_near(parts, model, aim);
      if (got) measured.push_back(judged(parts, *got, aim, limits, designed_pair));
    }
    if (measured.empty()) break;
    const MeasuredSet& best = *std::min_element(measured.begin(), measured.end(), better);
    const std::optional<Scaled> best_poles = poles_of(best.parts, model);
    if (best_poles) departure = minus(scaled(best.figures), *best_poles);
  }
  if (count > 1 && !measured.empty()) {
    add_spread(measured, searched, model, aim, limits, departure, designed_pair);
  }
  std::sort(measured.begin(), measured.end(), better);
  if (measured.size() > count) measured.resize(count);
  return measured;
}

std::optional<SectionParts> joint_standard_values(const SectionParts& exact,
                                                  const PartsModel& model,
                                                  const SectionFigures& aim, Series series) {
  const std::vector<MeasuredSet> sets = joint_standard_sets(exact, model, aim, series, 1);
  if (sets.empty()) return std::nullopt;
  return sets.front().parts;
}
