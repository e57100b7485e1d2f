#include "designer/response_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "designer/response_csv.h"
#include "designer/test_requests.h"
#include "plot/test_render.h"
#include "plot/test_xml.h"
#include "testing/ngspice.h"

namespace {

BatchRequest chebyshev_design() {
  BatchRequest r =
      total_gain(request(chebyshev_ripple_bw, 5, 1, 10000, 2000, false, 3), 10, {2200});
  r.series = Series::e96;
  return r;
}

std::string picture(const BatchDesign& batch) {
  return svg_document(response_figure(batch, export_span(batch.design), "Chebyshev", "E96 parts"));
}

TEST(ResponsePlot, GainDelayAndPassBandPanelsWithEveryCurve) {
  const BatchDesign batch = make_batch_design(chebyshev_design());
  const std::string document = picture(batch);
  EXPECT_EQ(document.find("nan"), std::string::npos);
  EXPECT_EQ(document.find("inf"), std::string::npos);
  const XmlElement svg = parse_xml(document);
  std::vector<std::string> texts;
  for (const XmlElement* t : svg.all("text")) texts.push_back(t->text);
  for (const char* label : {"Chebyshev", "Frequency (Hz)", "Gain (dB)", "Group delay (ms)",
                            "Pass-band gain (dB)", "Filter from its E96 parts", "Ideal band-pass",
                            "10k", "20", "Section 1: 9.059 kHz, Q=56.17",
                            "Section 3: 9.407 kHz, Q=21.39", "Section 5: 10 kHz, Q=17.27"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end()) << label;
  }
  // The filter, the ideal and five op-amp outputs in the gain panel, the
  // filter and the ideal in the delay and pass-band panels; a curve leaving
  // a panel's range breaks there, so there may be more lines than curves.
  std::size_t dashed = 0, faint = 0;
  const auto curves = svg.all("polyline");
  for (const XmlElement* c : curves) {
    if (!c->attribute("stroke-dasharray").empty()) ++dashed;
    if (!c->attribute("stroke-opacity").empty()) ++faint;
  }
  EXPECT_GE(curves.size(), 11U);
  EXPECT_GE(dashed, 3U);
  EXPECT_GE(faint, 5U);
}

// Each section's curve is its op-amp's output, the cascade so far: the
// simulator's node voltages at the same frequencies.
TEST(ResponsePlot, SectionCurvesAreTheOpAmpOutputs) {
  if (!ngspice_installed()) GTEST_SKIP() << "ngspice is not installed";
  const BatchDesign batch = make_batch_design(chebyshev_design());
  const FrequencySpan span = export_span(batch.design);
  const Figure figure = response_figure(batch, span, "Chebyshev", "E96 parts");
  ASSERT_EQ(figure.panels.size(), 3U);
  const std::vector<Curve>& gain = figure.panels[0].curves;
  ASSERT_EQ(gain.size(), 2U + batch.parts.size());
  const std::vector<NumberRows> tables =
      run_ngspice(spice_netlist("outputs", batch.parts, design_model(batch.design), span),
                  "run\nwrdata out0.txt v(o1) v(o2) v(o3) v(o4) v(out)", 1);
  ASSERT_GE(tables[0].size(), std::size_t(span.points));
  for (std::size_t i = 0; i < std::size_t(span.points); ++i) {
    const std::vector<double>& row = tables[0][i];
    ASSERT_EQ(row.size(), 11U);
    for (std::size_t k = 0; k < 5; ++k) {
      const double simulated = 20 * std::log10(std::hypot(row[1 + 2 * k], row[2 + 2 * k]));
      EXPECT_NEAR(gain[2 + k].y[i], simulated, 0.002) << "section " << k + 1 << " at " << row[0];
    }
  }
}

// The pass-band panel spans the band and half its width again on either
// side on a linear axis, shows a few dB below the peak, and holds the filter
// from its parts and the ideal band-pass at its own frequencies.
TEST(ResponsePlot, PassBandPanelZoomsOnTheBand) {
  const BatchDesign batch = make_batch_design(chebyshev_design());
  const FilterDesign& design = batch.design;
  const Figure figure = response_figure(batch, export_span(design), "Chebyshev", "E96 parts");
  const Panel& band = figure.panels[2];
  ASSERT_TRUE(band.own_x);
  EXPECT_EQ(band.own_x->scale, Scale::linear);
  const double low = std::sqrt(1E8 + 1E6) - 1000;
  EXPECT_NEAR(band.own_x->low, low - 1000, 1E-6);
  EXPECT_NEAR(band.own_x->high, low + 3000, 1E-6);
  ASSERT_EQ(band.curves.size(), 2U);
  // Half a dB or more above the highest point in the band, in whole dB.
  double top = -INFINITY;
  for (const Curve& c : band.curves) {
    for (std::size_t i = 0; i < c.x.size(); ++i) {
      if (c.x[i] >= low && c.x[i] <= low + 2000) top = std::max(top, c.y[i]);
    }
  }
  EXPECT_GE(band.y_high, top + 0.5);
  EXPECT_LT(band.y_high, top + 1.5);
  EXPECT_EQ(band.y_high, std::round(band.y_high));
  EXPECT_NEAR(band.y_high - band.y_low, 6, 1E-9);
  const PartsModel model = design_model(design);
  for (std::size_t i = 0; i < band.curves[0].x.size(); i += 50) {
    const double f = band.curves[0].x[i];
    EXPECT_GE(f, band.own_x->low);
    EXPECT_LE(f, band.own_x->high);
    EXPECT_NEAR(band.curves[0].y[i],
                20 * std::log10(std::abs(cascade_response(batch.parts, model, f))), 1E-9);
    EXPECT_NEAR(band.curves[1].y[i],
                20 * std::log10(std::abs(ideal_response(design, batch.gain_at_ff, f))), 1E-9);
  }
}

// The picture as a viewer draws it.
TEST(ResponsePlot, RendersWithRsvgConvert) {
  if (!rsvg_convert_installed()) GTEST_SKIP() << "rsvg-convert is not installed";
  const Rendering rendering = render_svg(picture(make_batch_design(chebyshev_design())));
  EXPECT_EQ(rendering.run.status, 0) << rendering.run.err;
  EXPECT_TRUE(rendering.png.starts_with("\x89PNG"));
}

// Every row of the table against the simulator run on the netlist of the
// same parts, at the same frequencies.
TEST(ResponseCsv, RowsAreTheSimulatedFilter) {
  if (!ngspice_installed()) GTEST_SKIP() << "ngspice is not installed";
  const BatchDesign batch = make_batch_design(chebyshev_design());
  const FrequencySpan span = export_span(batch.design);
  const PartsModel model = design_model(batch.design);
  std::istringstream table(response_csv(batch.parts, model, span));
  const std::vector<SpicePoint> points =
      run_ngspice(spice_netlist("csv", batch.parts, model, span));
  std::string line;
  std::getline(table, line);
  EXPECT_EQ(line, "frequency_hz,gain_db,phase_deg,delay_s");
  std::size_t row = 0;
  for (; std::getline(table, line); ++row) {
    ASSERT_LT(row, points.size());
    double f = 0, gain = 0, phase = 0, delay = 0;
    char comma = 0;
    std::istringstream fields(line);
    fields >> f >> comma >> gain >> comma >> phase >> comma >> delay;
    const SpicePoint& p = points[row];
    EXPECT_NEAR(f, p.frequency, 1E-8 * f);
    EXPECT_NEAR(gain, 20 * std::log10(std::abs(p.out)), 0.002);
    const double turn = std::remainder(phase - std::arg(p.out) * 180 / std::numbers::pi, 360.0);
    EXPECT_NEAR(turn, 0, 0.01);
    EXPECT_GT(delay, 0);
  }
  EXPECT_EQ(row, points.size());
}

}  // namespace
