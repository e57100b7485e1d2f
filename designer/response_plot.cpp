#include "designer/response_plot.h"

#include <algorithm>
#include <cmath>

#include "designer/plain_maths.h"

namespace {

// The gain panel shows the top 80 dB: the pass band, the skirts and the
// sections' peaks, not the depths far outside the band.
constexpr double gain_range_db = 80;

struct DelayUnit {
  double scale;
  const char* label;
};

DelayUnit delay_unit(const std::vector<double>& delays) {
  double largest = 0;
  for (const double d : delays) {
    if (std::isfinite(d)) largest = std::max(largest, std::abs(d));
  }
  if (largest >= 1) return {1, "Group delay (s)"};
  if (largest >= 1E-3) return {1E3, "Group delay (ms)"};
  return {1E6, "Group delay (µs)"};
}

double highest(const std::vector<Curve>& curves) {
  double top = -INFINITY;
  for (const Curve& c : curves) {
    for (const double y : c.y) {
      if (std::isfinite(y)) top = std::max(top, y);
    }
  }
  return top;
}

}  // namespace

Figure response_figure(const BatchDesign& batch, const FrequencySpan& span,
                       const std::string& title, std::string_view parts) {
  const std::vector<double> f = span_frequencies(span);
  const PartsModel model = design_model(batch.design);
  const auto ideal = [&](double x) { return ideal_response(batch.design, batch.gain_at_ff, x); };

  Curve filter{"Filter from its " + std::string(parts), f, {}, Stroke::solid};
  Curve target{"Ideal band-pass", f, {}, Stroke::dashed};
  std::vector<Curve> sections;
  for (std::size_t k = 0; k < batch.parts.size(); ++k) {
    sections.push_back({k == 0 ? "Each section" : "", f, {}, Stroke::faint});
  }
  Curve delay{"Filter from its " + std::string(parts), f, {}, Stroke::solid};
  Curve target_delay{"Ideal band-pass", f, {}, Stroke::dashed};
  for (const double x : f) {
    filter.y.push_back(decibels(cascade_response(batch.parts, model, x)));
    target.y.push_back(decibels(ideal(x)));
    for (std::size_t k = 0; k < batch.parts.size(); ++k) {
      sections[k].y.push_back(decibels(section_response(batch.parts[k], model, x)));
    }
    delay.y.push_back(cascade_delay(batch.parts, model, x));
    target_delay.y.push_back(group_delay(ideal, x));
  }

  // The same colours in both panels: the filter first, then the ideal.
  // The tolerance runs' 5 to 95 % of the gain, in the filter's colour.
  std::vector<Band> spread;
  if (batch.tolerance && batch.tolerance->gain_low_db.size() == f.size()) {
    filter.label += " (5-95 % of " + std::to_string(batch.tolerance->runs.size()) + " runs shaded)";
    spread.push_back({f, batch.tolerance->gain_low_db, batch.tolerance->gain_high_db, 0});
  }
  Panel gain{"Gain (dB)", Scale::linear, {filter, target}};
  gain.bands = spread;
  gain.curves.insert(gain.curves.end(), sections.begin(), sections.end());
  const double top = highest(gain.curves);
  if (std::isfinite(top)) {
    gain.y_high = 10 * std::ceil((top + 5) / 10);
    gain.y_low = gain.y_high - gain_range_db - 10;
  }

  const DelayUnit unit = delay_unit(delay.y);
  for (Curve* c : {&delay, &target_delay}) {
    for (double& y : c->y) y *= unit.scale;
  }
  Panel delays{unit.label, Scale::linear, {delay, target_delay}};

  Figure figure{title, "Frequency (Hz)", Scale::logarithmic, {gain, delays}};
  figure.x_low = span.start;
  figure.x_high = span.stop;
  return figure;
}
