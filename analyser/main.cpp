/*
 * Passes the program's arguments and run_analyser to run_command_line, whose result becomes the
 * exit status.
 */
#include "analyser/command_line.h"

int main(int argc, char** argv) {
  return run_command_line(analyser_program, argc, argv, run_analyser);
}
