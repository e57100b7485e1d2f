// Exact parts: a section's resistors refined numerically until its response
// from the full model has the design's Fs, Q and As.
#pragma once

#include <optional>

#include "designer/section_response.h"

// Newton steps on R1, R2, R3 and K (R4 over R5 = 10 kohm; K stays 1 where
// the section has no R4 and R5), the least change in their logarithms that
// meets all three figures; a few steps reach 1E-9. Nothing when the section
// cannot be measured or the steps do not come within 1E-7 of each figure.
std::optional<SectionParts> refine_section(const SectionParts& start, const PartsModel& model,
                                           const SectionFigures& aim);
