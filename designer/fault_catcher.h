// Test helper: the fault with which a piece of code stops the program.
#pragma once

#include <optional>

#include "console/error_stop.h"

template <typename Code>
std::optional<Fault> fault_of(Code code) {
  try {
    code();
  } catch (const ErrorStop& stop) {
    return stop.fault;
  }
  return std::nullopt;
}
