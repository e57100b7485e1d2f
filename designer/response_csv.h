// The filter's response from its parts as a CSV table:
// frequency_hz,gain_db,phase_deg,delay_s.
#pragma once

#include <span>
#include <string>

#include "designer/exports.h"
#include "designer/section_response.h"

std::string response_csv(std::span<const SectionParts> parts, const PartsModel& model,
                         const FrequencySpan& span);
