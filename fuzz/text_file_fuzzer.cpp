// Fuzzes the text-file reader: arbitrary bytes read as a run of symbols and
// numbers until the file runs out.
#include <cmath>
#include <cstdint>
#include <string>

#include "console/console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned pattern = data[0];  // bit i: item i mod 8 is a text
  auto file = text_in_memory(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  try {
    // Every item consumes at least one byte, so the file runs out in time.
    for (std::size_t i = 0; i <= size; ++i) {
      if (pattern >> (i % 8) & 1) {
        read_text(*file);
      } else if (!std::isfinite(read_real(*file))) {
        __builtin_trap();
      }
    }
    __builtin_trap();  // more items than bytes
  } catch (const ErrorStop& stop) {
    if (stop.fault != Fault::input_past_end && stop.fault != Fault::overflow &&
        stop.fault != Fault::not_a_number) {
      __builtin_trap();
    }
  }
  return 0;
}
