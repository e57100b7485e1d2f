// The filter's response as a picture: the gain from the parts beside the
// ideal band-pass response, each op-amp's output (the sections so far)
// faint behind them with its section's Fs and Q in the legend; the group
// delay; and the gain again over the pass band, on a linear frequency axis
// from half the bandwidth below the band to half the bandwidth above it.
#pragma once

#include <string>
#include <string_view>

#include "designer/batch.h"
#include "designer/exports.h"
#include "plot/figure.h"

// `parts` names what the parts are, e.g. "E96 parts".
Figure response_figure(const BatchDesign& batch, const FrequencySpan& span,
                       const std::string& title, std::string_view parts);
