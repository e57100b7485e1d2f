// Standard resistor values chosen together for a section: the sets of
// standard values whose section, computed from the full model, comes nearest
// to what the section was designed to do.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "designer/section_response.h"
#include "designer/standard_values.h"

// How far a section's figures are from its aim: the relative errors of Q,
// of As and of Fs times Q, since an error of Fs by Fs/Q moves the response
// as much as an error of Q does (times 8 at least, where Q is low). A sum
// of squares.
double figure_error(const SectionFigures& got, const SectionFigures& aim);

// The relative errors of Fs, Q and As a series' values are expected to
// hold a section to; about in proportion to the series' step.
struct SeriesLimits {
  double fs = 0;
  double q = 0;
  double as = 0;
};

SeriesLimits series_limits(Series series);

// Each figure within its limit.
bool within_limits(const SectionFigures& got, const SectionFigures& aim,
                   const SeriesLimits& limits);

// One set of standard values and its figures from the full model.
struct MeasuredSet {
  SectionParts parts;
  SectionFigures figures;
  bool within = false;  // the figures within the series' limits
  int rank = 0;         // lower is better: within the limits, then practical
  double error = 0;     // figure_error
  double excess = 0;    // each figure's error over its limit, beyond 1, summed
};

// The best `count` sets of standard values for a section, best first: those
// within the series' limits before the rest, sets with an impractically
// small R4 (or an R4/R5 pair added to a section designed without one) after
// the others, those within nine tenths of the limits before those only
// within them, then by figure_error within the limits and, outside them, by
// how far outside (then by figure_error). R1 to R3 from the standard values about
// their designed ones, and, for a section with R4/R5, about those that put
// its poles on the aim with each standard R2 from 100 ohm to 10 Mohm; R4/R5
// the ratio of two standard values (R5 from 1 k to 100 k, up to 10 M for
// a K a hair above 1) that gives the K restoring Q with them. None when a
// resistor is negative or zero as designed, or when no set can be measured.
std::vector<MeasuredSet> joint_standard_sets(const SectionParts& exact, const PartsModel& model,
                                             const SectionFigures& aim, Series series,
                                             std::size_t count);

// The first of those.
std::optional<SectionParts> joint_standard_values(const SectionParts& exact,
                                                  const PartsModel& model,
                                                  const SectionFigures& aim, Series series);
