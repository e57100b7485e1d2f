/*
 * Stops a run by throwing an ErrorStop that carries a fault and possibly a text of its own;
 * stop_message turns a caught one into the words to show, preferring that text.
 */
#include "console/error_stop.h"

#include <utility>

std::string_view fault_message(Fault fault) {
  switch (fault) {
    case Fault::subscript_out_of_range: return "Subscript out of range";
    case Fault::out_of_data: return "Out of DATA";
    case Fault::overflow: return "Overflow";
    case Fault::file_not_found: return "File not found";
    case Fault::file_too_large: return "File too large (the limit is 64 MB)";
    case Fault::input_past_end: return "Input past end of file";
    case Fault::device_timeout: return "Device timeout";
    case Fault::device_fault: return "Device fault";
    case Fault::out_of_paper: return "Out of paper";
    case Fault::division_by_zero: return "Division by zero";
    case Fault::illegal_function_call: return "Illegal function call";
    case Fault::not_a_number: return "Not a number";
  }
  // Reached by a value that has no case above, so a new Fault needs its own case to be named.
  return "Internal error";
}

std::string stop_message(const ErrorStop& stop) {
  if (!stop.text.empty()) return stop.text;
  return std::string(fault_message(stop.fault));
}

// The empty text makes stop_message fall back on the fault's standard wording.
void error_stop(Fault fault) { throw ErrorStop{fault, {}}; }

void error_stop(Fault fault, std::string text) { throw ErrorStop{fault, std::move(text)}; }
