// The rows of a batch run as a CSV table: one header line, one line per row.
#pragma once

#include <string>

#include "analyser/analyser.h"

// Gain format: frequency_hz,gain_db,phase_deg and, with the delay column,
// delay_s. Impedance format: frequency_hz,resistance_ohm,reactance_ohm,
// magnitude_ohm,angle_deg. Each value is the float the table rounds; where
// the table shows "inf" or "NA" the field is empty.
std::string response_csv(const Analyser& a);
