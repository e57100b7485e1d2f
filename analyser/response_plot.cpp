#include "analyser/response_plot.h"

#include <cmath>

#include "analyser/result_tables.h"

namespace {

constexpr double degrees_per_tick = 45;

Panel panel(const std::string& label, Scale scale, const Curve& curve, double multiple = 0) {
  Panel p{label, scale, {curve}};
  p.y_tick_multiple = multiple;
  return p;
}

// The frequency where an angle that steps from `from` past ±180 degrees to
// `to` crosses the edge, between `f1` and `f2`: on a logarithmic axis, where
// the curve's straight line crosses it on the picture.
double crossing(double f1, double from, double f2, double to, Scale scale) {
  const double unwrapped = to + (from > 0 ? 360 : -360);
  const double edge = from > 0 ? 180 : -180;
  const double t = (edge - from) / (unwrapped - from);
  if (scale == Scale::logarithmic && f1 > 0 && f2 > 0) {
    return std::exp(std::log(f1) + t * (std::log(f2) - std::log(f1)));
  }
  return f1 + t * (f2 - f1);
}

// An angle curve over the frequencies: a step of more than half a turn
// between two rows is a wrap past ±180, drawn to the edge and resumed from
// the other one instead of as a line across the whole panel.
Curve angle_curve(const std::vector<double>& frequencies, const std::vector<double>& angles,
                  Scale scale) {
  Curve curve;
  for (std::size_t i = 0; i < angles.size(); ++i) {
    const bool wraps = i > 0 && std::isfinite(angles[i - 1]) && std::isfinite(angles[i]) &&
                       std::fabs(angles[i] - angles[i - 1]) > 180;
    if (wraps) {
      const double from = angles[i - 1];
      const double f = crossing(frequencies[i - 1], from, frequencies[i], angles[i], scale);
      const double edge = from > 0 ? 180 : -180;
      curve.x.insert(curve.x.end(), {f, f, f});
      curve.y.insert(curve.y.end(), {edge, NAN, -edge});
    }
    curve.x.push_back(frequencies[i]);
    curve.y.push_back(angles[i]);
  }
  return curve;
}

Curve curve_over(const std::vector<double>& frequencies, const std::vector<double>& y) {
  Curve curve;
  curve.x = frequencies;
  curve.y = y;
  return curve;
}

void add_gain_panels(Figure& figure, const Analyser& a, const std::vector<double>& frequencies) {
  std::vector<double> gain, phase, delay;
  for (std::size_t i = 0; i < a.complete_rows; ++i) {
    const SweepState& row = a.rows[i];
    // A row shown as "inf" has neither gain nor phase.
    gain.push_back(minors_nonzero(row) ? double(row.gain_db) : NAN);
    phase.push_back(minors_nonzero(row) ? double(row.phase_deg) : NAN);
    delay.push_back(row.group_delay > 0 ? double(row.group_delay) : NAN);
  }
  const char* label = a.current_input ? "Transimpedance (dB re 1 V/A)" : "Gain (dB)";
  figure.panels.push_back(panel(label, Scale::linear, curve_over(frequencies, gain)));
  figure.panels.push_back(panel("Phase (degrees)", Scale::linear,
                                angle_curve(frequencies, phase, figure.x_scale), degrees_per_tick));
  if (a.no_delay == 0) {
    figure.panels.push_back(
        panel("Group delay (s)", Scale::linear, curve_over(frequencies, delay)));
  }
}

void add_impedance_panels(Figure& figure, const Analyser& a,
                          const std::vector<double>& frequencies) {
  std::vector<double> magnitude, angle;
  for (std::size_t i = 0; i < a.complete_rows; ++i) {
    const SweepState& row = a.rows[i];
    if (!minors_nonzero(row)) {
      magnitude.push_back(NAN);
      angle.push_back(NAN);
      continue;
    }
    const Impedance z = row_impedance(a, row);
    magnitude.push_back(z.amplitude);
    angle.push_back(z.angle);
  }
  figure.panels.push_back(panel("|Z| (Ω)", Scale::logarithmic, curve_over(frequencies, magnitude)));
  figure.panels.push_back(panel("Angle of Z (degrees)", Scale::linear,
                                angle_curve(frequencies, angle, figure.x_scale), degrees_per_tick));
}

}  // namespace

Figure response_figure(const Analyser& a, const std::string& title) {
  Figure figure{
      title, "Frequency (Hz)", a.freq_increment < 0 ? Scale::logarithmic : Scale::linear, {}};
  std::vector<double> frequencies;
  for (std::size_t i = 0; i < a.complete_rows; ++i) frequencies.push_back(a.rows[i].row_frequency);
  if (impedance_rows(a)) {
    add_impedance_panels(figure, a, frequencies);
  } else {
    add_gain_panels(figure, a, frequencies);
  }
  return figure;
}
