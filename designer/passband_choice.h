// Standard-value sets chosen across the sections: of each section's
// candidate sets, the combination whose cascade stays nearest the design's
// response over the pass band, so that the sections' errors offset one
// another rather than add.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "designer/section_response.h"

// One section: what it aims at (the design's Fs, Q and As) and the sets
// it may be built from, best first.
struct SectionChoices {
  SectionFigures aim;
  std::vector<SectionParts> sets;
};

// The largest gap, in dB, between the cascade of `sets` (one per section,
// from the full model) and the cascade of ideal second-order sections with
// the aimed figures, at `points` + 1 frequencies spread geometrically from
// `band_low` to `band_high`.
double passband_gap_db(std::span<const SectionChoices> sections, std::span<const std::size_t> pick,
                       const PartsModel& model, double band_low, double band_high);

// The index of the set picked for each section: the best combination where
// there are up to 4096; else, from every section's first set and from the
// sets taken section by section to keep the cascade so far nearest, one
// section's set or two sections' sets at once changed while that narrows
// the largest gap, the better of the two. A section without sets keeps 0
// and counts for nothing.
std::vector<std::size_t> passband_choice(std::span<const SectionChoices> sections,
                                         const PartsModel& model, double band_low,
                                         double band_high);
