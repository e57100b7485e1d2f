// The analyser's response to netlists against the simulator's AC analysis of
// the same netlists, at the simulator's own frequencies.
#include <gtest/gtest-spi.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "analyser/netlist/spice_netlist.h"
#include "analyser/sweep.h"
#include "analyser/test_analyser.h"
#include "testing/ngspice.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Row {
  Real frequency;
  Real gain_db;
  Real phase_deg;
  bool gain_shown;  // both minors non-zero
};

std::vector<Row> rows;

std::vector<Row> analyser_rows(Analyser& a) {
  rows.clear();
  a.no_delay = 1;
  sweep_rows(a, {[](Analyser& a) {
                   const SweepState& s = a.sweep;
                   rows.push_back({s.row_frequency, s.gain_db, s.phase_deg,
                                   s.minor_out != 0 && s.minor_in != 0});
                 },
                 [](Analyser&) {}});
  return rows;
}

// The simulator's response at each of its frequencies: v(out), or
// v(out) - v(reference), over v(in), or per ampere of a current input.
struct Reference {
  double frequency;
  std::complex<double> ratio;
};

struct Probe {
  std::string out, reference;
  std::string in;  // empty: a current input of 1 A
};

Probe probe_of(const Netlist& netlist) {
  const NetlistElement& source = netlist.elements[netlist.ac_source];
  return {netlist.output->node, netlist.output->reference,
          source.type == 'v' ? netlist.names[source.nodes[0]] : ""};
}

// The netlist without its .control block, and the analysis the simulator
// runs: its ac line when the netlist has no .ac card, else the card.
std::pair<std::string, std::string> without_control(const std::string& text) {
  std::istringstream lines(text);
  std::string kept, analysis = "run";
  bool control = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == ".control") control = true;
    if (!control) kept += line + "\n";
    const std::size_t start = line.find_first_not_of(' ');
    if (control && start != std::string::npos &&
        (line.compare(start, 3, "ac ") == 0 || line.compare(start, 3, "AC ") == 0)) {
      analysis = line;
    }
    if (line == ".endc") control = false;
  }
  return {kept, analysis};
}

std::vector<Reference> simulated(const std::string& netlist, const Probe& probe,
                                 const std::vector<std::filesystem::path>& beside) {
  const auto [text, analysis] = without_control(netlist);
  std::string vectors = " v(" + probe.out + ")";
  if (!probe.reference.empty()) vectors += " v(" + probe.reference + ")";
  if (!probe.in.empty()) vectors += " v(" + probe.in + ")";
  const std::vector<NumberRows> tables =
      run_ngspice(text, analysis + "\nwrdata out0.txt" + vectors, 1, beside);
  std::vector<Reference> references;
  if (tables.empty()) return references;
  const std::size_t columns = 3 + 2 * !probe.reference.empty() + 2 * !probe.in.empty();
  for (const std::vector<double>& r : tables[0]) {
    EXPECT_EQ(r.size(), columns);
    if (r.size() != columns) continue;
    std::complex<double> v(r[1], r[2]);
    std::size_t next = 3;
    if (!probe.reference.empty()) {
      v -= std::complex(r[next], r[next + 1]);
      next += 2;
    }
    if (!probe.in.empty()) v /= std::complex(r[next], r[next + 1]);
    references.push_back({r[0], v});
  }
  return references;
}

double angle_between(double a, double b) { return std::remainder(a - b, 360.0); }

struct Tolerance {
  double db;
  double degrees;
};

struct Worst {
  double db = 0;
  double degrees = 0;
  int compared = 0;
};

// Every file of the examples' netlist folder but the netlists, which the
// netlists may include.
std::vector<std::filesystem::path> included_files() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR "/netlists")) {
    if (entry.path().extension() != ".cir") files.push_back(entry.path());
  }
  return files;
}

