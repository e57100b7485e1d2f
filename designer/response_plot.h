// The filter's response as a picture: the gain from the parts beside the
// ideal band-pass response, each section's gain faint behind them, and a
// second panel with the group delay.
#pragma once

#include <string>
#include <string_view>

#include "designer/batch.h"
#include "designer/exports.h"
#include "plot/figure.h"

// `parts` names what the parts are, e.g. "E96 parts".
Figure response_figure(const BatchDesign& batch, const FrequencySpan& span,
                       const std::string& title, std::string_view parts);
