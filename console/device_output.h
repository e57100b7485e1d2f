// Inside the console: characters written with the column rules but without
// the check that an item fits in the rest of the line.
#pragma once

#include <string_view>

#include "console/console.h"

void put_chars(Console& console, Device device, std::string_view text);

// Everything written to the screen so far, out to its device.
void flush_screen(Console& console);

// Thrown when the screen cannot be written; `cause` is the errno of the
// failed write (0 when unknown).
struct ScreenLost {
  int cause = 0;
};