// Compares every row whose simulated gain is above -60 dB; the frequencies
// must be the simulator's, point for point. The minors in `precision` bits.
Worst compare(const std::string& name, Tolerance tolerance, int precision = 32) {
  const std::string path = std::string(EXAMPLES_DIR) + "/netlists/" + name;
  const std::string text = read_file(path);
  TestAnalyser t;
  t.a.precision = precision;
  const Netlist netlist = read_netlist_file(path);
  load_netlist(t.a, netlist, {});
  const std::vector<Row> got = analyser_rows(t.a);
  const std::vector<Reference> want = simulated(text, probe_of(netlist), included_files());
  Worst worst;
  EXPECT_EQ(got.size(), want.size()) << name;
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    EXPECT_EQ(got[i].frequency, stored(want[i].frequency)) << name << " row " << i;
    const double want_db = 20 * std::log10(std::abs(want[i].ratio));
    if (want_db < -60) continue;
    const double want_deg = std::arg(want[i].ratio) * 180 / std::numbers::pi;
    EXPECT_TRUE(got[i].gain_shown) << name << " at " << got[i].frequency;
    const double db = std::fabs(got[i].gain_db - want_db);
    const double degrees = std::fabs(angle_between(got[i].phase_deg, want_deg));
    EXPECT_LE(db, tolerance.db) << name << " at " << got[i].frequency << " Hz";
    EXPECT_LE(degrees, tolerance.degrees) << name << " at " << got[i].frequency << " Hz";
    worst.db = std::max(worst.db, db);
    worst.degrees = std::max(worst.degrees, degrees);
    ++worst.compared;
  }
  std::printf("%-24s %d bits %3d rows compared, worst %.2e dB, %.2e degrees\n", name.c_str(),
              precision, worst.compared, worst.db, worst.degrees);
  return worst;
}

struct ESourceCase {
  const char* lines;
  double gain;  // of the ideal source
};

// The E source of `c` driven by 1 V, its output's gain and phase in
// `precision` bits within `within` dB and degrees of the ideal source.
void expect_ideal_gain(const ESourceCase& c, int precision, double within) {
  SCOPED_TRACE(c.lines);
  const std::string text =
      std::string("t\nV1 in 0 AC 1\n") + c.lines + "\n.ac lin 3 100 10k\n.print ac v(out)\n";
  TestAnalyser t;
  t.a.precision = precision;
  load_netlist(t.a, read_netlist(text, "t.cir"), {});
  const std::vector<Row> got = analyser_rows(t.a);
  ASSERT_EQ(got.size(), 3u);
  for (const Row& row : got) {
    EXPECT_NEAR(row.gain_db, 20 * std::log10(c.gain), within) << row.frequency << " Hz";
    EXPECT_NEAR(row.phase_deg, 0, within) << row.frequency << " Hz";
  }
}

// An E source is the op-amp element behind a small output resistance; its
// gain into loads of a kilohm and more, to ground, between two outputs and
// from an output off ground, against the ideal source's closed form.
TEST(ESource, LoadsOfAKilohmAndMoreWithinAHundredthOfADecibel) {
  const ESourceCase cases[] = {
      {"E1 out 0 in 0 2\nRL out 0 1k", 2},
      {"E1 out 0 in 0 2\nRL out 0 10k", 2},
      {"E1 out 0 in 0 2\nRL out 0 1meg", 2},
      {"E1 out 0 in 0 2\nE2 b 0 in 0 1\nRL out b 1k", 2},
      {"E1 out 0 in 0 2\nE2 b 0 in 0 1\nRL out b 1meg", 2},
      // Off ground: the same current through RL and RM, so RL takes its share of 2 V.
      {"E1 out m in 0 2\nRM m 0 1k\nRL out 0 1k", 1},
      {"E1 out m in 0 2\nRM m 0 3k\nRL out 0 1k", 0.5},
  };
  for (const ESourceCase& c : cases) expect_ideal_gain(c, 32, 0.01);
}

// In 64 bits the output resistance is far smaller: a 1 ohm load to ground
// and a megohm on both sides of an output off ground within 0.001 dB.
TEST(ESource, InSixtyFourBitsLoadsFromAnOhmToAMegohm) {
  const ESourceCase cases[] = {
      {"E1 out 0 in 0 2\nRL out 0 1", 2},
      {"E1 out 0 in 0 2\nRL out 0 50", 2},
      {"E1 out 0 in 0 2\nE2 b 0 in 0 1\nRL out b 1", 2},
      {"E1 out m in 0 2\nRM m 0 1meg\nRL out 0 1meg", 1},
      {"E1 out m in 0 2\nRM m 0 3meg\nRL out 0 1meg", 0.5},
      {"E1 out m in 0 2\nRM m 0 1\nRL out 0 3", 1.5},
  };
  for (const ESourceCase& c : cases) expect_ideal_gain(c, 64, 0.001);
}

