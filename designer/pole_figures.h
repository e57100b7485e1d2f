// A section's figures from its poles: the full model's denominator is a
// cubic in s (the op-amp's pole the third root), and the complex pair of
// roots sets Fs and Q as a second-order section's would. Much quicker than
// measuring the response, and near the measured figures wherever Q is
// more than about 1; used to foresee what a set of parts will do.
#pragma once

#include <optional>

#include "designer/section_response.h"

// Fs = |p| / 2 pi and Q = |p| / (-2 Re p) of the pole pair p, and the gain
// at Fs. Nothing when the pair is not found or not damped.
std::optional<SectionFigures> pole_figures(const SectionParts& parts, const PartsModel& model);
