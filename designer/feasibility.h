// What stands between a design and a filter that does what it was designed
// to do, one warning per problem, each naming the section, the part and the
// way out: a resistor negative or zero (the filter cannot be built), an
// op-amp too slow for a section, values too small or too large to be
// practical, and a response from the parts that misses the ideal band-pass
// inside the band.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "designer/batch.h"

// Q Fs / GBW above this leaves a section's Q more than about 1 % off, past
// what the design's correction for the op-amp holds.
constexpr double slowest_opamp_ratio = 0.05;
// Practical resistors, in ohms.
constexpr double smallest_resistor = 100;
constexpr double largest_resistor = 10E6;
// How far the response from the parts may stray from the ideal band-pass
// inside the band, in dB.
constexpr double passband_tolerance_db = 1;

struct Feasibility {
  bool buildable = true;              // no resistor negative or zero
  std::vector<std::string> warnings;  // by kind, each in the order of the sections
};

Feasibility check_feasibility(const BatchRequest& request, const BatchDesign& batch);

// Where the response from the parts strays furthest from the ideal band-pass
// inside the band: the difference in dB (negative: below it) and the
// frequency; a difference of 0 when no point there has a finite response.
struct PassbandError {
  double db = 0;
  double frequency = 0;
};

PassbandError passband_error(const FilterDesign& design, std::span<const SectionParts> parts,
                             double gain_at_ff);
