// Inside the console: characters written with the column rules but without
// the check that an item fits in the rest of the line.
#pragma once

#include <string_view>

#include "console/console.h"

void put_chars(Console& console, Device device, std::string_view text);
