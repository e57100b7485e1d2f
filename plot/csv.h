// Fields and lines of a comma-separated table.
#pragma once

#include <string>
#include <vector>

// The shortest decimal that reads back to the same value; empty when the
// value is not finite.
std::string csv_field(float value);
std::string csv_field(double value);

// The fields joined by commas, ended by "\n". A field holding a comma, a
// quote or a line end is quoted, its quotes doubled.
std::string csv_line(const std::vector<std::string>& fields);
