// The frequency sweep: a linear or logarithmic list of frequencies, the
// response between the input and output nodes at each, one row per frequency.
#pragma once

#include "analyser/analyser.h"

// Where a row goes: `start` once its frequency is evaluated (gain mode:
// frequency, dB and phase; impedance mode: the whole row), `end` once the row
// is complete (after its delay, or at once without one).
struct RowWriters {
  void (*start)(Analyser&);
  void (*end)(Analyser&);
};

// Headings, then every row on the screen or the printer.
void frequency_sweep(Analyser& a);

// Every row of the list, handed to `writers`.
void sweep_rows(Analyser& a, RowWriters writers);

// Sets `frequency_count`, `log_step_ratio`, the first frequency and row:
// from `frequency_list` when it is not empty, else from the range.
void start_frequency_list(Analyser& a);
// The frequency of the next row: the next entry of `frequency_list`, or
// from `row_frequency` by the range's step.
void next_frequency(Analyser& a);

// The minors, transfer ratio, gain and phase at the frequency F.
void evaluate_response(Analyser& a);
