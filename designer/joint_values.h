// Standard resistor values chosen together for a section: the set of
// neighbouring standard values whose section, computed from the full model,
// comes nearest to what the section was designed to do.
#pragma once

#include <optional>

#include "designer/section_response.h"
#include "designer/standard_values.h"

// How far a section's figures are from its aim: the relative errors of Q,
// of As and of Fs times Q, since an error of Fs by Fs/Q moves the response
// as much as an error of Q does (times 8 at least, where Q is low). A sum
// of squares.
double figure_error(const SectionFigures& got, const SectionFigures& aim);

// R1 to R3 from the standard values about their designed ones, then the
// gain K that restores Q with them, set by R4/R5 as the ratio of two
// standard values (R5 free); the best set found. Nothing when a resistor is
// negative or zero as designed, or when no set can be measured.
std::optional<SectionParts> joint_standard_values(const SectionParts& exact,
                                                  const PartsModel& model,
                                                  const SectionFigures& aim, Series series);
