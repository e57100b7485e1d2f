/*
 * Hands the program's arguments to run_command_line with run_designer and returns its result as
 * exit status.
 */
#include "designer/command_line.h"

int main(int argc, char** argv) {
  return run_command_line(designer_program, argc, argv, run_designer);
}
