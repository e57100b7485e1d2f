#include "designer/gain_split.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "designer/section_design.h"
#include "designer/section_response.h"

namespace {

struct SplitName {
  std::string_view name;
  GainSplit split;
};

constexpr std::array<SplitName, 3> split_names = {{
    {"first", GainSplit::first},
    {"equal", GainSplit::equal},
    {"auto", GainSplit::automatic},
}};

// The share of its largest gain a section is given at most, unless the total
// gain needs more: R2 is then at most nine times R1.
constexpr double usual_share = 0.9;

// Frequencies across the band, with every section centre inside it, where
// the gains of single-peaked sections and their products are highest.
constexpr int band_points = 1000;

std::vector<double> band_frequencies(const FilterDesign& design) {
  const double half = 0.5 * double(design.bandwidth);
  const double low = square_root(double(design.fc) * design.fc + half * half) - half;
  const double high = low + design.bandwidth;
  std::vector<double> f;
  const double step = natural_log(divide(high, low)) / band_points;
  for (int i = 0; i <= band_points; ++i) f.push_back(low * std::exp(i * step));
  for (int s = 1; s <= design.order; ++s) {
    const double fs = design.section_freq[section_entry(s)];
    if (fs > low && fs < high) f.push_back(fs);
  }
  return f;
}

Real c1_of(const std::vector<Real>& c1, int s) {
  return c1.size() == 1 ? c1.front() : c1.at(std::size_t(s - 1));
}

// Section s designed for the gain `a0` at Ff, whatever the design's own
// gains are.
SectionComponents section_at(const FilterDesign& design, int s, Real c1, Real a0) {
  FilterDesign each_stage = design;
  each_stage.gain_mode = 2;
  return design_section(each_stage, Integer(s), c1, a0);
}

// The gain is R1's share of R1 in parallel with R2; one that makes R2
// infinite, dividing by zero, is as good as any other, so another is tried.
SectionComponents section_at_some_gain(const FilterDesign& design, int s, Real c1) {
  try {
    return section_at(design, s, c1, 1);
  } catch (const ErrorStop&) {
    return section_at(design, s, c1, 0.5F);
  }
}

// ln of the highest gain in the band of sections 1 to k together (index
// k, 1 to N), each with unit gain at Ff: from the parts, since R1's share
// of R1 and R2 sets a section's gain and nothing else, and each section is
// driven by the stiff output of the one before.
std::vector<double> prefix_peaks(const FilterDesign& design, const std::vector<Real>& c1) {
  const PartsModel model = design_model(design);
  std::vector<SectionParts> parts;
  std::vector<double> scale;
  for (int s = 1; s <= design.order; ++s) {
    const SectionComponents section = section_at_some_gain(design, s, c1_of(c1, s));
    parts.push_back(section_parts(design, section));
    scale.push_back(divide(1, section.a0));
  }
  std::vector<double> peaks(std::size_t(design.order) + 1, -INFINITY);
  for (const double f : band_frequencies(design)) {
    double gain = 1;
    for (int k = 1; k <= design.order; ++k) {
      gain *= scale[std::size_t(k - 1)] *
              std::abs(section_response(parts[std::size_t(k - 1)], model, f));
      if (gain > 0 && std::isfinite(gain)) {
        peaks[std::size_t(k)] = std::max(peaks[std::size_t(k)], std::log(gain));
      }
    }
  }
  return peaks;
}

std::vector<double> largest_gains(const FilterDesign& design, const std::vector<Real>& c1) {
  std::vector<double> largest;
  for (int s = 1; s <= design.order; ++s) {
    largest.push_back(largest_stage_gain(design, s, c1_of(c1, s)));
  }
  return largest;
}

}  // namespace

std::optional<GainSplit> gain_split_named(std::string_view name) {
  for (const SplitName& row : split_names) {
    if (row.name == name) return row.split;
  }
  return std::nullopt;
}

std::string_view gain_split_name(GainSplit split) {
  for (const SplitName& row : split_names) {
    if (row.split == split) return row.name;
  }
  return "";
}

