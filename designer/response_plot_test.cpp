#include "designer/response_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "designer/response_csv.h"
#include "plot/test_render.h"
#include "plot/test_xml.h"
#include "testing/ngspice.h"

namespace {

BatchRequest chebyshev_design() {
  BatchRequest r;
  r.family = chebyshev_ripple_bw;
  r.order = 5;
  r.ripple_db = 1;
  r.centre = 10000;
  r.bandwidth = 2000;
  r.gbw_mhz = 3;
  r.total_gain = 10;
  r.c1 = {2200};
  r.series = Series::e96;
  return r;
}

std::string picture(const BatchDesign& batch) {
  return svg_document(response_figure(batch, export_span(batch.design), "Chebyshev", "E96 parts"));
}

TEST(ResponsePlot, GainAndDelayPanelsWithEveryCurve) {
  const BatchDesign batch = make_batch_design(chebyshev_design());
  const std::string document = picture(batch);
  EXPECT_EQ(document.find("nan"), std::string::npos);
  EXPECT_EQ(document.find("inf"), std::string::npos);
  const XmlElement svg = parse_xml(document);
  std::vector<std::string> texts;
  for (const XmlElement* t : svg.all("text")) texts.push_back(t->text);
  for (const char* label :
       {"Chebyshev", "Frequency (Hz)", "Gain (dB)", "Group delay (ms)", "Filter from its E96 parts",
        "Ideal band-pass", "Each section", "10k", "20"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end()) << label;
  }
  // The filter, the ideal and five sections in the gain panel, the filter
  // and the ideal in the delay panel; a curve leaving the gain panel's
  // range breaks there, so there may be more lines than curves.
  std::size_t dashed = 0, faint = 0;
  const auto curves = svg.all("polyline");
  for (const XmlElement* c : curves) {
    if (!c->attribute("stroke-dasharray").empty()) ++dashed;
    if (!c->attribute("stroke-opacity").empty()) ++faint;
  }
  EXPECT_GE(curves.size(), 9U);
  EXPECT_GE(dashed, 2U);
  EXPECT_GE(faint, 5U);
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
