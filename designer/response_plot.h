// The filter's response as a picture: the gain from the parts beside the
// ideal band-pass response, each op-amp's output (the sections so far)
// faint behind them with its section's Fs and Q in the legend; the group
// delay; and the gain again over the pass band, on a linear frequency axis
// from half the bandwidth below the band to half the bandwidth above it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "designer/batch.h"
#include "designer/exports.h"
#include "plot/figure.h"

// The frequencies of the pass-band panel, in order.
std::vector<double> pass_band_frequencies(const FilterDesign& design);

// `parts` names what the parts are, e.g. "E96 parts". With tolerance runs,
// their spread of the gain is shaded; it is taken at the span's frequencies
// followed by the pass-band panel's.
Figure response_figure(const BatchDesign& batch, const FrequencySpan& span,
                       const std::string& title, std::string_view parts);
