// The fuzzed bytes as a command line's arguments, split at NUL bytes; the
// parser puts the program's name before them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::string> fuzzed_arguments(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
      continue;
    }
    arguments.back() += static_cast<char>(data[i]);
  }
  return arguments;
}
