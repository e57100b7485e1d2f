// The components of one band-pass section: a one-op-amp stage with two equal
// capacitors and the resistors R1 to R5, allowing for the op-amp's finite
// gain-bandwidth product and the capacitors' dissipation factor.
#pragma once

#include <array>

#include "designer/filter_design.h"

struct SectionComponents {
  Integer section = 0;
  Real c1 = 0;  // pF
  Real c2 = 0;  // pF
  Real a0 = 0;  // gain at the filter's Ff
  Real as = 0;  // gain at the section's own centre
  Real a = 0;   // design figure, at most 40
  Real k = 0;   // amplifier gain, at least 1
  // R1 to R5 in ohms at index 1 to 5; 0 means the resistor is absent.
  std::array<Real, 6> r{};
};

// Designs section `section` (1 or more) with capacitor C1 in pF; `a0` is the
// typed gain at Ff, used only when each stage's gain is given. `df` is the
// capacitors' dissipation factor in per cent that the design allows for.
SectionComponents design_section(const FilterDesign& design, Integer section, Real c1, Real a0,
                                 Real df = capacitor_df);
