#include "analyser/netlist/spice_frequencies.h"

#include <cmath>
#include <string>

#include "testing/ngspice.h"

namespace {

struct Card {
  const char* text;  // as on the .ac line
  AcCard card;
};

// Cards whose point lists differ from N per decade from START: STOP off the
// decade grid, on it, one point short of the next step, steps so fine that
// the end's tolerance holds more of them, octaves that do not reach STOP,
// and linear lists of one point.
const Card cards[] = {
    {"dec 5 1 500", {AcSweep::decade, 5, 1, 500}},
    {"dec 5 1 1000", {AcSweep::decade, 5, 1, 1000}},
    {"dec 5 3 1000", {AcSweep::decade, 5, 3, 1000}},
    {"dec 5 1 630.9573", {AcSweep::decade, 5, 1, 630.9573}},
    {"dec 5 1 630.96", {AcSweep::decade, 5, 1, 630.96}},
    {"dec 7 2.3 4567", {AcSweep::decade, 7, 2.3000000000000003, 4567}},
    {"dec 5 2.3 2300", {AcSweep::decade, 5, 2.3000000000000003, 2300}},
    {"dec 1 1 10.01", {AcSweep::decade, 1, 1, 10.01}},
    {"dec 2000 1 10", {AcSweep::decade, 2000, 1, 10}},
    {"dec 3000 1 10", {AcSweep::decade, 3000, 1, 10}},
    {"dec 5000 1 10", {AcSweep::decade, 5000, 1, 10}},
    {"oct 2 1 10", {AcSweep::octave, 2, 1, 10}},
    {"oct 2 1 11.2977", {AcSweep::octave, 2, 1, 11.2977}},
    {"oct 2 1 11.2978", {AcSweep::octave, 2, 1, 11.2978}},
    {"oct 3 1 100", {AcSweep::octave, 3, 1, 100}},
    {"lin 5 1 2", {AcSweep::linear, 5, 1, 2}},
    {"lin 7 0.1 0.7", {AcSweep::linear, 7, 0.1, 0.70000000000000007}},
    {"lin 1 1 2", {AcSweep::linear, 1, 1, 2}},
    {"lin 3 5 5", {AcSweep::linear, 3, 5, 5}},
};

TEST(AcPoints, CountsAndEnds) {
  struct Expected {
    std::size_t count;
    double last;
  };
  // As the simulator lists them.
  const Expected expected[] = {
      {14, 500},
      {16, 1000},
      {13, 1000},
      {14, 630.9573},
      {15, 630.96},
      {24, 4567},
      {16, 2300},
      {2, 10.01},
      // Steps finer than a thousandth: points beyond STOP.
      {2001, 10},
      {3002, 10.007678},
      {5003, 10.009215},
      {7, 8},
      {7, 8},
      {8, 11.313708},
      {20, 80.634947},
      {5, 2},
      {7, 0.7},
      {1, 1},
      {1, 5},
  };
  for (std::size_t i = 0; i < std::size(cards); ++i) {
    const AcPoints points = ac_points(cards[i].card);
    ASSERT_EQ(points.problem, AcProblem::none) << cards[i].text;
    ASSERT_EQ(points.frequencies.size(), expected[i].count) << cards[i].text;
    EXPECT_EQ(points.frequencies.front(), cards[i].card.start) << cards[i].text;
    EXPECT_NEAR(points.frequencies.back(), expected[i].last, expected[i].last * 1e-7)
        << cards[i].text;
  }
}

TEST(AcPoints, DecadeRatioStretchedToReachStop) {
  // 13 steps of 500^(1/13), not 14 of 10^(1/5).
  const AcPoints points = ac_points({AcSweep::decade, 5, 1, 500});
  ASSERT_EQ(points.frequencies.size(), 14u);
  EXPECT_DOUBLE_EQ(points.frequencies[1], std::pow(500.0, 1.0 / 13));
}

TEST(AcPoints, CardsWithoutPoints) {
  struct Case {
    AcCard card;
    AcProblem problem;
  };
  const Case cases[] = {
      {{AcSweep::decade, 5, 0, 10}, AcProblem::start_not_positive},
      {{AcSweep::octave, 5, -1, 10}, AcProblem::start_not_positive},
      {{AcSweep::linear, 3, 0, 10}, AcProblem::start_not_positive},
      {{AcSweep::decade, 5, 10, 1}, AcProblem::stop_below_start},
      {{AcSweep::linear, 5, 2, 1}, AcProblem::stop_below_start},
      {{AcSweep::decade, 5, 1, 1}, AcProblem::shorter_than_one_step},
      {{AcSweep::decade, 1, 1, 9.99}, AcProblem::shorter_than_one_step},
      {{AcSweep::decade, 1000000, 1, 1e6}, AcProblem::too_many_points},
      {{AcSweep::octave, 1000000, 1, 4}, AcProblem::too_many_points},
  };
  for (const Case& c : cases) EXPECT_EQ(ac_points(c.card).problem, c.problem);
}

// The same cards through the simulator: every point, rounded to 32 bits as
// the analyser keeps it, is the simulator's.
TEST(AcPoints, TheSimulatorsPoints) {
  if (!ngspice_installed()) GTEST_SKIP() << "ngspice is not installed";
  const std::string netlist = "points\nV1 in 0 AC 1\nR1 in 0 1k\n";
  std::string commands;
  for (std::size_t i = 0; i < std::size(cards); ++i) {
    commands +=
        std::string("ac ") + cards[i].text + "\nwrdata out" + std::to_string(i) + ".txt v(in)\n";
  }
  const std::vector<NumberRows> tables = run_ngspice(netlist, commands, int(std::size(cards)));
  ASSERT_EQ(tables.size(), std::size(cards));
  for (std::size_t i = 0; i < std::size(cards); ++i) {
    const std::vector<double> ours = ac_points(cards[i].card).frequencies;
    ASSERT_EQ(ours.size(), tables[i].size()) << cards[i].text;
    for (std::size_t k = 0; k < ours.size(); ++k) {
      EXPECT_EQ(float(ours[k]), float(tables[i][k][0])) << cards[i].text << " point " << k;
      EXPECT_NEAR(ours[k], tables[i][k][0], ours[k] * 1e-13) << cards[i].text << " point " << k;
    }
  }
}

}  // namespace
