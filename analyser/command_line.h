// The analyser's command line: its option table, its help text and the run
// the options ask for.
#pragma once

#include "analyser/batch_run.h"
#include "console/command_line.h"

extern const ProgramInfo analyser_program;

// No options and no operands: the dialogue.
int run_analyser(const CommandLine& line);

// The batch run a command line with a FILE asks for; a UsageError for an
// option value it cannot use. Exposed for fuzzing.
BatchRequest batch_request(const CommandLine& line);
