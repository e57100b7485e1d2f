#include "plot/figure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "plot/test_render.h"
#include "plot/test_xml.h"

namespace {

// A first-order low-pass over three decades: gain, phase and delay.
Figure low_pass(Scale x_scale, int panels) {
  Curve gain, phase, delay;
  for (int i = 0; i <= 60; ++i) {
    const double f = x_scale == Scale::logarithmic ? 10 * std::pow(10, i / 20.0) : 100 * i + 10;
    const double r = f / 1000;
    for (Curve* c : {&gain, &phase, &delay}) c->x.push_back(f);
    gain.y.push_back(-10 * std::log10(1 + r * r));
    phase.y.push_back(-std::atan(r) * 180 / M_PI);
    delay.y.push_back(1 / (2 * M_PI * 1000) / (1 + r * r));
  }
  Figure figure{"low-pass.cir", "Frequency (Hz)", x_scale, {}};
  figure.panels.push_back({"Gain (dB)", Scale::linear, {gain}});
  figure.panels.push_back({"Phase (degrees)", Scale::linear, {phase}, 45});
  if (panels == 3) figure.panels.push_back({"Group delay (s)", Scale::linear, {delay}});
  return figure;
}

std::vector<std::string> texts(const XmlElement& svg) {
  std::vector<std::string> found;
  for (const XmlElement* t : svg.all("text")) found.push_back(t->text);
  return found;
}

bool has_text(const XmlElement& svg, const std::string& words) {
  const std::vector<std::string> found = texts(svg);
  return std::find(found.begin(), found.end(), words) != found.end();
}

// The points of a polyline as x, y pairs.
std::vector<std::pair<double, double>> points(const XmlElement& polyline) {
  std::vector<std::pair<double, double>> found;
  std::istringstream in(polyline.attribute("points"));
  double x = 0, y = 0;
  char comma = 0;
  while (in >> x >> comma >> y) found.emplace_back(x, y);
  return found;
}

struct Frame {
  double left, top, right, bottom;
};

// The plot areas: the framed rectangles without a fill.
std::vector<Frame> frames(const XmlElement& svg) {
  std::vector<Frame> found;
  for (const XmlElement* r : svg.all("rect")) {
    if (r->attribute("fill") != "none") continue;
    const double x = std::stod(r->attribute("x")), y = std::stod(r->attribute("y"));
    found.push_back(
        {x, y, x + std::stod(r->attribute("width")), y + std::stod(r->attribute("height"))});
  }
  return found;
}

TEST(Figure, GainPhaseAndDelayPanelsAreWellFormedWithAxesAndLabels) {
  const std::string document = svg_document(low_pass(Scale::logarithmic, 3));
  const XmlElement svg = parse_xml(document);
  EXPECT_EQ(svg.name, "svg");
  EXPECT_EQ(svg.attribute("xmlns"), "http://www.w3.org/2000/svg");
  EXPECT_TRUE(svg.all("script").empty());
  EXPECT_TRUE(svg.all("image").empty());
  EXPECT_EQ(document.find("href"), std::string::npos);
  EXPECT_EQ(frames(svg).size(), 3u);
  EXPECT_EQ(svg.all("polyline").size(), 3u);
  for (const std::string words :
       {"low-pass.cir", "Frequency (Hz)", "Gain (dB)", "Phase (degrees)", "Group delay (s)"}) {
    EXPECT_TRUE(has_text(svg, words)) << words;
  }
  // A logarithmic axis: decades labelled with prefixes, once, under the last panel.
  const std::vector<std::string> words = texts(svg);
  for (const std::string decade : {"10", "100", "1k", "10k"}) {
    EXPECT_EQ(std::count(words.begin(), words.end(), decade), 1) << decade;
  }
  // Phase ticks at multiples of 45 degrees.
  EXPECT_TRUE(has_text(svg, "-45"));
  EXPECT_TRUE(has_text(svg, "-90"));
  EXPECT_TRUE(has_text(svg, "0"));
  EXPECT_EQ(svg.all("title").size(), 1u);
}

TEST(Figure, LogarithmicAxisSpacesDecadesEquallyAndLinearAxisDoesNot) {
  const XmlElement log_svg = parse_xml(svg_document(low_pass(Scale::logarithmic, 2)));
  const auto log_points = points(*log_svg.all("polyline")[0]);
  ASSERT_EQ(log_points.size(), 61u);
  // The points are spaced 1/20 decade apart: equally on a log axis.
  const double first_step = log_points[1].first - log_points[0].first;
  const double last_step = log_points[60].first - log_points[59].first;
  EXPECT_NEAR(first_step, last_step, 0.11);
  const XmlElement linear_svg = parse_xml(svg_document(low_pass(Scale::linear, 2)));
  EXPECT_TRUE(has_text(linear_svg, "3000"));
  EXPECT_FALSE(has_text(linear_svg, "1k"));
}

// A panel with a horizontal axis of its own: its curve placed by that axis
// in its own frame, its tick labels under it, and the shared axis labelled
// under the panel above it as well; a taller panel has a taller frame.
TEST(Figure, PanelWithItsOwnHorizontalAxis) {
  Figure figure = low_pass(Scale::logarithmic, 2);
  figure.panels[0].height = 1.5;
  Curve close_up{"", {}, {}, Stroke::solid};
  for (int i = 0; i <= 10; ++i) {
    close_up.x.push_back(500 + 100 * i);
    close_up.y.push_back(-i);
  }
  Panel zoom{"Close up (dB)", Scale::linear, {close_up}};
  zoom.own_x = HorizontalAxis{Scale::linear, 500, 1500};
  figure.panels.push_back(zoom);
  const XmlElement svg = parse_xml(svg_document(figure));
  const std::vector<Frame> boxes = frames(svg);
  ASSERT_EQ(boxes.size(), 3u);
  const double usual = boxes[1].bottom - boxes[1].top;
  EXPECT_NEAR(boxes[0].bottom - boxes[0].top, 1.5 * usual, 0.2);
  // The frames do not overlap, and there is room for labels under the second.
  EXPECT_LT(boxes[0].bottom, boxes[1].top);
  EXPECT_GT(boxes[2].top - boxes[1].bottom, boxes[1].top - boxes[0].bottom);

  const std::vector<std::string> words = texts(svg);
  // The shared logarithmic axis under the second panel, the linear one
  // under the third.
  EXPECT_EQ(std::count(words.begin(), words.end(), "1k"), 1);
  EXPECT_EQ(std::count(words.begin(), words.end(), "100"), 1);
  for (const std::string tick : {"600", "1000", "1400"}) EXPECT_TRUE(has_text(svg, tick)) << tick;

  const auto zoomed = points(*svg.all("polyline").back());
  ASSERT_EQ(zoomed.size(), 11u);
  const Frame& frame = boxes[2];
  EXPECT_NEAR(zoomed.front().first, frame.left, 0.1);
  EXPECT_NEAR(zoomed[5].first, (frame.left + frame.right) / 2, 0.1);
  EXPECT_NEAR(zoomed.back().first, frame.right, 0.1);
  for (const auto& [x, y] : zoomed) {
    EXPECT_GE(y, frame.top);
    EXPECT_LE(y, frame.bottom);
  }
}

TEST(Figure, NonFiniteValuesAreGapsAndNothingLeavesThePlotArea) {
  Figure figure = low_pass(Scale::logarithmic, 2);
  std::vector<double>& gain = figure.panels[0].curves[0].y;
  gain[10] = NAN;
  gain[30] = INFINITY;
  gain[31] = -INFINITY;
  gain[45] = NAN;
  gain[47] = NAN;  // leaves row 46 alone: a dot
  // A fixed range that cuts off the lower half of the gain curve.
  figure.panels[0].y_low = -10;
  figure.panels[0].y_high = 0;
  const std::string document = svg_document(figure);
  EXPECT_EQ(document.find("nan"), std::string::npos);
  EXPECT_EQ(document.find("inf"), std::string::npos);
  const XmlElement svg = parse_xml(document);
  const Frame frame = frames(svg)[0];
  std::size_t gain_lines = 0;
  for (const XmlElement* line : svg.all("polyline")) {
    const auto found = points(*line);
    ASSERT_GE(found.size(), 2u);
    if (found[0].second > frame.bottom) continue;  // the phase panel
    ++gain_lines;
    for (const auto& [x, y] : found) {
      EXPECT_GE(x, frame.left - 0.05);
      EXPECT_LE(x, frame.right + 0.05);
      EXPECT_GE(y, frame.top - 0.05);
      EXPECT_LE(y, frame.bottom + 0.05);
    }
  }
  // Rows 0-9, 11-29, 32-44 and 48-60, the lone row 46 a dot; the last run
  // leaves the range at -10 dB, between rows 49 and 50, and ends on the frame.
  EXPECT_EQ(gain_lines, 4u);
  EXPECT_EQ(svg.all("circle").size(), 1u);
  const auto last_run = points(*svg.all("polyline")[3]);
  EXPECT_EQ(last_run.size(), 3u);
  EXPECT_NEAR(last_run.back().second, frame.bottom, 0.05);
  figure.panels[0].y_low = NAN;
  const XmlElement whole = parse_xml(svg_document(figure));
  const auto unclipped = whole.all("polyline");
  ASSERT_EQ(unclipped.size(), 5u);
  EXPECT_EQ(points(*unclipped[3]).size(), 13u);
}

TEST(Figure, ImpedanceOnALogarithmicVerticalAxis) {
  Curve magnitude, angle;
  for (int i = 0; i <= 40; ++i) {
    const double f = 10 * std::pow(10, i / 10.0);
    const double x = 2 * M_PI * f * 0.01 - 1 / (2 * M_PI * f * 1E-6);
    magnitude.x.push_back(f);
    angle.x.push_back(f);
    magnitude.y.push_back(std::hypot(10, x));
    angle.y.push_back(std::atan2(x, 10) * 180 / M_PI);
  }
  magnitude.y[0] = 0;  // nothing to show on a log scale: a gap
  Figure figure{"rlc.cir", "Frequency (Hz)", Scale::logarithmic, {}};
  figure.panels.push_back({"|Z| (Ω)", Scale::logarithmic, {magnitude}});
  figure.panels.push_back({"Angle of Z (degrees)", Scale::linear, {angle}, 45});
  const XmlElement svg = parse_xml(svg_document(figure));
  EXPECT_TRUE(has_text(svg, "|Z| (Ω)"));
  for (const std::string label : {"10", "100", "1k", "10k", "100k", "90", "-90"}) {
    EXPECT_TRUE(has_text(svg, label)) << label;
  }
  EXPECT_EQ(points(*svg.all("polyline")[0]).size(), 40u);
}

TEST(Figure, LegendOnlyWhenAPanelHasMoreThanOneCurve) {
  Figure figure = low_pass(Scale::logarithmic, 2);
  figure.panels[0].curves[0].label = "Response";
  EXPECT_FALSE(has_text(parse_xml(svg_document(figure)), "Response"));
  Curve target = figure.panels[0].curves[0];
  target.label = "Target & limit";
  target.stroke = Stroke::dashed;
  for (double& y : target.y) y -= 3;
  Curve section = target;
  section.label = "";
  section.stroke = Stroke::faint;
  figure.panels[0].curves.push_back(target);
  figure.panels[0].curves.push_back(section);
  const XmlElement svg = parse_xml(svg_document(figure));
  EXPECT_TRUE(has_text(svg, "Response"));
  EXPECT_TRUE(has_text(svg, "Target & limit"));
  std::size_t dashed = 0, faint = 0;
  for (const XmlElement* e : svg.all("polyline")) {
    dashed += e->attribute("stroke-dasharray").empty() ? 0 : 1;
    faint += e->attribute("stroke-opacity").empty() ? 0 : 1;
  }
  EXPECT_EQ(dashed, 1u);
  EXPECT_EQ(faint, 1u);
}

TEST(Figure, TitleAndLabelsAreEscapedAndAnEmptyFigureStillDraws) {
  Figure figure{"a<b>&\"c\x01\xff.cir", "x", Scale::linear, {Panel{"y", Scale::linear, {}}}};
  const XmlElement svg = parse_xml(svg_document(figure));
  EXPECT_TRUE(has_text(svg, "a<b>&\"c??.cir"));
  EXPECT_EQ(frames(svg).size(), 1u);
  EXPECT_NO_THROW(parse_xml(svg_document(Figure{})));
}

// The picture as a viewer draws it: rsvg-convert must read it and make a PNG.
TEST(Figure, RendersWithRsvgConvert) {
  if (!rsvg_convert_installed()) GTEST_SKIP() << "rsvg-convert is not installed";
  const Rendering rendering = render_svg(svg_document(low_pass(Scale::logarithmic, 3)));
  EXPECT_EQ(rendering.run.status, 0) << rendering.run.err;
  EXPECT_TRUE(rendering.png.starts_with("\x89PNG"));
}

}  // namespace
