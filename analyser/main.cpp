#include "analyser/analyser.h"

int main() {
  Console console = system_console();
  return run_program(console, circuit_analyser);
}
