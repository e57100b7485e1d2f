#include "designer/passband_choice.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

constexpr int band_points = 100;
// Up to this many combinations of the sections' sets, every one is tried;
// beyond, changes of one or two sections' sets, at most this many.
constexpr std::size_t most_combinations = 4096;
constexpr int most_steps = 1000;

std::vector<double> band_frequencies(double low, double high) {
  std::vector<double> f;
  for (int i = 0; i <= band_points; ++i)
    f.push_back(low * std::pow(high / low, double(i) / band_points));
  return f;
}

// The second-order band-pass with the aimed figures, in dB.
double aimed_db(const SectionFigures& aim, double f) {
  const double detuning = aim.q * (f / aim.fs - aim.fs / f);
  return 20 * std::log10(aim.gain) - 10 * std::log10(1 + detuning * detuning);
}

// Each set's gap to its section's aim at every frequency, in dB; a set
// without a finite response there counts a gap too large to be picked.
std::vector<std::vector<double>> gaps_of(const SectionChoices& section, const PartsModel& model,
                                         const std::vector<double>& frequencies) {
  std::vector<std::vector<double>> gaps;
  for (const SectionParts& parts : section.sets) {
    std::vector<double> gap;
    for (const double f : frequencies) {
      const double db = 20 * std::log10(std::abs(section_response(parts, model, f)));
      gap.push_back(std::isfinite(db) ? db - aimed_db(section.aim, f) : 1E9);
    }
    gaps.push_back(gap);
  }
  return gaps;
}

double largest(const std::vector<double>& total) {
  double worst = 0;
  for (const double db : total) worst = std::max(worst, std::abs(db));
  return worst;
}

std::size_t combinations(const std::vector<std::vector<std::vector<double>>>& gaps) {
  std::size_t count = 1;
  for (const auto& sets : gaps) {
    count *= std::max<std::size_t>(sets.size(), 1);
    if (count > most_combinations) break;
  }
  return count;
}

// The best of every combination of the sections' sets.
std::vector<std::size_t> every_combination(
    const std::vector<std::vector<std::vector<double>>>& gaps, std::size_t points) {
  std::vector<std::size_t> each(gaps.size(), 0);
  std::vector<std::size_t> best = each;
  double best_gap = INFINITY;
  while (true) {
    std::vector<double> total(points, 0.0);
    for (std::size_t k = 0; k < gaps.size(); ++k) {
      if (gaps[k].empty()) continue;
      for (std::size_t i = 0; i < points; ++i) total[i] += gaps[k][each[k]][i];
    }
    const double gap = largest(total);
    if (gap < best_gap - 1E-9) {
      best_gap = gap;
      best = each;
    }
    std::size_t k = 0;
    while (k < each.size() && ++each[k] >= gaps[k].size()) each[k++] = 0;
    if (k == each.size()) return best;
  }
}

}  // namespace

double passband_gap_db(std::span<const SectionChoices> sections, std::span<const std::size_t> pick,
                       const PartsModel& model, double band_low, double band_high) {
  const std::vector<double> frequencies = band_frequencies(band_low, band_high);
  std::vector<double> total(frequencies.size(), 0.0);
  for (std::size_t k = 0; k < sections.size(); ++k) {
    if (sections[k].sets.empty()) continue;
    const std::vector<std::vector<double>> gaps = gaps_of(sections[k], model, frequencies);
    for (std::size_t i = 0; i < total.size(); ++i) total[i] += gaps[pick[k]][i];
  }
  return largest(total);
}

namespace {

using Gaps = std::vector<std::vector<std::vector<double>>>;

struct Pick {
  std::vector<std::size_t> sets;
  double gap;
};

// Whether `base` + `extra` stays below `bound` in size at every point; it
// stops at the first that does not, which most trials reach early.
bool below(const std::vector<double>& base, const std::vector<double>& extra, double bound) {
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (std::abs(base[i] + extra[i]) >= bound) return false;
  }
  return true;
}

