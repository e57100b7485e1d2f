// The designer's exports checked across programs: circuit-analyser, run on
// the --circuit datafile, against the SPICE simulator run on the --spice
// netlist of the same design. The analyser computes in 32-bit floating point,
// the simulator in double; they must agree within 0.1 dB wherever the gain is
// within 3 dB of its peak, and within 1 dB down to 40 dB below it. The
// analyser reading the --spice netlist itself (its op-amp a subcircuit, in 64
// bits as every netlist by default) must agree with the simulator within
// 0.01 dB and 0.1 degree at the simulator's own frequencies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "testing/ngspice.h"
#include "testing/test_process.h"

namespace {

namespace fs = std::filesystem;

struct Row {
  double frequency = 0;
  double gain_db = NAN;
  double phase_deg = NAN;
};

std::vector<Row> analyser_rows(const fs::path& csv) {
  std::vector<Row> rows;
  std::ifstream in(csv);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string frequency, gain, phase;
    std::getline(fields, frequency, ',');
    std::getline(fields, gain, ',');
    std::getline(fields, phase, ',');
    rows.push_back({std::stod(frequency), gain.empty() ? NAN : std::stod(gain),
                    phase.empty() ? NAN : std::stod(phase)});
  }
  return rows;
}

// The simulator's gain at `f`, between its two nearest points on the
// logarithm of the frequency; the two lists share one grid, and the
// analyser's 32-bit frequencies lie a hair off its points.
double simulated_db(const std::vector<SpicePoint>& points, double f) {
  const auto above =
      std::lower_bound(points.begin(), points.end(), f,
                       [](const SpicePoint& p, double x) { return p.frequency < x; });
  const std::size_t i = std::clamp<std::size_t>(above - points.begin(), 1, points.size() - 1);
  const SpicePoint& a = points[i - 1];
  const SpicePoint& b = points[i];
  const double t = std::log(f / a.frequency) / std::log(b.frequency / a.frequency);
  const double ga = 20 * std::log10(std::abs(a.out));
  const double gb = 20 * std::log10(std::abs(b.out));
  return ga + t * (gb - ga);
}

struct Design {
  const char* name;
  const char* options;
};

// Every family, orders 1, 2, 5 and 8, narrow and wide bands, both gain
// modes, designed and standard-value parts.
const Design designs[] = {
    {"butterworth-1", "--order 1 --centre 1000 --bandwidth 500 --gbw 1 --total-gain 1 --c1 10000"},
    {"butterworth-2-narrow",
     "--order 2 --centre 1000 --bandwidth 20 --gbw 1 --total-gain 10 --c1 10000 --series E96"},
    {"chebyshev-5",
     "--family chebyshev --ripple 1 --order 5 --centre 10000 --bandwidth 1000 --gbw 3 "
     "--total-gain 10 --c1 2200"},
    {"chebyshev-8-3db",
     "--family chebyshev --ripple 0.5 --bandwidth-type 3db --order 8 --centre 20000 "
     "--bandwidth 2000 --gbw 10 --total-gain 100 --c1 1000"},
    {"bessel-5",
     "--family bessel --order 5 --centre 5000 --bandwidth 2000 --gbw 3 --stage-gain 2 "
     "--c1 2200"},
    {"poles-2",
     "--family poles --order 2 --pole 0.6,0.8 --centre 1000 --bandwidth 300 --gbw 1 "
     "--stage-gain 1,3 --c1 4700,10000"},
    {"butterworth-8-wide",
     "--order 8 --centre 2000 --bandwidth 3000 --correct-centre --gbw 10 --total-gain 0.5 "
     "--gain-split auto --c1 10000 --series E24"},
};

TEST(DesignerExports, AnalyserOnTheDatafileAgreesWithTheSimulatorOnTheNetlist) {
  if (!ngspice_installed()) GTEST_SKIP() << "ngspice is not installed";
  const TestFolder folder("exports");
  for (const Design& d : designs) {
    SCOPED_TRACE(d.name);
    const std::string netlist = folder.file(std::string(d.name) + ".cir");
    const std::string datafile = folder.file(std::string(d.name) + ".dat");
    const std::string csv = folder.file(std::string(d.name) + ".csv");
    ASSERT_EQ(shell(std::string("'" DESIGNER "' ") + d.options + " --spice '" + netlist +
                    "' --circuit '" + datafile + "' >/dev/null"),
              0);
    ASSERT_EQ(shell("'" ANALYSER "' '" + datafile + "' --csv '" + csv + "' >/dev/null"), 0);
    const std::vector<SpicePoint> points = run_ngspice(contents(netlist));
    const std::vector<Row> rows = analyser_rows(csv);
    ASSERT_GE(rows.size(), 200U);
    // The simulator may go a few steps past the end; every row lies on its
    // grid all the same.
    ASSERT_GE(points.size(), rows.size());

    double peak = -INFINITY;
    for (const SpicePoint& p : points) peak = std::max(peak, 20 * std::log10(std::abs(p.out)));
    double near_peak = 0, skirts = 0;
    for (const Row& row : rows) {
      const double simulated = simulated_db(points, row.frequency);
      if (simulated < peak - 40) continue;
      ASSERT_TRUE(std::isfinite(row.gain_db)) << row.frequency << " Hz";
      const double difference = std::abs(row.gain_db - simulated);
      (simulated >= peak - 3 ? near_peak : skirts) =
          std::max(simulated >= peak - 3 ? near_peak : skirts, difference);
    }
    EXPECT_LT(near_peak, 0.1);
    EXPECT_LT(skirts, 1);
    RecordProperty(std::string(d.name) + "_within_3dB", std::to_string(near_peak));
    RecordProperty(std::string(d.name) + "_within_40dB", std::to_string(skirts));
  }
}

TEST(DesignerExports, AnalyserOnTheNetlistAgreesWithTheSimulatorWithinAHundredthOfADecibel) {
  if (!ngspice_installed()) GTEST_SKIP() << "ngspice is not installed";
  const TestFolder folder("netlists");
  for (const Design& d : designs) {
    SCOPED_TRACE(d.name);
    const std::string netlist = folder.file(std::string(d.name) + ".cir");
    const std::string csv = folder.file(std::string(d.name) + ".csv");
    ASSERT_EQ(
        shell(std::string("'" DESIGNER "' ") + d.options + " --spice '" + netlist + "' >/dev/null"),
        0);
    ASSERT_EQ(shell("'" ANALYSER "' --spice --output out '" + netlist + "' --csv '" + csv +
                    "' >/dev/null"),
              0);
    const std::vector<SpicePoint> points = run_ngspice(contents(netlist));
    const std::vector<Row> rows = analyser_rows(csv);
    ASSERT_EQ(rows.size(), points.size());
    double worst_db = 0, worst_degrees = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_NEAR(rows[i].frequency, points[i].frequency, points[i].frequency * 1e-6);
      const double db = 20 * std::log10(std::abs(points[i].out));
      if (db < -60) continue;
      const double degrees = std::arg(points[i].out) * 180 / std::numbers::pi;
      worst_db = std::max(worst_db, std::abs(rows[i].gain_db - db));
      worst_degrees =
          std::max(worst_degrees, std::abs(std::remainder(rows[i].phase_deg - degrees, 360.0)));
    }
    EXPECT_LT(worst_db, 0.01);
    EXPECT_LT(worst_degrees, 0.1);
    RecordProperty(std::string(d.name) + "_db", std::to_string(worst_db));
    RecordProperty(std::string(d.name) + "_degrees", std::to_string(worst_degrees));
  }
}

}  // namespace
