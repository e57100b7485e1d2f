// A network on a console of string streams, for the analyser's unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "analyser/analyser.h"
#include "analyser/network.h"

struct TestAnalyser {
  std::istringstream keyboard;
  std::ostringstream screen;
  Console console;
  Analyser a{console};
  std::filesystem::path printer_file;

  explicit TestAnalyser(int nodes = 4, int lines = 0, const std::string& typed = "") {
    keyboard.str(typed);
    console.keyboard = &keyboard;
    console.screen = &screen;
    console.echo_answers = true;
    printer_file =
        std::filesystem::temp_directory_path() /
        ("analyser-test-printer-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::remove(printer_file);
    console.printer_path = printer_file.string();
    a.node_count = Real(nodes);
    a.nodes = nodes;
    a.line_count = Real(lines);
    a.pi = 3.1415927f;
    a.neper_to_db = stored(divide(20, natural_log(10)));
    create_tables(a);
  }
  ~TestAnalyser() {
    console.printer.reset();
    std::filesystem::remove(printer_file);
  }

  // Everything sent to the printer so far.
  std::string printed() {
    if (console.printer) std::fflush(console.printer.get());
    std::ifstream in(printer_file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// The fault that stops `action`, or nothing when it runs to its end.
inline std::optional<Fault> fault_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const ErrorStop& stop) {
    return stop.fault;
  }
  return std::nullopt;
}
