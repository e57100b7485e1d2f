// The SPICE simulator ngspice as an independent reference in the tests. Each
// run has a folder of its own, so that runs side by side (ctest -j, several
// builds at once) never share a file.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testing/test_process.h"

inline bool ngspice_installed() { return shell("command -v ngspice >/dev/null 2>&1") == 0; }

namespace spice_detail {

// Runs ngspice -b with `options` on netlist.cir in `folder`; a raw file it
// writes is ASCII. -n: no user's or local .spiceinit, whose options (an
// rshunt, another temperature) would change the reference's numbers.
inline ProcessRun run_in(const TestFolder& folder, const std::string& options) {
  return folder.run("SPICE_ASCIIRAWFILE=1 ngspice -b -n " + options + " netlist.cir");
}

// A number as the simulator writes it; nothing when the text is not one.
// Out of range reads as a number: the imaginary part of the frequency is
// sometimes an arbitrary subnormal such as -1.37e-308, on which std::stod
// would throw.
inline std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error != std::errc{} && error != std::errc::result_out_of_range) return std::nullopt;
  return value;
}

inline std::optional<std::complex<double>> complex_field(const std::string& field) {
  const std::size_t comma = field.find(',');
  if (comma == std::string::npos) return std::nullopt;
  const auto re = number(std::string_view(field).substr(0, comma));
  const auto im = number(std::string_view(field).substr(comma + 1));
  if (!re || !im) return std::nullopt;
  return std::complex<double>(*re, *im);
}

}  // namespace spice_detail

struct SpicePoint {
  double frequency = 0;
  std::complex<double> out;  // V(out) over the 1 V source
};

// The AC sweep of V(out) of `netlist`, used unchanged, read back from the
// simulator's ASCII raw file; empty, with a test failure saying why, when
// the simulator did not run or wrote no such vector.
inline std::vector<SpicePoint> run_ngspice(const std::string& netlist) {
  const TestFolder folder("ngspice");
  folder.write("netlist.cir", netlist);
  const ProcessRun run = spice_detail::run_in(folder, "-r netlist.raw");
  std::ifstream in(folder.path / "netlist.raw");
  std::string line;
  int variables = 0;
  int out = -1;
  while (run.status == 0 && std::getline(in, line) && line != "Values:") {
    if (line.starts_with("No. Variables:")) variables = std::atoi(line.c_str() + 14);
    std::istringstream fields(line);
    int index = 0;
    std::string vector_name;
    if (fields >> index >> vector_name && vector_name == "v(out)") out = index;
  }
  std::vector<SpicePoint> points;
  for (int index = 0; out >= 0 && variables > 0 && in >> index;) {
    SpicePoint point;
    for (int v = 0; v < variables; ++v) {
      std::string field;
      in >> field;
      const auto value = spice_detail::complex_field(field);
      if (!value) {
        ADD_FAILURE() << "ngspice wrote '" << field << "' in point " << index;
        return {};
      }
      if (v == 0) point.frequency = value->real();
      if (v == out) point.out = *value;
    }
    points.push_back(point);
  }
  EXPECT_FALSE(points.empty()) << "ngspice (status " << run.status << ") gave no v(out):\n"
                               << run.out << run.err;
  return points;
}

using NumberRows = std::vector<std::vector<double>>;

inline NumberRows read_number_rows(const std::filesystem::path& path) {
  NumberRows rows;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<double> row;
    for (double x; fields >> x;) row.push_back(x);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// Runs `netlist` (its .end line, if any, is dropped) with `commands` as its
// control block, with copies of the files `beside` (the files it includes)
// in its folder. The commands write their tables with `wrdata out0.txt ...`,
// `wrdata out1.txt ...`; the first `outputs` of them are returned, each as
// rows of numbers (the frequency, then the real and imaginary part of each
// vector, with wr_singlescale set).
inline std::vector<NumberRows> run_ngspice(const std::string& netlist, const std::string& commands,
                                           int outputs,
                                           const std::vector<std::filesystem::path>& beside = {}) {
  const TestFolder folder("ngspice");
  for (const std::filesystem::path& file : beside) {
    std::filesystem::copy_file(file, folder.path / file.filename());
  }
  std::string text;
  std::istringstream lines(netlist);
  for (std::string line; std::getline(lines, line);) {
    if (line != ".end" && line != ".END") text += line + "\n";
  }
  folder.write("netlist.cir", text + ".control\nset wr_singlescale\noption numdgt=17\n" + commands +
                                  "\n.endc\n.end\n");
  // Its exit status is 1 whenever the netlist itself holds no analysis;
  // the tables it wrote are what counts.
  const ProcessRun run = spice_detail::run_in(folder, "");
  std::vector<NumberRows> tables;
  for (int i = 0; i < outputs; ++i) {
    const std::filesystem::path table = folder.path / ("out" + std::to_string(i) + ".txt");
    EXPECT_TRUE(std::filesystem::exists(table))
        << "ngspice (status " << run.status << ") wrote no " << table.filename() << ":\n"
        << run.out << run.err;
    tables.push_back(read_number_rows(table));
  }
  return tables;
}
