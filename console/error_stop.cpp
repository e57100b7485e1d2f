#include "console/error_stop.h"

std::string_view fault_message(Fault fault) {
  switch (fault) {
    case Fault::subscript_out_of_range: return "Subscript out of range";
    case Fault::out_of_data: return "Out of DATA";
    case Fault::overflow: return "Overflow";
    case Fault::file_not_found: return "File not found";
    case Fault::input_past_end: return "Input past end of file";
    case Fault::device_timeout: return "Device timeout";
    case Fault::device_fault: return "Device fault";
    case Fault::out_of_paper: return "Out of paper";
    case Fault::division_by_zero: return "Division by zero";
    case Fault::illegal_function_call: return "Illegal function call";
  }
  return "Internal error";
}

void error_stop(Fault fault) { throw ErrorStop{fault}; }