constexpr Tolerance passive{0.001, 0.01};
constexpr Tolerance with_e_sources{0.01, 0.1};

class AgainstSimulator : public testing::TestWithParam<std::pair<const char*, Tolerance>> {
 protected:
  void SetUp() override {
    if (!ngspice_installed()) GTEST_SKIP() << "ngspice is not installed";
  }
};

TEST_P(AgainstSimulator, GainAndPhaseAtTheSimulatorsFrequencies) {
  for (const int precision : {32, 64}) {
    const Worst worst = compare(GetParam().first, GetParam().second, precision);
    EXPECT_GT(worst.compared, 10) << precision << " bits";
  }
}

// Networks whose values spread beyond what 32 bits keep apart: in 64 bits
// within a hundredth of a decibel and a tenth of a degree of the simulator
// at every point above -60 dB; the micro-ohm links are far off in 32, and
// so are E sources into a 31.6 ohm load (their 32-bit output resistance) and
// a line beside an open stub at the stub's half wave (its entries swamp the
// line's where they are added in 32 bits).
TEST(WideSpread, SixtyFourBitsAgreeWithTheSimulator) {
  if (!ngspice_installed()) GTEST_SKIP() << "ngspice is not installed";
  constexpr Tolerance goal{0.01, 0.1};
  for (const char* name :
       {"micro-ohms.cir", "wide-band-pass.cir", "lattice-all-pass.cir", "stub-notch.cir"}) {
    EXPECT_GT(compare(name, goal, 64).compared, 10) << name;
  }
  // The 32-bit rows fail the comparison; what matters is by how much.
  Worst thirty_two;
  {
    testing::TestPartResultArray failures;
    const testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    thirty_two = compare("micro-ohms.cir", goal, 32);
  }
  EXPECT_GT(thirty_two.db, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Netlists, AgainstSimulator,
    testing::Values(
        std::pair{"rc-ladder.cir", passive}, std::pair{"lc-ladder.cir", passive},
        std::pair{"twin-t.cir", passive}, std::pair{"g-amplifier.cir", passive},
        std::pair{"line-stub.cir", passive}, std::pair{"supplies.cir", passive},
        std::pair{"suffixes.cir", passive}, std::pair{"sallen-key.cir", with_e_sources},
        std::pair{"e-buffer.cir", with_e_sources},
        std::pair{"nested-subcircuits.cir", with_e_sources},
        std::pair{"library.cir", with_e_sources}, std::pair{"coupled-inductors.cir", passive},
        std::pair{"current-input.cir", passive}, std::pair{"bridge.cir", passive},
        std::pair{"control-block.cir", passive}, std::pair{"untyped-print.cir", passive},
        std::pair{"manual-rc.cir", passive}, std::pair{"manual-current-source.cir", passive},
        std::pair{"manual-param-filter.cir", passive}, std::pair{"manual-three-coils.cir", passive},
        std::pair{"bridged-t.cir", passive}, std::pair{"butterworth-ladder.cir", passive},
        std::pair{"double-tuned.cir", passive}, std::pair{"gyrator.cir", passive},
        std::pair{"t-sections.cir", passive}, std::pair{"norton-tank.cir", passive},
        std::pair{"numbered-nodes.cir", passive}, std::pair{"series-rlc.cir", passive},
        std::pair{"mfb-band-pass.cir", with_e_sources},
        std::pair{"sallen-key-high-pass.cir", with_e_sources},
        std::pair{"state-variable.cir", with_e_sources},
        std::pair{"twin-t-param.cir", with_e_sources},
        std::pair{"inverting-amplifier.cir", with_e_sources}),
    [](const auto& info) {
      std::string name = info.param.first;
      name = name.substr(0, name.find('.'));
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

}  // namespace
