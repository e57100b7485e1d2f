// The designer's command line: its option table, its help text and the run
// the options ask for.
#pragma once

#include "console/command_line.h"
#include "designer/batch_run.h"

extern const ProgramInfo designer_program;

// No options and no operands: the dialogue; design options: a batch design.
int run_designer(const CommandLine& line);

// The design the options ask for, and where its outputs go; UsageError for
// a missing or bad option.
BatchRequest batch_request(const CommandLine& line);
BatchOutputs batch_outputs(const CommandLine& line);
