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

void add_gain_panels(Figure& figure, const Analyser& a) {
  Curve gain, phase, delay;
  for (std::size_t i = 0; i < a.complete_rows; ++i) {
    const SweepState& row = a.rows[i];
    gain.y.push_back(minors_nonzero(row) ? double(row.gain_db) : NAN);
    phase.y.push_back(row.phase_deg);
    delay.y.push_back(row.group_delay > 0 ? double(row.group_delay) : NAN);
  }
  const char* label = a.current_input ? "Transimpedance (dB re 1 V/A)" : "Gain (dB)";
  figure.panels.push_back(panel(label, Scale::linear, gain));
  figure.panels.push_back(panel("Phase (degrees)", Scale::linear, phase, degrees_per_tick));
  if (a.no_delay == 0) figure.panels.push_back(panel("Group delay (s)", Scale::linear, delay));
}

void add_impedance_panels(Figure& figure, const Analyser& a) {
  Curve magnitude, angle;
  for (std::size_t i = 0; i < a.complete_rows; ++i) {
    const SweepState& row = a.rows[i];
    if (!minors_nonzero(row)) {
      magnitude.y.push_back(NAN);
      angle.y.push_back(NAN);
      continue;
    }
    const Impedance z = row_impedance(a, row);
    magnitude.y.push_back(z.amplitude);
    angle.y.push_back(z.angle);
  }
  figure.panels.push_back(panel("|Z| (Ω)", Scale::logarithmic, magnitude));
  figure.panels.push_back(panel("Angle of Z (degrees)", Scale::linear, angle, degrees_per_tick));
}

}  // namespace

Figure response_figure(const Analyser& a, const std::string& title) {
  Figure figure{
      title, "Frequency (Hz)", a.freq_increment < 0 ? Scale::logarithmic : Scale::linear, {}};
  if (impedance_rows(a)) {
    add_impedance_panels(figure, a);
  } else {
    add_gain_panels(figure, a);
  }
  std::vector<double> frequencies;
  for (std::size_t i = 0; i < a.complete_rows; ++i) frequencies.push_back(a.rows[i].row_frequency);
  for (Panel& p : figure.panels) p.curves[0].x = frequencies;
  return figure;
}
