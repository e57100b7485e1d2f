#include "designer/command_line.h"

#include <array>

#include "designer/designer.h"

namespace {

constexpr std::array<OptionSpec, 0> options{};

}  // namespace

const ProgramInfo designer_program{
    .name = "bandpass-designer",
    .version = PROGRAM_VERSION,
    .usage = "[OPTION]...",
    .summary =
        "Active band-pass filters as cascades of second-order sections, one op-amp each.\n"
        "With no arguments, the design dialogue: a Butterworth, Chebyshev or Bessel\n"
        "prototype (or typed poles), the number of sections N (the band-pass has order\n"
        "2N), the centre frequency and bandwidth, the op-amp's gain-bandwidth product\n"
        "and the gain; then every section's centre frequency, Q, gain and parts.",
    .options = options,
    .epilogue = "The printer copy goes to the file named by LPT1 (LPT1.PRN when unset).",
};

int run_designer(const CommandLine& line) {
  if (!line.operands.empty()) throw UsageError("unexpected argument '" + line.operands[0] + "'");
  Console console = system_console();
  return run_program(console, bandpass_designer);
}
