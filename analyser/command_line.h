// The analyser's command line: its option table, its help text and the run
// the options ask for.
#pragma once

#include "console/command_line.h"

extern const ProgramInfo analyser_program;

// No options and no operands: the dialogue.
int run_analyser(const CommandLine& line);
