// The console of a real run, the program frame and the date.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include "console/console.h"
#include "console/device_output.h"

namespace {

// Thrown by end_program to reach the frame from any depth of calls, running destructors on the
// way, which exit would not do for local objects.
struct ProgramEnd {};

// A ScreenLost is not caught here, even when writing the stop message or the last flush raises it;
// it passes on to run_program.
int run_to_end(Console& console, const std::function<void(Console&)>& program) {
  int status = 0;
  try {
    program(console);
  } catch (const ProgramEnd&) {
  } catch (const ErrorStop& stop) {
    if (console.screen_column != 1) end_line(console, Device::screen);
    put_chars(console, Device::screen, stop_message(stop));
    end_line(console, Device::screen);
    status = 1;
  }
  // Buffered output may fail only now, so the flush comes before the status is returned.
  flush_screen(console);
  return status;
}

void report_lost_screen(const Console& console, int cause) {
  // This call does not return: the process ends by the signal, without a message.
  if (cause == EPIPE) end_for_closed_pipe();
  if (console.errors == nullptr) return;
  *console.errors << console.program_name << ": write error on standard output";
  if (cause != 0) *console.errors << ": " << std::strerror(cause);
  *console.errors << '\n';
  console.errors->flush();
}

}  // namespace

Console system_console() {
  Console console;
  console.keyboard = &std::cin;
  console.screen = &std::cout;
  console.echo_answers = isatty(STDIN_FILENO) == 0;
  console.screen_is_terminal = isatty(STDOUT_FILENO) != 0;
  if (const char* device = std::getenv("LPT1"); device != nullptr && *device != '\0') {
    console.printer_path = device;
  }
  console.errors = &std::cerr;
  console.program_name = program_invocation_short_name;
  // With the signal ignored, writing to a closed pipe fails with EPIPE instead of killing the
  // process, so the failure can be handled like others.
  std::signal(SIGPIPE, SIG_IGN);
  return console;
}

void end_program() { throw ProgramEnd{}; }

void end_for_closed_pipe() {
  // The default action must be back before the raise, or the ignored signal would do nothing.
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  std::_Exit(128 + SIGPIPE);  // only if SIGPIPE is blocked
}

int run_program(Console& console, const std::function<void(Console&)>& program) {
  try {
    return run_to_end(console, program);
  } catch (const ScreenLost& lost) {
    report_lost_screen(console, lost.cause);
    return 1;
  }
}

std::string today(const Console& console) {
  if (!console.fixed_date.empty()) return console.fixed_date;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}
