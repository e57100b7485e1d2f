#include "console/console.h"
#include "designer/designer.h"

int main() {
  Console console = system_console();
  return run_program(console, bandpass_designer);
}
