// The designer's command line: its option table, its help text and the run
// the options ask for.
#pragma once

#include "console/command_line.h"

extern const ProgramInfo designer_program;

// No options and no operands: the dialogue.
int run_designer(const CommandLine& line);
