// A section's Fs, Q and As measured quickly where they are already roughly
// known: for parts a little off a design whose figures are known.
#pragma once

#include <optional>

#include "designer/section_response.h"

// The peak is sought within two bandwidths of `near.fs` (the bandwidth of
// `near.q`), the 3 dB points outwards from it; when the peak lies outside
// that window the whole search of `measure_section` is made instead.
// Nothing for an unstable section, as there.
std::optional<SectionFigures> measure_near(const SectionParts& section, const PartsModel& model,
                                           const SectionFigures& near);
