// Numbers in the words of warnings and notes: a few significant digits, and
// a unit with its SI prefix (32.74 kohm, 273.2 MHz).
#pragma once

#include <string>
#include <string_view>

// `value` to `digits` significant digits, without trailing zeros or an
// exponent between 1E-4 and 1E7, whose whole digits all stay ("0.05",
// "14.15", "-32735").
std::string significant(double value, int digits = 4);

// `value` in `unit` with the SI prefix that leaves 1 to 999 before the
// point, from pico to giga: "32.74 kohm", "88.21 ohm".
std::string quantity(double value, std::string_view unit, int digits = 4);
