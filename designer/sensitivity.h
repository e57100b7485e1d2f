// How a section's figures move with its parts: the relative sensitivities
// (dX/X)/(dP/P) of Fs, Q and As to every resistor and capacitor.
#pragma once

#include <string>
#include <vector>

#include "designer/section_response.h"

struct PartSensitivity {
  std::string part;  // "R1" to "R5", "C1", "C2"
  double fs = 0, q = 0, as = 0;
};

// From the full model, by central differences of 1E-4 in each part about
// the section's figures `at`; the parts the section lacks are left out, and
// nothing is given when the section cannot be measured.
std::vector<PartSensitivity> section_sensitivities(const SectionParts& section,
                                                   const PartsModel& model,
                                                   const SectionFigures& at);
