// The SPICE simulator as an independent reference in the tests: ngspice -b
// runs a netlist with a control block, whose wrdata files are read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline bool ngspice_available() { return std::system("command -v ngspice >/dev/null 2>&1") == 0; }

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
// control block in a fresh directory. The commands write their tables with
// `wrdata out0.txt ...`, `wrdata out1.txt ...`; the first `outputs` of them
// are returned, each as rows of numbers (the frequency, then the real and
// imaginary part of each vector, with wr_singlescale set).
inline std::vector<NumberRows> run_ngspice(const std::string& netlist, const std::string& commands,
                                           int outputs) {
  std::string dir_template =
      (std::filesystem::temp_directory_path() / "analyser-ngspice-XXXXXX").string();
  const char* made = mkdtemp(dir_template.data());
  EXPECT_NE(made, nullptr);
  if (made == nullptr) return {};
  const std::filesystem::path dir(made);
  {
    std::ofstream file(dir / "netlist.cir");
    std::istringstream lines(netlist);
    for (std::string line; std::getline(lines, line);) {
      if (line == ".end" || line == ".END") continue;
      file << line << "\n";
    }
    file << ".control\nset wr_singlescale\noption numdgt=17\n" << commands << "\n.endc\n.end\n";
  }
  const std::string command =
      "cd '" + dir.string() + "' && ngspice -b netlist.cir >ngspice.log 2>&1";
  // Its exit status is 1 whenever the netlist itself holds no analysis;
  // the tables it wrote are what counts.
  const int status = std::system(command.c_str());
  std::vector<NumberRows> tables;
  for (int i = 0; i < outputs; ++i) {
    const std::filesystem::path table = dir / ("out" + std::to_string(i) + ".txt");
    std::ifstream log(dir / "ngspice.log");
    EXPECT_TRUE(std::filesystem::exists(table))
        << command << " (status " << status << ") wrote no " << table << ":\n"
        << log.rdbuf();
    tables.push_back(read_number_rows(table));
  }
  std::filesystem::remove_all(dir);
  return tables;
}
