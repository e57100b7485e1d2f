// The error stop: a fault that a program does not handle itself ends it with
// one of these messages.
#pragma once

#include <string_view>

enum class Fault {
  subscript_out_of_range,
  out_of_data,
  overflow,
  file_not_found,
  input_past_end,
  device_timeout,
  device_fault,
  out_of_paper,
  division_by_zero,
  illegal_function_call,
};

std::string_view fault_message(Fault fault);

// Thrown by `error_stop`; `run_program` shows the message and ends the run.
struct ErrorStop {
  Fault fault;
};

[[noreturn]] void error_stop(Fault fault);
