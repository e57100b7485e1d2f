// Low-pass prototype poles: Butterworth and Chebyshev from closed formulas,
// Bessel from the built-in table.
#pragma once

#include <cstddef>
#include <span>

#include "designer/filter_design.h"

// A built-in table of numbers read one after another, like a tape: reading
// past its end stops the program with "Out of DATA".
struct DataReader {
  std::span<const Real> data;
  std::size_t position = 0;
};

Real read_data(DataReader& reader);
void restore_data(DataReader& reader);

// The Bessel table: for each order M from 1 to 8, M and then the
// INT((M + 1) / 2) pole pairs (re, im), normalised to the 3 dB point.
DataReader bessel_table();

void butterworth_chebyshev_poles(FilterDesign& design);
void bessel_poles(FilterDesign& design, DataReader& table);
