// A batch design from its request to its outputs: the report on standard
// output, and the files the options name.
#pragma once

#include <string>
#include <vector>

#include "designer/batch.h"

// Each a path; empty: none; "-": standard output (one of them at most).
struct BatchOutputs {
  std::string spice;     // the SPICE netlist
  std::string circuit;   // the circuit-analyser datafile
  std::string plot;      // the SVG picture
  std::string csv;       // the CSV table
  std::string runs_csv;  // the tolerance runs, one row each
};

struct BatchResult {
  std::string out;                    // for standard output
  std::vector<std::string> warnings;  // for standard error, one problem each
  int status = 0;                     // 1: the design cannot be built
};

// The text for standard output is the report, or the output that goes there
// instead; the warnings follow the report. The files are written first, all
// of them or none. A design that cannot be built writes no output, on
// standard output neither, and its status is 1. RunFailure when the formulas
// fail (before any file is written) or a file cannot be written.
BatchResult run_batch(const BatchRequest& request, const BatchOutputs& outputs);
