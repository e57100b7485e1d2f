// Runs the SPICE simulator ngspice in batch mode on a netlist, for tests that
// check a circuit against it; the netlist is used unchanged and its results
// come back from the simulator's ASCII raw file.
#pragma once

#include <unistd.h>

#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct SpicePoint {
  double frequency = 0;
  std::complex<double> out;  // V(out) over the 1 V source
};

inline bool ngspice_installed() { return std::system("command -v ngspice >/dev/null 2>&1") == 0; }

namespace spice_detail {

inline std::complex<double> complex_field(const std::string& field) {
  const std::size_t comma = field.find(',');
  return {std::stod(field.substr(0, comma)), std::stod(field.substr(comma + 1))};
}

}  // namespace spice_detail

// The AC sweep of V(out); empty when the simulator did not run or wrote no
// such vector. `name` keeps the files of one call apart from another's.
inline std::vector<SpicePoint> run_ngspice(const std::string& netlist, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path base =
      fs::temp_directory_path() / ("ngspice-" + std::to_string(::getpid()) + "-" + name);
  const fs::path circuit = base.string() + ".cir";
  const fs::path raw = base.string() + ".raw";
  std::ofstream(circuit) << netlist;
  const std::string command = "SPICE_ASCIIRAWFILE=1 ngspice -b -r '" + raw.string() + "' '" +
                              circuit.string() + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  std::vector<SpicePoint> points;
  std::ifstream in(raw);
  std::string line;
  int variables = 0;
  int out = -1;
  while (status == 0 && std::getline(in, line) && line != "Values:") {
    if (line.starts_with("No. Variables:")) variables = std::stoi(line.substr(14));
    std::istringstream fields(line);
    int index = 0;
    std::string vector_name;
    if (fields >> index >> vector_name && vector_name == "v(out)") out = index;
  }
  if (out < 0) variables = 0;
  for (int index = 0; variables > 0 && in >> index;) {
    SpicePoint point;
    for (int v = 0; v < variables; ++v) {
      std::string field;
      in >> field;
      if (v == 0) point.frequency = spice_detail::complex_field(field).real();
      if (v == out) point.out = spice_detail::complex_field(field);
    }
    points.push_back(point);
  }
  std::error_code ignored;
  fs::remove(circuit, ignored);
  fs::remove(raw, ignored);
  return points;
}