double largest_stage_gain(const FilterDesign& design, int s, Real c1) {
  const SectionComponents section = section_at_some_gain(design, s, c1);
  return section.a0 * (1 + divide(section.r[1], section.r[2]));
}

std::vector<double> output_peaks(const FilterDesign& design, const std::vector<Real>& c1,
                                 const std::vector<Real>& a0) {
  const std::vector<double> peaks = prefix_peaks(design, c1);
  std::vector<double> levels;
  double gain = 0;
  for (int k = 1; k <= design.order; ++k) {
    gain += natural_log(a0.at(std::size_t(k - 1)));
    levels.push_back(gain + peaks[std::size_t(k)]);
  }
  for (double& level : levels) level = exponential(level - levels.back());
  return levels;
}

std::vector<Real> equal_split(const FilterDesign& design) {
  const Real each = stored(power(design.total_gain, 1.0 / design.order));
  return std::vector<Real>(std::size_t(design.order), each);
}

double largest_total_gain(const FilterDesign& design, const std::vector<Real>& c1) {
  double product = 1;
  for (const double g : largest_gains(design, c1)) product *= g;
  return product;
}

// In logarithms: the level L(k) after section k, L(0) = 0 at the input and
// L(N) = ln G, section k's gain m(k) = L(k) - L(k-1) at most ln of its share
// of its largest gain. Each level must leave the sections after it able to
// reach G: L(k) >= ln G - (m(k+1) + ... + m(N)). Each op-amp output's peak
// L(k) + p(k) (p: the peak of the sections so far at unit gain) is kept at
// or below the filter's own, or as far below the lowest the first bound
// allows for the worst section as it must; within those bounds each level is
// the nearest to the equal split's k ln G / N.
AutomaticSplit automatic_split(const FilterDesign& design, const std::vector<Real>& c1) {
  const int n = design.order;
  const std::vector<double> largest = largest_gains(design, c1);
  const double total = natural_log(design.total_gain);
  double room = -total;
  for (const double g : largest) room += natural_log(std::max(g, 1E-30));
  if (!(room > 0)) {
    AutomaticSplit nearest{{}, false};
    for (const double g : largest) nearest.a0.push_back(stored(g * exponential(-room / n)));
    return nearest;
  }
  const double share = std::max(usual_share, std::exp(-room / (2 * n)));

  std::vector<double> most(std::size_t(n) + 1);  // m(k)
  for (int k = 1; k <= n; ++k)
    most[std::size_t(k)] = natural_log(share * largest[std::size_t(k - 1)]);
  std::vector<double> lowest(std::size_t(n) + 1);  // the first bound on L(k)
  lowest[std::size_t(n)] = total;
  for (int k = n - 1; k >= 0; --k) {
    lowest[std::size_t(k)] = lowest[std::size_t(k) + 1] - most[std::size_t(k) + 1];
  }
  const std::vector<double> peak = prefix_peaks(design, c1);
  double above = 0;  // how far the worst output must rise above the filter's
  for (int k = 1; k < n; ++k) {
    above = std::max(above,
                     lowest[std::size_t(k)] + peak[std::size_t(k)] - total - peak[std::size_t(n)]);
  }

  std::vector<Real> a0;
  double level = 0;
  double product = 1;
  for (int k = 1; k < n; ++k) {
    const double ceiling = std::min(level + most[std::size_t(k)],
                                    total + peak[std::size_t(n)] - peak[std::size_t(k)] + above);
    const double next = std::max(lowest[std::size_t(k)], std::min(total * k / n, ceiling));
    a0.push_back(stored(exponential(next - level)));
    product *= a0.back();
    level = next;
  }
  a0.push_back(stored(divide(design.total_gain, product)));
  return {a0, true};
}

void apply_split(FilterDesign& design, const std::vector<Real>& a0) {
  const int n = design.order;
  double product = 1;
  for (int s = 1; s <= n; ++s) {
    auto& gain = design.section_gain[section_entry(s)];
    gain[0] = s < n ? a0.at(std::size_t(s - 1)) : stored(divide(design.total_gain, product));
    gain[1] = stored(double(gain[0]) * design.detuning[section_entry(s)][0]);
    product *= gain[0];
  }
}
