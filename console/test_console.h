// A console on string streams and a printer file of its own, for tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "console/console.h"

// The fault with which `operation` stops the program.
inline Fault fault_of(const std::function<void()>& operation) {
  // Only an ErrorStop is caught, so any other exception leaves through here and fails the test
  // that called.
  try {
    operation();
  } catch (const ErrorStop& stop) {
    return stop.fault;
  }
  // Reached when the operation returns normally. The failure is recorded without throwing, so the
  // value returned below is mere filler.
  ADD_FAILURE() << "no error stop";
  return Fault::device_timeout;
}

// The console points at this object's own streams. Being declared last, it is destroyed before
// them.
struct TestConsole {
  std::istringstream keyboard;
  std::ostringstream screen;
  std::filesystem::path printer_file;
  Console console;

  explicit TestConsole(const std::string& typed = "")
      : keyboard(typed),
        printer_file(std::filesystem::temp_directory_path() /
                     ("console-test-" + std::to_string(::getpid()) + ".prn")) {
    std::filesystem::remove(printer_file);
    console.keyboard = &keyboard;
    console.screen = &screen;
    console.echo_answers = true;
    console.printer_path = printer_file.string();
  }
  ~TestConsole() { std::filesystem::remove(printer_file); }

  std::string printed() {
    // Bytes still buffered would be missed by the second handle. With no printer and no file, the
    // result is empty.
    if (console.printer) std::fflush(console.printer.get());
    std::ifstream in(printer_file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};
