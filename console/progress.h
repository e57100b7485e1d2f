// A progress line for long runs: rows done of rows, on one line of standard
// error, updated in place and cleared at the end. Shown only on a terminal,
// and only once the run has taken about a second.
#pragma once

#include <chrono>
#include <ostream>

struct ProgressLine {
  std::ostream* out = nullptr;  // nothing is shown without one
  std::chrono::steady_clock::time_point start, last;
  bool shown = false;
};

// A progress line on standard error when it is a terminal; else a silent one.
ProgressLine progress_on_standard_error();

void start_progress(ProgressLine& progress);
void show_progress(ProgressLine& progress, double done, double total);
void end_progress(ProgressLine& progress);
