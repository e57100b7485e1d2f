/*
 * Scales one part of a section at a time up and down, remeasures both copies near the known
 * figures, and turns each pair of results into logarithmic slopes.
 */
#include "designer/sensitivity.h"

#include <cmath>
#include <optional>

#include "designer/local_figures.h"

namespace {

constexpr double step = 1E-4;

double* part_of(SectionParts& parts, int index) {
  if (index <= 5) return &parts.r[std::size_t(index)];
  return index == 6 ? &parts.c1 : &parts.c2;
}

std::string name_of(int index) {
  if (index <= 5) return "R" + std::to_string(index);
  return index == 6 ? "C1" : "C2";
}

}  // namespace

std::vector<PartSensitivity> section_sensitivities(const SectionParts& section,
                                                   const PartsModel& model,
                                                   const SectionFigures& at) {
  std::vector<PartSensitivity> found;
  for (int index = 1; index <= 7; ++index) {
    SectionParts above = section, below = section;
    // An absent resistor is 0 and scaling would leave it there, so it gets no row.
    if (!(*part_of(above, index) > 0)) continue;
    *part_of(above, index) *= std::exp(step);
    *part_of(below, index) *= std::exp(-step);
    const std::optional<SectionFigures> a = measure_near(above, model, at);
    const std::optional<SectionFigures> b = measure_near(below, model, at);
    // One failed measurement drops the rows already found: the table is complete or empty.
    if (!a || !b) return {};
    // The copies differ by exp(2 step) in the part, so a figure going as 1/R gives -1.
    const auto slope = [](double x, double y) { return std::log(x / y) / (2 * step); };
    found.push_back(
        {name_of(index), slope(a->fs, b->fs), slope(a->q, b->q), slope(a->gain, b->gain)});
  }
  return found;
}
