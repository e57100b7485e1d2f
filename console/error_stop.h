// The error stop: a fault that a program does not handle itself ends it with
// one of these messages.
#pragma once

#include <string>
#include <string_view>

enum class Fault {
  subscript_out_of_range,
  out_of_data,
  overflow,
  file_not_found,
  file_too_large,
  input_past_end,
  device_timeout,
  device_fault,
  out_of_paper,
  division_by_zero,
  illegal_function_call,
  not_a_number,  // a file's field that does not read as one number
};

std::string_view fault_message(Fault fault);

// Thrown by `error_stop`; `run_program` shows the message and ends the run.
// `text`, when not empty, is the message in place of the fault's own.
struct ErrorStop {
  Fault fault;
  std::string text;
};

// The line the error stop shows.
std::string stop_message(const ErrorStop& stop);

[[noreturn]] void error_stop(Fault fault);
[[noreturn]] void error_stop(Fault fault, std::string text);