// From `start`, one section's set changed, else two sections' at once,
// while that narrows the largest gap.
Pick descend(const Gaps& gaps, std::vector<std::size_t> pick, std::size_t points) {
  std::vector<double> total(points, 0.0);
  for (std::size_t k = 0; k < gaps.size(); ++k) {
    if (gaps[k].empty()) continue;
    for (std::size_t i = 0; i < points; ++i) total[i] += gaps[k][pick[k]][i];
  }
  double gap = largest(total);
  // The cascade without section k's set (and without l's).
  const auto without = [&](std::size_t k) {
    std::vector<double> rest = total;
    for (std::size_t i = 0; i < points; ++i) rest[i] -= gaps[k][pick[k]][i];
    return rest;
  };
  const auto take = [&](const std::vector<double>& rest, const std::vector<double>& extra) {
    for (std::size_t i = 0; i < points; ++i) total[i] = rest[i] + extra[i];
    gap = largest(total);
  };
  const auto single = [&] {
    for (std::size_t k = 0; k < gaps.size(); ++k) {
      if (gaps[k].empty()) continue;
      const std::vector<double> rest = without(k);
      for (std::size_t j = 0; j < gaps[k].size(); ++j) {
        if (!below(rest, gaps[k][j], gap - 1E-9)) continue;
        pick[k] = j;
        take(rest, gaps[k][j]);
        return true;
      }
    }
    return false;
  };
  const auto pair = [&] {
    for (std::size_t k = 0; k < gaps.size(); ++k) {
      if (gaps[k].empty()) continue;
      const std::vector<double> rest_k = without(k);
      for (std::size_t l = k + 1; l < gaps.size(); ++l) {
        if (gaps[l].empty()) continue;
        std::vector<double> rest = rest_k;
        for (std::size_t i = 0; i < points; ++i) rest[i] -= gaps[l][pick[l]][i];
        for (std::size_t j = 0; j < gaps[k].size(); ++j) {
          std::vector<double> with_j = rest;
          for (std::size_t i = 0; i < points; ++i) with_j[i] += gaps[k][j][i];
          for (std::size_t m = 0; m < gaps[l].size(); ++m) {
            if (!below(with_j, gaps[l][m], gap - 1E-9)) continue;
            pick[k] = j;
            pick[l] = m;
            take(with_j, gaps[l][m]);
            return true;
          }
        }
      }
    }
    return false;
  };
  for (int step = 0; step < most_steps && (single() || pair()); ++step) {
  }
  return {pick, gap};
}

// Section by section, the set that keeps the cascade so far nearest.
std::vector<std::size_t> greedy(const Gaps& gaps, std::size_t points) {
  std::vector<std::size_t> pick(gaps.size(), 0);
  std::vector<double> total(points, 0.0);
  for (std::size_t k = 0; k < gaps.size(); ++k) {
    double best = INFINITY;
    for (std::size_t j = 0; j < gaps[k].size(); ++j) {
      std::vector<double> trial = total;
      for (std::size_t i = 0; i < points; ++i) trial[i] += gaps[k][j][i];
      const double gap = largest(trial);
      if (gap < best) {
        best = gap;
        pick[k] = j;
      }
    }
    if (gaps[k].empty()) continue;
    for (std::size_t i = 0; i < points; ++i) total[i] += gaps[k][pick[k]][i];
  }
  return pick;
}

}  // namespace

std::vector<std::size_t> passband_choice(std::span<const SectionChoices> sections,
                                         const PartsModel& model, double band_low,
                                         double band_high) {
  const std::vector<double> frequencies = band_frequencies(band_low, band_high);
  Gaps gaps;
  for (const SectionChoices& section : sections) {
    gaps.push_back(gaps_of(section, model, frequencies));
  }
  const std::size_t points = frequencies.size();
  if (combinations(gaps) <= most_combinations) return every_combination(gaps, points);
  // From every section's first set, and from the sets taken one section
  // at a time: the better.
  const Pick firsts = descend(gaps, std::vector<std::size_t>(sections.size(), 0), points);
  const Pick stepwise = descend(gaps, greedy(gaps, points), points);
  return stepwise.gap < firsts.gap - 1E-9 ? stepwise.sets : firsts.sets;
}
