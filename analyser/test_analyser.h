// A network on a console of string streams, for the analyser's unit tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "analyser/analyser.h"
#include "analyser/network.h"

// A new empty file of its own in the temporary directory, so that tests run
// side by side never share one.
inline std::filesystem::path new_temporary_file(const std::string& stem) {
  std::string name = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  const int descriptor = ::mkstemp(name.data());
  if (descriptor < 0) throw std::runtime_error("no temporary file for " + stem);
  ::close(descriptor);
  return name;
}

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
    printer_file = new_temporary_file("analyser-test-printer");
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
