#include "analyser/command_line.h"

#include <array>

#include "analyser/analyser.h"

namespace {

constexpr std::array<OptionSpec, 0> options{};

}  // namespace

const ProgramInfo analyser_program{
    .name = "circuit-analyser",
    .version = PROGRAM_VERSION,
    .usage = "[OPTION]...",
    .summary =
        "Small-signal frequency response of a linear network by nodal analysis.\n"
        "With no arguments, the dialogue: describe the network at the keyboard or\n"
        "from a datafile, name the input and output nodes and a frequency range,\n"
        "and read the response table.",
    .options = options,
    .epilogue = "The printer copy goes to the file named by LPT1 (LPT1.PRN when unset).",
};

int run_analyser(const CommandLine& line) {
  if (!line.operands.empty()) throw UsageError("unexpected argument '" + line.operands[0] + "'");
  Console console = system_console();
  return run_program(console, circuit_analyser);
}
