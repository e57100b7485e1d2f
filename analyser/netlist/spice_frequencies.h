// The frequencies of a netlist's .ac card, point for point as the simulator
// takes them.
#pragma once

#include <vector>

enum class AcSweep { decade, octave, linear };

struct AcCard {
  AcSweep sweep = AcSweep::decade;
  int points = 1;  // per decade or octave; in all for a linear sweep
  double start = 0;
  double stop = 0;
};

// Beyond this many points a card is refused rather than swept.
constexpr int max_ac_points = 1000000;

enum class AcProblem {
  none,
  start_not_positive,     // the analyser has no response at 0 Hz
  stop_below_start,       // no point at all
  shorter_than_one_step,  // a decade sweep that cannot take one whole step
  too_many_points,
};

struct AcPoints {
  AcProblem problem = AcProblem::none;
  std::vector<double> frequencies;
};

// dec: the whole steps of N per decade that fit between START and STOP,
// floor(N log10(STOP / START)), with the ratio stretched so that a point
// falls on STOP, each point the previous one times the ratio, while within
// STOP plus a thousandth of STOP times the ratio (a step finer than that
// takes points beyond STOP). oct: N points
// per octave from START, each the previous one times 2^(1/N), while within
// STOP plus a thousandth of a step. lin: N points from START to STOP, each
// the previous one plus (STOP - START) / (N - 1); one point when N is 1 or
// STOP equals START.
AcPoints ac_points(const AcCard& card);
