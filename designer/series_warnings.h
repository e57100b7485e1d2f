// What the standard values chosen together could not do, said after the
// report: a section they cannot hold within the series' limits (the figure
// missed, by how much, and the way out), and a C1 taken beside the nearest
// value of the capacitor series because the resistors hold the section
// more closely with it.
#pragma once

#include <string>
#include <vector>

#include "designer/batch.h"

std::vector<std::string> series_warnings(const BatchRequest& request, const BatchDesign& batch);
