// A design made from the command line: the answers the dialogue would be
// given, the same operations over the same state, and the printed report as
// plain text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "designer/filter_design.h"
#include "designer/gain_split.h"
#include "designer/order_from_stopband.h"
#include "designer/section_design.h"
#include "designer/section_response.h"
#include "designer/standard_values.h"
#include "designer/tolerance.h"

struct BatchRequest {
  Integer family = butterworth;  // one of the family codes; typed_poles for --pole
  Integer order = 0;
  Real ripple_db = 0;
  std::vector<std::array<Real, 2>> poles;  // Sp, Wp of entries 1 to INT((N + 1) / 2)
  Real centre = 0;                         // Ff, Hz
  Real bandwidth = 0;                      // Hz
  bool correct_centre = false;
  Real gbw_mhz = 0;
  Integer gain_mode = 1;  // 1: the total gain; 2: each stage's gain
  Real total_gain = 0;
  GainSplit gain_split = GainSplit::first;  // how the total gain is shared
  std::vector<Real> stage_gains;            // A0 of every section, or one for all
  std::vector<Real> c1;                     // pF, of every section or one for all
  std::optional<Series> series;
  bool series_per_part = false;            // each resistor rounded alone, not chosen together
  std::optional<Series> capacitor_series;  // C1 to its nearest value first
  // Frequencies (Hz) and the attenuation (dB) wanted there; with order 0 the
  // smallest order that reaches them is taken.
  std::vector<std::array<Real, 2>> stopband;
  std::optional<ToleranceRequest> tolerance;  // tolerance runs over the listed parts
  bool tolerance_spread = false;              // and their spread of the gain, for a plot
  bool refine = false;                        // the parts refined to the design's figures
  bool sensitivity = false;                   // each section's sensitivities to its parts
};

// A section's centre frequency, Q and centre gain as built from its parts.
struct BuiltSection {
  SectionComponents components;           // resistors rounded to the series, if any
  bool rounded = false;                   // false: a resistor is negative or zero, none rounded
  std::optional<SectionFigures> figures;  // of `parts`
  SectionParts parts;                     // as built, in full precision
  std::optional<SectionParts> refined;    // with refinement, before any series
  std::optional<SectionFigures> refined_figures;
};

struct BatchDesign {
  FilterDesign design;
  std::vector<SectionComponents> designed;  // sections 1 to N
  std::vector<BuiltSection> built;          // the same, with a series
  std::vector<SectionParts> parts;          // as built
  Real gain_at_ff = 0;                      // of the whole filter
  std::optional<ToleranceResult> tolerance;
  std::optional<StopbandCheck> stopband;
  std::string report;  // the printed report as plain text
};

// The value of a per-section list for section s (1 to N): its only value,
// or its s-th.
Real per_section(const std::vector<Real>& values, int s);

// The prototype and the band-pass transformation of `request` with `order`
// sections, no section designed; throws ErrorStop as the design does.
FilterDesign band_design(const BatchRequest& request, int order);

// Throws ErrorStop when the formulas cannot compute the design, and
// RunFailure when no order up to 8 reaches the stopband.
BatchDesign make_batch_design(const BatchRequest& request);

// What tolerance runs of `batch` are measured against: its parts and their
// figures, the model, Ff and the pass band; no frequencies of a picture.
ToleranceTargets tolerance_targets(const BatchDesign& batch);

// A warning for each stopband frequency the design's order does not reach.
std::vector<std::string> stopband_misses(const BatchRequest& request, const BatchDesign& batch);

// A one-line description for titles: family, N, Ff, BW and the series.
std::string design_title(const BatchRequest& request);
