// The number syntax shared by answers and text files: an optional sign,
// digits with an optional decimal point, and an optional exponent introduced
// by E or D (either case).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Scans a number starting at `pos` and moves `pos` past it. The result is
// text that strtod and strtof read; a field without digits gives "0".
std::string scan_number(std::string_view text, std::size_t& pos);
