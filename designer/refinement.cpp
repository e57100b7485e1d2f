/*
 * Adjusts a section's resistors until its measured Fs, Q and gain meet the aim. refine_section
 * works on logarithms of the resistors: residual measures how far a trial is off, newton_step
 * proposes the next trial from numerical slopes, and the loop halves any step that does not
 * improve the largest error. Capacitors and the other parts pass through from the start section
 * unchanged.
 */
#include "designer/refinement.h"

#include <array>
#include <cmath>

#include "designer/local_figures.h"
#include "designer/plain_maths.h"

namespace {

constexpr int figures_count = 3;
constexpr int most_steps = 12;
constexpr double close_enough = 1E-9;
// Looser than close_enough, which ends the loop early: a search that stalls between the two still
// counts as a success.
constexpr double good_enough = 1E-7;
constexpr double difference_step = 1E-5;

using Residual = std::array<double, figures_count>;

// The unknowns: the logarithms of R1, R2, R3 and, with R4 and R5, of K - 1.
struct Unknowns {
  // The fourth place is used only when count is 4.
  std::array<double, 4> x{};
  int count = 3;
};

Unknowns unknowns_of(const SectionParts& parts) {
  Unknowns u;
  // With logarithms any step gives a positive resistor back, and equal steps are equal relative
  // changes. The resistors must be above 0, which refine_section checks first.
  for (int i = 0; i < 3; ++i) u.x[std::size_t(i)] = plain_log(parts.r[std::size_t(i + 1)]);
  if (parts.r[4] > 0 && parts.r[5] > 0) {
    u.x[3] = plain_log(parts.r[4] / parts.r[5]);
    u.count = 4;
  }
  return u;
}

SectionParts parts_of(const Unknowns& u, SectionParts parts) {
  for (int i = 0; i < 3; ++i) parts.r[std::size_t(i + 1)] = plain_exp(u.x[std::size_t(i)]);
  if (u.count == 4) {
    // K depends on the ratio alone, so R5 is fixed and R4 follows: 210 over 4870 ohm becomes about
    // 431.2 over 10000.
    parts.r[5] = 10000;
    parts.r[4] = parts.r[5] * plain_exp(u.x[3]);
  }
  return parts;
}

std::optional<Residual> residual(const Unknowns& u, const SectionParts& base,
                                 const PartsModel& model, const SectionFigures& aim) {
  const std::optional<SectionFigures> got = measure_near(parts_of(u, base), model, aim);
  if (!got) return std::nullopt;
  // Each entry is 0 when its figure is met, and close to the relative error otherwise: a Q 1% high
  // gives 0.00995.
  return Residual{plain_log(got->fs / aim.fs), plain_log(got->q / aim.q),
                  plain_log(got->gain / aim.gain)};
}

double largest(const Residual& r) {
  double most = 0;
  for (const double v : r) most = std::max(most, std::abs(v));
  return most;
}

// The 3 x 3 system a y = b by elimination with partial pivoting; false when
// it is singular.
bool solve3(std::array<std::array<double, 3>, 3> a, std::array<double, 3>& b) {
  for (int k = 0; k < 3; ++k) {
    int pivot = k;
    for (int i = k + 1; i < 3; ++i) {
      if (std::abs(a[i][k]) > std::abs(a[pivot][k])) pivot = i;
    }
    if (a[pivot][k] == 0) return false;
    // Rows move together with their right-hand sides. On return b holds the solution y.
    std::swap(a[k], a[pivot]);
    std::swap(b[k], b[pivot]);
    for (int i = k + 1; i < 3; ++i) {
      const double factor = a[i][k] / a[k][k];
      for (int j = k; j < 3; ++j) a[i][j] -= factor * a[k][j];
      b[i] -= factor * b[k];
    }
  }
  for (int i = 2; i >= 0; --i) {
    for (int j = i + 1; j < 3; ++j) b[i] -= a[i][j] * b[j];
    b[i] /= a[i][i];
  }
  return true;
}

// The least-norm Newton step: dx = -J^T (J J^T)^-1 r.
std::optional<Unknowns> newton_step(const Unknowns& u, const Residual& r, const SectionParts& base,
                                    const PartsModel& model, const SectionFigures& aim) {
  std::array<std::array<double, 4>, 3> jacobian{};
  for (int j = 0; j < u.count; ++j) {
    Unknowns above = u, below = u;
    above.x[std::size_t(j)] += difference_step;
    below.x[std::size_t(j)] -= difference_step;
    // Slopes from both sides cancel the error of first order in the step. This costs two
    // measurements per unknown, eight with K, and one that fails gives up the whole step.
    const std::optional<Residual> ra = residual(above, base, model, aim);
    const std::optional<Residual> rb = residual(below, base, model, aim);
    if (!ra || !rb) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
      jacobian[i][std::size_t(j)] = ((*ra)[i] - (*rb)[i]) / (2 * difference_step);
    }
  }
  // J J^T is 3 x 3 with three or four unknowns, so one solver serves both. With four, many steps
  // would meet the three figures, and this form gives the shortest.
  std::array<std::array<double, 3>, 3> normal{};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      for (int j = 0; j < u.count; ++j) normal[i][k] += jacobian[i][j] * jacobian[k][j];
    }
  }
  std::array<double, 3> y = r;
  if (!solve3(normal, y)) return std::nullopt;
  Unknowns next = u;
  for (int j = 0; j < u.count; ++j) {
    for (int i = 0; i < 3; ++i) next.x[std::size_t(j)] -= jacobian[i][j] * y[i];
  }
  return next;
}

}  // namespace

std::optional<SectionParts> refine_section(const SectionParts& start, const PartsModel& model,
                                           const SectionFigures& aim) {
  for (int i = 1; i <= 3; ++i) {
    // Written as a negation so that NaN is turned away too. R4 and R5 may be 0 below, which stands
    // for K = 1.
    if (!(start.r[i] > 0)) return std::nullopt;
  }
  if (start.r[4] < 0 || start.r[5] < 0) return std::nullopt;
  Unknowns u = unknowns_of(start);
  std::optional<Residual> r = residual(u, start, model, aim);
  for (int step = 0; r && largest(*r) > close_enough && step < most_steps; ++step) {
    const std::optional<Unknowns> next = newton_step(u, *r, start, model, aim);
    if (!next) break;
    // Halve a step that leaves the figures worse or unmeasurable.
    Unknowns trial = *next;
    std::optional<Residual> rt = residual(trial, start, model, aim);
    for (int half = 0; half < 20 && (!rt || largest(*rt) >= largest(*r)); ++half) {
      for (int j = 0; j < u.count; ++j) {
        // Goes halfway back towards u, the last accepted point; 20 halvings cut the step to about
        // a millionth.
        trial.x[std::size_t(j)] = (trial.x[std::size_t(j)] + u.x[std::size_t(j)]) / 2;
      }
      rt = residual(trial, start, model, aim);
    }
    // Leaves u and r at the best point so far, for the final check to judge.
    if (!rt || largest(*rt) >= largest(*r)) break;
    u = trial;
    r = rt;
  }
  if (!r || largest(*r) > good_enough) return std::nullopt;
  return parts_of(u, start);
}
