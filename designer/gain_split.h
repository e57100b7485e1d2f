// How a total gain is shared among the sections: the dialogue's way (the
// whole gain on section 1 at its own centre), an equal share for every
// section, or the share that keeps every op-amp output lowest in the band
// while every section can still be built.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "designer/filter_design.h"

enum class GainSplit { first, equal, automatic };

// "first", "equal" or "auto"; nothing for any other name.
std::optional<GainSplit> gain_split_named(std::string_view name);
std::string_view gain_split_name(GainSplit split);

// The largest gain A0 at Ff that section s (1 to N) with capacitor C1 (pF)
// takes before its R2 turns negative; the section's own R1 and R2 at any
// gain give it, since R1 carries the gain and R1 in parallel with R2 does not
// change with it.
double largest_stage_gain(const FilterDesign& design, int s, Real c1);

// Each op-amp output's highest gain inside the band (Fc's band of width
// BW) over the filter's own highest gain there, from the parts, for the
// sections' gains A0 at Ff `a0` (sections 1 to N). `c1` holds C1 of one
// section for all, or of sections 1 to N.
std::vector<double> output_peaks(const FilterDesign& design, const std::vector<Real>& c1,
                                 const std::vector<Real>& a0);

// The gains A0 at Ff of the sections: G^(1/N) each, the last section
// taking what brings the product to G exactly.
std::vector<Real> equal_split(const FilterDesign& design);

// Among the splits of G that leave no R2 negative (each section within 90 %
// of its largest gain, or nearer when G needs it), the one whose highest
// op-amp output in the band is lowest relative to the filter's, and
// otherwise as near the equal split as that allows. When no split of G
// builds every section, each section's largest gain times the same factor,
// above 1. `c1` holds C1 of one section for all, or of sections 1 to N.
struct AutomaticSplit {
  std::vector<Real> a0;  // sections 1 to N
  bool builds = true;
};
AutomaticSplit automatic_split(const FilterDesign& design, const std::vector<Real>& c1);

// The largest gain G at Ff that any split gives the sections together.
double largest_total_gain(const FilterDesign& design, const std::vector<Real>& c1);

// Gives a total-gain design the gains A0 at Ff `a0` (sections 1 to N) and
// the centre gains As they mean; the last section takes what brings the
// product to the total gain.
void apply_split(FilterDesign& design, const std::vector<Real>& a0);
