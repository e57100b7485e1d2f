// A console for fuzzing: the keyboard reads the fuzzed bytes, the screen is
// memory with an output budget, the printer a scratch file.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <sstream>
#include <streambuf>
#include <string>

#include "console/console.h"

// Thrown when a run has written more than its budget, so that a fuzzed sweep
// of a million frequencies ends the run instead of timing out the fuzzer.
struct OutputBudgetSpent {};

struct BudgetScreen : std::streambuf {
  std::size_t left = 256 << 10;
  int overflow(int c) override {
    if (left == 0) throw OutputBudgetSpent{};
    --left;
    return c;
  }
};

inline std::string scratch_printer_path() {
  return "/tmp/fuzz-printer-" + std::to_string(::getpid()) + ".prn";
}

// The printer gets the same kind of budget: a write past 256 KiB fails, which
// the console reports as a device fault.
inline void limit_printer_size() {
  static const bool limited = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{256 << 10, 256 << 10};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }();
  (void)limited;
}

// Runs `program` with `typed` as everything the keyboard will ever give.
inline int run_fuzzed(const std::function<void(Console&)>& program, const std::string& typed) {
  limit_printer_size();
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
