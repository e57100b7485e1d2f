// Tolerance runs: many filters built from the same list of parts, each part
// drawn uniformly within its tolerance, each filter's response from the full
// model; the spread of the sections' figures and of the whole filter's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "designer/section_response.h"

struct ToleranceRequest {
  double resistor = 0;   // each resistor within (1 +- resistor) of its value
  double capacitor = 0;  // each capacitor likewise
  int runs = 1000;
  std::uint64_t seed = 1;
  double yield_db = 1;  // a run yields when its pass band stays this near
};

// The filter the runs vary, and where it is measured.
struct ToleranceTargets {
  std::vector<SectionParts> parts;  // as listed
  // Each section's figures with those parts, where the measurement of every
  // run starts; a section without them has no spread of its own.
  std::vector<std::optional<SectionFigures>> figures;
  PartsModel model;
  double ff = 0;        // where the gain is taken, Hz
  double band_low = 0;  // the pass band, Hz
  double band_high = 0;
  std::vector<double> frequencies;  // where the spread of the gain is wanted; may be empty
};

// One run. An edge not found within a factor 16 of Ff is NaN.
struct RunFigures {
  double gain_ff_db = 0;
  double low_edge_hz = 0;  // where the gain falls 3 dB below its value at Ff
  double high_edge_hz = 0;
  double passband_dev_db = 0;  // the largest gap to the listed parts' response in the band
  std::vector<std::optional<SectionFigures>> sections;
};

// The median and the 5 % and 95 % points of a set of runs, and the run
// farthest from the listed parts' own value.
struct Spread {
  double median = NAN, low = NAN, high = NAN, worst = NAN;
};

struct ToleranceResult {
  std::vector<RunFigures> runs;
  std::vector<std::array<Spread, 3>> sections;  // Fs, Q, As of each section
  Spread gain_ff_db, low_edge_hz, high_edge_hz, passband_dev_db;
  RunFigures nominal;  // the listed parts themselves
  double yield = 0;    // the share of runs within yield_db, 0 to 1
  // The 5 % and 95 % points of the gain in dB at each of the frequencies.
  std::vector<double> gain_low_db, gain_high_db;
};

// The runs are spread over `threads` threads (0: one per core); every run
// draws from a generator of its own, seeded from the seed and its number, so
// that the results do not depend on the threads.
ToleranceResult tolerance_analysis(const ToleranceTargets& targets, const ToleranceRequest& asked,
                                   unsigned threads = 0);

// The p-th fraction (0 to 1) of `values` (sorted here), interpolated
// between neighbours; NaN values left out; NaN when none is left.
double percentile(std::vector<double> values, double p);
