// A batch design from its request to its outputs: the report on standard
// output, and the files the options name.
#pragma once

#include <string>

#include "designer/batch.h"

// Each a path; empty: none; "-": standard output (one of them at most).
struct BatchOutputs {
  std::string spice;     // the SPICE netlist
  std::string circuit;   // the circuit-analyser datafile
  std::string plot;      // the SVG picture
  std::string csv;       // the CSV table
  std::string runs_csv;  // the tolerance runs, one row each
};

// The text for standard output: the report, or the output that goes there
// instead. The files are written first, all of them or none; RunFailure when
// the formulas fail (before any file is written) or a file cannot be written.
std::string run_batch(const BatchRequest& request, const BatchOutputs& outputs);
