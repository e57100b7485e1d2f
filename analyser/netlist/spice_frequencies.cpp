/*
 * Turns the sweep of an .ac card into the list of frequencies to analyse, or into the reason there
 * is none. ac_points checks the range first, and the function for each kind of sweep relies on
 * that: the logarithms and ratios need a positive start. Each bounds the count before filling its
 * list.
 */
#include "analyser/netlist/spice_frequencies.h"

#include <cmath>

namespace {

// The simulator's relative tolerance, which widens the end of a decade or
// octave sweep by a thousandth of STOP times the step ratio: a sweep of
// steps finer than that takes a point or more beyond STOP.
constexpr double relative_tolerance = 1e-3;

AcPoints problem(AcProblem p) { return {p, {}}; }

AcPoints decade_points(const AcCard& card) {
  const double ratio = card.stop / card.start;
  // Whole steps only, then stretched to end on stop: 1 to 50 at one point a decade gives
  // floor(1.7) = 1 step of ratio 50. Zero steps must be refused before the division below.
  const double steps = std::floor(card.points * std::log10(ratio));
  if (steps < 1) return problem(AcProblem::shorter_than_one_step);
  if (steps >= max_ac_points) return problem(AcProblem::too_many_points);
  const double step = std::exp(std::log(ratio) / steps);
  const double last = card.stop + step * card.stop * relative_tolerance;
  AcPoints result;
  for (double frequency = card.start; frequency <= last; frequency *= step) {
    result.frequencies.push_back(frequency);
  }
  return result;
}

AcPoints octave_points(const AcCard& card) {
  // Unlike the decade sweep, the ratio is not fitted to the range: 1 to 3 at one point an octave
  // gives 1 and 2 only.
  const double step = std::exp(std::log(2.0) / card.points);
  const double last = card.stop + step * card.stop * relative_tolerance;
  if (card.points * std::log2(last / card.start) >= max_ac_points) {
    return problem(AcProblem::too_many_points);
  }
  AcPoints result;
  for (double frequency = card.start; frequency <= last; frequency *= step) {
    result.frequencies.push_back(frequency);
  }
  return result;
}

AcPoints linear_points(const AcCard& card) {
  if (card.points > max_ac_points) return problem(AcProblem::too_many_points);
  AcPoints result;
  // A single point would make the divisor below zero.
  if (card.points == 1 || card.stop == card.start) {
    result.frequencies.push_back(card.start);
    return result;
  }
  const double step = (card.stop - card.start) / (card.points - 1);
  double frequency = card.start;
  // Counted by i, so rounding in the sum cannot add or drop a point.
  for (int i = 0; i < card.points; ++i, frequency += step) result.frequencies.push_back(frequency);
  return result;
}

}  // namespace

AcPoints ac_points(const AcCard& card) {
  if (card.stop < card.start) return problem(AcProblem::stop_below_start);
  if (card.start <= 0) return problem(AcProblem::start_not_positive);
  if (card.sweep == AcSweep::linear) return linear_points(card);
  if (card.sweep == AcSweep::decade) return decade_points(card);
  return octave_points(card);
}
