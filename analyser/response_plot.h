// The rows of a batch run as a figure: gain and phase (and the group delay
// when it is computed), or |Z| and its angle, against frequency.
#pragma once

#include <string>

#include "analyser/analyser.h"
#include "plot/figure.h"

// A logarithmic frequency axis for a logarithmic list, linear for a linear
// one; a value the table shows as "inf" or "NA" is a gap.
Figure response_figure(const Analyser& a, const std::string& title);
