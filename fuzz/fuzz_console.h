// A console for fuzzing: the keyboard reads the fuzzed bytes, the screen is
// memory with an output budget, the printer a scratch file.
#pragma once

#include <unistd.h>

#include <sstream>
#include <streambuf>
#include <string>

#include "console/console.h"

// Thrown when a run has written more than its budget, so that a fuzzed sweep
// of a million frequencies ends the run instead of timing out the fuzzer.
struct OutputBudgetSpent {};

struct BudgetScreen : std::streambuf {
  std::size_t left = 1 << 20;
  int overflow(int c) override {
    if (left == 0) throw OutputBudgetSpent{};
    --left;
    return c;
  }
};

inline std::string scratch_printer_path() {
  return "/tmp/fuzz-printer-" + std::to_string(::getpid()) + ".prn";
}

// Runs `program` with `typed` as everything the keyboard will ever give.
inline int run_fuzzed(void (*program)(Console&), const std::string& typed) {
  std::istringstream keyboard(typed);
  BudgetScreen budget;
  std::ostream screen(&budget);
  screen.exceptions(std::ios::badbit);
  Console console;
  console.keyboard = &keyboard;
  console.screen = &screen;
  console.echo_answers = true;
  console.printer_path = scratch_printer_path();
  console.fixed_date = "01-01-2000";
  int status = 1;
  try {
    status = run_program(console, program);
  } catch (const OutputBudgetSpent&) {
  }
  console.printer.reset();
  ::unlink(console.printer_path.c_str());
  return status;
}
