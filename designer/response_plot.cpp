#include "designer/response_plot.h"

#include <algorithm>
#include <cmath>

#include "designer/plain_maths.h"
#include "designer/quantity_text.h"

namespace {

// The gain panel shows the top 80 dB: the pass band, the skirts and the
// sections' peaks, not the depths far outside the band.
constexpr double gain_range_db = 80;
// The pass-band panel: half the bandwidth again beyond either edge, at this
// many points, and a few dB below the peak, where tenths of a dB show.
constexpr int pass_band_points = 600;
constexpr double pass_band_depth_db = 6;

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

std::string section_label(const FilterDesign& design, int s) {
  return "Section " + std::to_string(s) + ": " +
         quantity(design.section_freq[section_entry(s)], "Hz") +
         ", Q=" + significant(design.section_q[section_entry(s)]);
}

struct PassBand {
  double low_edge, high_edge;  // the band
  double low, high;            // the panel's span
};

PassBand pass_band_of(const FilterDesign& design) {
  const double half = 0.5 * double(design.bandwidth);
  const double low_edge = std::sqrt(double(design.fc) * design.fc + half * half) - half;
  const double high_edge = low_edge + design.bandwidth;
  return {low_edge, high_edge, std::max(0.0, low_edge - half), high_edge + half};
}

// The filter from its parts and the ideal band-pass, drawn larger over the
// pass band on a linear frequency axis: from half the bandwidth below the
// lower edge (or 0) to half the bandwidth above the upper one; with the
// tolerance runs' spread shaded where it was found there.
Panel pass_band_panel(const BatchDesign& batch, const std::string& filter_label,
                      const std::string& ideal_label, const std::vector<Band>& spread) {
  const FilterDesign& design = batch.design;
  const PartsModel model = design_model(design);
  const auto [low_edge, high_edge, low, high] = pass_band_of(design);
  Curve filter{filter_label, {}, {}, Stroke::solid};
  Curve ideal{ideal_label, {}, {}, Stroke::dashed};
  double top = -INFINITY;
  for (const double f : pass_band_frequencies(design)) {
    filter.x.push_back(f);
    ideal.x.push_back(f);
    filter.y.push_back(decibels(cascade_response(batch.parts, model, f)));
    ideal.y.push_back(decibels(ideal_response(design, batch.gain_at_ff, f)));
    if (f >= low_edge && f <= high_edge) {
      for (const double y : {filter.y.back(), ideal.y.back()}) {
        if (std::isfinite(y)) top = std::max(top, y);
      }
    }
  }
  Panel panel{"Pass-band gain (dB)", Scale::linear, {filter, ideal}};
  panel.bands = spread;
  panel.own_x = HorizontalAxis{Scale::linear, low, high};
  panel.y_tick_multiple = 1;
  if (std::isfinite(top)) {
    panel.y_high = std::ceil(top + 0.5);
    const double ripple = design.ripple_db > 0 ? double(design.ripple_db) : 0;
    panel.y_low = panel.y_high - std::max(pass_band_depth_db, std::ceil(ripple) + 5);
  }
  return panel;
}

}  // namespace

std::vector<double> pass_band_frequencies(const FilterDesign& design) {
  const PassBand band = pass_band_of(design);
  std::vector<double> f;
  for (int i = 0; i <= pass_band_points; ++i) {
    const double x = band.low + (band.high - band.low) * i / pass_band_points;
    if (x > 0) f.push_back(x);
  }
  return f;
}

Figure response_figure(const BatchDesign& batch, const FrequencySpan& span,
                       const std::string& title, std::string_view parts) {
  const std::vector<double> f = span_frequencies(span);
  const PartsModel model = design_model(batch.design);
  const auto ideal = [&](double x) { return ideal_response(batch.design, batch.gain_at_ff, x); };

  Curve filter{"Filter from its " + std::string(parts), f, {}, Stroke::solid};
  Curve target{"Ideal band-pass", f, {}, Stroke::dashed};
  // Each op-amp's output, the cascade up to it: what clips first.
  std::vector<Curve> outputs;
  for (std::size_t k = 0; k < batch.parts.size(); ++k) {
    outputs.push_back({section_label(batch.design, int(k) + 1), f, {}, Stroke::faint});
  }
  Curve delay{"Filter from its " + std::string(parts), f, {}, Stroke::solid};
  Curve target_delay{"Ideal band-pass", f, {}, Stroke::dashed};
  for (const double x : f) {
    target.y.push_back(decibels(ideal(x)));
    // Each op-amp drives the next section from a stiff output: the cascade
    // so far is the product of its sections, and the last is the filter's
    // (the product cascade_response forms).
    std::complex<double> so_far = 1;
    for (std::size_t k = 0; k < batch.parts.size(); ++k) {
      so_far *= section_response(batch.parts[k], model, x);
      outputs[k].y.push_back(decibels(so_far));
    }
    filter.y.push_back(decibels(so_far));
    delay.y.push_back(cascade_delay(batch.parts, model, x));
    target_delay.y.push_back(group_delay(ideal, x));
  }

  // The same colours in every panel: the filter first, then the ideal.
  // The tolerance runs' 5 to 95 % of the gain, in the filter's colour: at
  // the span's frequencies, then at the pass-band panel's.
  const std::vector<double> band_f = pass_band_frequencies(batch.design);
  std::vector<Band> spread, band_spread;
  // The spread is named in the pass-band panel, where it can be read: a
  // legend that long would cover the peak of the gain panel.
  std::string filter_label = filter.label;
  if (batch.tolerance && batch.tolerance->gain_low_db.size() == f.size() + band_f.size()) {
    filter_label += " (5-95 % of " + std::to_string(batch.tolerance->runs.size()) + " runs shaded)";
    const auto split = [&](const std::vector<double>& all, bool first) {
      const auto middle = all.begin() + std::ptrdiff_t(f.size());
      return first ? std::vector<double>(all.begin(), middle)
                   : std::vector<double>(middle, all.end());
    };
    const ToleranceResult& runs = *batch.tolerance;
    spread.push_back({f, split(runs.gain_low_db, true), split(runs.gain_high_db, true), 0});
    band_spread.push_back(
        {band_f, split(runs.gain_low_db, false), split(runs.gain_high_db, false), 0});
  }
  Panel gain{"Gain (dB)", Scale::linear, {filter, target}};
  gain.bands = spread;
  gain.curves.insert(gain.curves.end(), outputs.begin(), outputs.end());
  gain.height = 1.5;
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

  Figure figure{title,
                "Frequency (Hz)",
                Scale::logarithmic,
                {gain, delays, pass_band_panel(batch, filter_label, target.label, band_spread)}};
  figure.x_low = span.start;
  figure.x_high = span.stop;
  return figure;
}
