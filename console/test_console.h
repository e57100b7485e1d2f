// A console on string streams and a printer file of its own, for tests.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "console/console.h"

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
    if (console.printer) std::fflush(console.printer.get());
    std::ifstream in(printer_file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};
