// The independent double-precision rows of the example circuits, for the
// tests that compare the analyser's results with them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct ReferenceRow {
  double freq, gain_db, phase_deg, delay, real, imag, amplitude, angle;
  bool impedance;
};

// The rows of each example, by the name the table gives it (ONE, TWO, ...).
inline std::map<std::string, std::vector<ReferenceRow>> read_reference() {
  std::ifstream in(REFERENCE_DIR "/example-responses.tsv");
  EXPECT_TRUE(in) << "no reference at " REFERENCE_DIR;
  std::map<std::string, std::vector<ReferenceRow>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.starts_with("example")) continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    fields.resize(10);
    auto number = [&](int i) { return fields[i].empty() ? 0.0 : std::stod(fields[i]); };
    rows[fields[0]].push_back({number(2), number(3), number(4), number(5), number(6), number(7),
                               number(8), number(9), fields[3].empty()});
  }
  return rows;
}
