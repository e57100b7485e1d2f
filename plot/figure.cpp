// The layout of a figure: panels stacked under the title, each a framed plot
// area with its grid, curves, tick labels, axis label and legend.
#include "plot/figure.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "plot/axis.h"
#include "plot/svg.h"

namespace {

constexpr double figure_width = 800;
constexpr double panel_height = 210;
constexpr double panel_gap = 22;
// The title's baseline lies at 28, inside this margin.
constexpr double top_margin = 46;
// Holds the last panel's tick labels and, 14 above the lower edge, the horizontal axis label.
constexpr double bottom_margin = 58;
// A tick label centred on the right edge of the plot area hangs over it by half its width; seven
// characters at 7 each need 24.5.
constexpr double right_margin = 26;
// Room left of the tick labels for the rotated axis label.
constexpr double axis_label_room = 30;
// An estimate of the width of one character of the 12-pixel font; the exact
// width depends on the viewer's font.
constexpr double character_width = 7;
constexpr double tick_length = 5;
// Below a panel whose frequency labels are not the figure's last.
constexpr double tick_label_room = 16;

// Indexed by a curve's position in its panel. Bands and legend samples use the same index, which
// is what ties their colours to the curve.
constexpr std::array<std::string_view, 10> palette = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                                                      "#9467bd", "#8c564b", "#e377c2", "#7f7f7f",
                                                      "#bcbd22", "#17becf"};

constexpr std::string_view frame_style = "fill=\"none\" stroke=\"#333333\" stroke-width=\"1\"";
constexpr std::string_view major_grid = "stroke=\"#c8c8c8\" stroke-width=\"0.8\"";
constexpr std::string_view minor_grid = "stroke=\"#e8e8e8\" stroke-width=\"0.6\"";
constexpr std::string_view tick_style = "stroke=\"#333333\" stroke-width=\"1\"";

// Coordinates grow downward as in SVG, so bottom() is the larger y.
struct Box {
  double left = 0, top = 0, width = 0, height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
  // The edges count as inside, and a point with a NaN coordinate is never held, as each comparison
  // with NaN is false.
  bool holds(Point p) const {
    return p.x >= left && p.x <= right() && p.y >= top && p.y <= bottom();
  }
};

// Wraps around after the palette's end: the eleventh curve gets the first colour again.
std::string color(std::size_t index) { return std::string(palette[index % palette.size()]); }

std::string curve_style(const Curve& curve, std::size_t index) {
  const std::string stroke = "fill=\"none\" stroke=\"" + color(index) +
                             "\" stroke-linejoin=\"round\" stroke-linecap=\"round\" ";
  switch (curve.stroke) {
    case Stroke::dashed: return stroke + "stroke-width=\"1.8\" stroke-dasharray=\"7 4\"";
    case Stroke::faint: return stroke + "stroke-width=\"1.2\" stroke-opacity=\"0.45\"";
    case Stroke::solid: break;
  }
  return stroke + "stroke-width=\"1.8\"";
}

// The opacity string begins with the quote that closes the fill attribute, so both branches must
// supply it.
std::string marker_style(const Curve& curve, std::size_t index) {
  const std::string opacity = curve.stroke == Stroke::faint ? "\" fill-opacity=\"0.45\"" : "\"";
  return "fill=\"" + color(index) + opacity;
}

// Decides whether requested limits replace the data's range. NaN, infinite, equal or reversed
// limits are refused; on a logarithmic scale checking `low` suffices, since `high` is larger.
bool usable(double low, double high, Scale scale) {
  return std::isfinite(low) && std::isfinite(high) && low < high &&
         (scale == Scale::linear || low > 0);
}

// Pools the x or the y values of all curves in the given panels. Bands are not counted, so they
// may reach beyond an axis derived here; draw_bands holds them at the edge.
std::optional<Range> values_range(Scale scale, const std::vector<Panel>& panels, bool x) {
  std::vector<double> values;
  for (const Panel& panel : panels) {
    for (const Curve& curve : panel.curves) {
      const std::vector<double>& v = x ? curve.x : curve.y;
      values.insert(values.end(), v.begin(), v.end());
    }
  }
  return data_range(scale, values);
}

// Pools the x values of the whole figure, so that panels sharing this axis line up vertically.
Axis horizontal_axis(const Figure& figure) {
  if (usable(figure.x_low, figure.x_high, figure.x_scale)) {
    return make_axis(figure.x_scale, Range{figure.x_low, figure.x_high}, Fit::exact);
  }
  // A logarithmic sweep ends where it was asked to end; a linear one at round numbers.
  const Fit fit = figure.x_scale == Scale::logarithmic ? Fit::exact : Fit::round_out;
  return make_axis(figure.x_scale, values_range(figure.x_scale, figure.panels, true), fit);
}

// Requested limits are kept exactly, even off a tick; a range taken from the data is rounded out
// to ticks. The tick multiple applies in both cases.
Axis vertical_axis(const Panel& panel) {
  if (usable(panel.y_low, panel.y_high, panel.y_scale)) {
    return make_axis(panel.y_scale, Range{panel.y_low, panel.y_high}, Fit::exact,
                     panel.y_tick_multiple);
  }
  return make_axis(panel.y_scale, values_range(panel.y_scale, {panel}, false), Fit::round_out,
                   panel.y_tick_multiple);
}

// Counts bytes, not characters: µ takes two in UTF-8, so "50µ" is given 28 units instead of 21 and
// the margin errs on the wide side.
double widest_label(const Axis& axis) {
  std::size_t widest = 0;
  for (const Tick& tick : axis.ticks) widest = std::max(widest, tick.label.size());
  return double(widest) * character_width;
}

// The y position is subtracted from the bottom, because values grow upward and SVG coordinates
// downward. A value the scale cannot show comes out as NaN, which later marks a gap; one outside
// the range lands outside the box and is left for clipping.
Point pixel(const Axis& x_axis, const Axis& y_axis, const Box& box, double x, double y) {
  return {box.left + axis_position(x_axis, x) * box.width,
          box.bottom() - axis_position(y_axis, y) * box.height};
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The part of the segment from `a` to `b` inside the box (Liang and
// Barsky's clipping); false when none of it is.
bool clip(Point& a, Point& b, const Box& box) {
  // The visible part runs from fraction `enter` to fraction `leave` of the segment, and each edge
  // can only narrow it. With a box from 0 to 100 and x going from -50 to 150, the left edge gives
  // 50/200 = 0.25 and the right edge 150/200 = 0.75, so the ends move to 0 and 100.
  double enter = 0, leave = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const std::array<double, 4> p = {-dx, dx, -dy, dy};
  const std::array<double, 4> q = {a.x - box.left, box.right() - a.x, a.y - box.top,
                                   box.bottom() - a.y};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge: it lies wholly on one side, and dividing would be by
    // zero.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) enter = std::max(enter, t);
    if (p[i] > 0) leave = std::min(leave, t);
  }
  if (enter > leave) return false;
  // `a` may be overwritten before `b` is computed, and both must be measured from the original
  // start.
  const Point from = a;
  // An end that needs no clipping is left untouched to the last bit; visible_runs compares
  // coordinates exactly to learn whether an end was moved.
  if (enter > 0) a = {from.x + enter * dx, from.y + enter * dy};
  if (leave < 1) b = {from.x + leave * dx, from.y + leave * dy};
  return true;
}

// The visible stretches of a curve: broken at gaps and wherever it leaves
// the box. A stretch of one point is a value with gaps on both sides.
std::vector<std::vector<Point>> visible_runs(const std::vector<Point>& points, const Box& box) {
  std::vector<std::vector<Point>> runs;
  // True while the last run ends exactly at the previous point, so that the next segment may
  // extend it.
  bool open = false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point p = points[i];
    const bool after_gap = i == 0 || !finite(points[i - 1]);
    if (!finite(p)) {
      open = false;
      continue;
    }
    // The first point after a gap is normally drawn by the segment that the next point brings.
    // Only when a gap or the end follows too does it need a run of its own.
    if (after_gap) {
      const bool alone = i + 1 == points.size() || !finite(points[i + 1]);
      if (alone && box.holds(p)) runs.push_back({p});
      continue;
    }
    Point from = points[i - 1], to = p;
    if (!clip(from, to, box)) {
      open = false;
      continue;
    }
    // A segment whose start was clipped re-enters the box and begins a new run. For points inside,
    // outside, inside, the result is two runs, each with one end on the edge, and no line along
    // the edge between them.
    const bool continues = open && from.x == points[i - 1].x && from.y == points[i - 1].y;
    if (!continues) runs.push_back({from});
    runs.back().push_back(to);
    open = to.x == p.x && to.y == p.y;
  }
  return runs;
}

// One per curve of the panel, in the same order, even when nothing of it is visible: draw_curves
// looks up the curve by this index.
struct DrawnCurve {
  std::vector<std::vector<Point>> runs;
};

std::vector<DrawnCurve> curve_runs(const Panel& panel, const Axis& x_axis, const Axis& y_axis,
                                   const Box& box) {
  std::vector<DrawnCurve> drawn;
  for (const Curve& curve : panel.curves) {
    std::vector<Point> points;
    // Surplus values in the longer of the two lists have no partner and are ignored.
    const std::size_t count = std::min(curve.x.size(), curve.y.size());
    for (std::size_t i = 0; i < count; ++i) {
      points.push_back(pixel(x_axis, y_axis, box, curve.x[i], curve.y[i]));
    }
    drawn.push_back({visible_runs(points, box)});
  }
  return drawn;
}

void draw_grid(Svg& svg, const Axis& x_axis, const Axis& y_axis, const Box& box) {
  // Minor lines first, so that the major ones lie on top.
  for (const bool major : {false, true}) {
    for (const Tick& tick : x_axis.ticks) {
      // True for a minor tick in the major pass and for a labelled tick in the minor pass, so each
      // tick is drawn in exactly one of them.
      if (tick.label.empty() == major) continue;
      const double x = box.left + axis_position(x_axis, tick.value) * box.width;
      if (!std::isfinite(x)) continue;
      svg.line({x, box.top}, {x, box.bottom()}, major ? major_grid : minor_grid);
    }
    for (const Tick& tick : y_axis.ticks) {
      if (tick.label.empty() == major) continue;
      const double y = box.bottom() - axis_position(y_axis, tick.value) * box.height;
      if (!std::isfinite(y)) continue;
      svg.line({box.left, y}, {box.right(), y}, major ? major_grid : minor_grid);
    }
  }
}

// Each finite stretch of a band as a polygon, the upper curve out and the
// lower one back, held inside the plot area.
void draw_bands(Svg& svg, const Panel& panel, const Axis& x_axis, const Axis& y_axis,
                const Box& box) {
  for (const Band& band : panel.bands) {
    const std::string style =
        "fill=\"" + color(band.curve) + "\" fill-opacity=\"0.2\" stroke=\"none\"";
    // A sample needs all three values, so the shortest list sets the limit.
    const std::size_t count = std::min({band.x.size(), band.low.size(), band.high.size()});
    // Moves each point to the nearest place in the box instead of cutting the outline, so the band
    // stays one closed polygon that follows the edge where it leaves the area.
    const auto held = [&](double x, double y) {
      Point p = pixel(x_axis, y_axis, box, x, y);
      p.x = std::clamp(p.x, box.left, box.right());
      p.y = std::clamp(p.y, box.top, box.bottom());
      return p;
    };
    std::size_t start = 0;
    while (start < count) {
      std::size_t end = start;
      while (end < count && finite(held(band.x[end], band.low[end])) &&
             finite(held(band.x[end], band.high[end]))) {
        ++end;
      }
      // A single sample encloses no area.
      if (end - start >= 2) {
        std::vector<Point> outline;
        for (std::size_t i = start; i < end; ++i) outline.push_back(held(band.x[i], band.high[i]));
        // The test compares before decrementing, so the unsigned index stops at `start` without
        // wrapping below zero when `start` is 0.
        for (std::size_t i = end; i-- > start;) outline.push_back(held(band.x[i], band.low[i]));
        svg.polygon(outline, style);
      }
      // `end` is the sample that broke the stretch, or `count`; stepping past it also guarantees
      // that the loop advances.
      start = end + 1;
    }
  }
}

void draw_curves(Svg& svg, const Panel& panel, const std::vector<DrawnCurve>& drawn) {
  // Faint curves lie behind the others.
  for (const bool faint : {true, false}) {
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const Curve& curve = panel.curves[i];
      if ((curve.stroke == Stroke::faint) != faint) continue;
      for (const std::vector<Point>& run : drawn[i].runs) {
        // A line needs two points to be seen, so a lone value becomes a dot.
        if (run.size() == 1) {
          svg.circle(run[0], 2.5, marker_style(curve, i));
          continue;
        }
        svg.polyline(run, curve_style(curve, i));
      }
    }
  }
}

void draw_y_ticks(Svg& svg, const Axis& y_axis, const Box& box) {
  for (const Tick& tick : y_axis.ticks) {
    if (tick.label.empty()) continue;
    const double y = box.bottom() - axis_position(y_axis, tick.value) * box.height;
    if (!std::isfinite(y)) continue;
    svg.line({box.left - tick_length, y}, {box.left, y}, tick_style);
    // Text is placed by its baseline; lowering it by 4 roughly centres the digits on the tick.
    svg.label({box.left - tick_length - 3, y + 4}, tick.label, "text-anchor=\"end\"");
  }
}

void draw_x_ticks(Svg& svg, const Axis& x_axis, const Box& box, bool labelled) {
  for (const Tick& tick : x_axis.ticks) {
    if (tick.label.empty()) continue;
    const double x = box.left + axis_position(x_axis, tick.value) * box.width;
    if (!std::isfinite(x)) continue;
    svg.line({x, box.bottom()}, {x, box.bottom() + tick_length}, tick_style);
    // Without labels the tick marks are still drawn; the numbers are left to the panel below that
    // shares the axis.
    if (labelled) {
      svg.label({x, box.bottom() + tick_length + 13}, tick.label, "text-anchor=\"middle\"");
    }
  }
}

void draw_y_label(Svg& svg, const std::string& words, double x, const Box& box) {
  // Serves as both the text's anchor and the centre of rotation, so turning the label leaves it
  // centred beside the panel.
  const Point at{x, box.top + box.height / 2};
  svg.label(at, words,
            "text-anchor=\"middle\" font-size=\"13\" transform=\"rotate(-90 " + coordinate(at.x) +
                " " + coordinate(at.y) + ")\"");
}

// The legend goes in the corner of the plot area that the curves cross least.
Box legend_box(const Box& area, double width, double height, const std::vector<DrawnCurve>& drawn) {
  constexpr double inset = 8;
  // The order is the preference on a tie, since a later corner must be strictly better: with no
  // curve in any corner the legend goes to the top right.
  const std::array<Point, 4> corners = {
      Point{area.right() - inset - width, area.top + inset},
      Point{area.left + inset, area.top + inset},
      Point{area.right() - inset - width, area.bottom() - inset - height},
      Point{area.left + inset, area.bottom() - inset - height}};
  Box best;
  std::size_t fewest = SIZE_MAX;
  for (const Point corner : corners) {
    const Box box{corner.x, corner.y, width, height};
    std::size_t inside = 0;
    for (const DrawnCurve& curve : drawn) {
      for (const std::vector<Point>& run : curve.runs) {
        for (std::size_t i = 0; i < run.size(); ++i) {
          // Counts samples and midpoints, not true crossings, so the result is an estimate that
          // favours corners with few points.
          if (box.holds(run[i])) ++inside;
          // Long segments can cross the box between their ends.
          if (i > 0 && box.holds({(run[i - 1].x + run[i].x) / 2, (run[i - 1].y + run[i].y) / 2}))
            ++inside;
        }
      }
    }
    if (inside < fewest) {
      fewest = inside;
      best = box;
    }
  }
  return best;
}

void draw_legend(Svg& svg, const Panel& panel, const std::vector<DrawnCurve>& drawn,
                 const Box& area) {
  std::vector<std::size_t> entries;
  for (std::size_t i = 0; i < panel.curves.size(); ++i) {
    if (!panel.curves[i].label.empty()) entries.push_back(i);
  }
  // A lone curve gets no legend even if it has a label. With two or more curves, one label is
  // enough.
  if (entries.empty() || panel.curves.size() < 2) return;
  constexpr double sample = 26, row_height = 17, padding = 8;
  std::size_t widest = 0;
  for (const std::size_t i : entries) widest = std::max(widest, panel.curves[i].label.size());
  // For a longest label of 10 characters this is 8 + 26 + 6 + 70 + 8 = 118; two entries make a
  // height of 8 + 34 = 42.
  const double width = padding + sample + 6 + double(widest) * character_width + padding;
  const double height = padding + double(entries.size()) * row_height;
  const Box box = legend_box(area, width, height, drawn);
  svg.rectangle({box.left, box.top}, box.width, box.height,
                "fill=\"white\" fill-opacity=\"0.9\" stroke=\"#999999\" stroke-width=\"0.8\"");
  for (std::size_t row = 0; row < entries.size(); ++row) {
    const std::size_t i = entries[row];
    // The middle of the row: 12.5 below the box's top for the first entry, 29.5 for the second.
    const double y = box.top + padding / 2 + row_height * (double(row) + 0.5);
    // Styled by the curve's index, not the row, so unlabelled curves do not shift the colours.
    svg.line({box.left + padding, y}, {box.left + padding + sample, y},
             curve_style(panel.curves[i], i));
    svg.label({box.left + padding + sample + 6, y + 4}, panel.curves[i].label, "");
  }
}

}  // namespace

// Works in two passes. The first builds all axes, because the left margin depends on the widest
// label of any panel and the page height on which panels show labels; both must be known before
// the SVG is opened. The second draws the panels from top to bottom.
std::string svg_document(const Figure& figure) {
  const Axis shared_x = horizontal_axis(figure);
  std::vector<Axis> x_axes, y_axes;
  double widest = 0;
  for (const Panel& panel : figure.panels) {
    x_axes.push_back(
        panel.own_x && usable(panel.own_x->low, panel.own_x->high, panel.own_x->scale)
            ? make_axis(panel.own_x->scale, Range{panel.own_x->low, panel.own_x->high}, Fit::exact)
            : shared_x);
    y_axes.push_back(vertical_axis(panel));
    widest = std::max(widest, widest_label(y_axes.back()));
  }
  // A panel shows its frequency labels when it is the last, or when the
  // panel below it has another horizontal axis.
  const std::size_t count = figure.panels.size();
  // The test for the last panel must come first: it keeps the final condition from reading past
  // the end of the panels.
  const auto labelled = [&](std::size_t i) {
    return i + 1 == count || figure.panels[i].own_x || figure.panels[i + 1].own_x;
  };
  const auto gap_after = [&](std::size_t i) {
    return panel_gap + (labelled(i) ? tick_label_room : 0);
  };
  const auto height_of = [&](const Panel& panel) {
    // Limits a panel to between 52.5 and 840 units.
    return panel_height * std::clamp(panel.height, 0.25, 4.0);
  };
  // A figure without panels still gets the height of one. Two panels of height 1 on a shared axis
  // come to 46 + 58 + 210 + 22 + 210 = 546.
  double height = top_margin + bottom_margin + (count == 0 ? panel_height : 0);
  for (std::size_t i = 0; i < count; ++i) {
    height += height_of(figure.panels[i]) + (i + 1 < count ? gap_after(i) : 0);
  }
  // One left edge for all panels keeps their plot areas aligned. With "-180" as the widest label
  // it is 30 + 28 + 5 + 10 = 73.
  const double left = axis_label_room + widest + tick_length + 10;
  Svg svg;
  svg.open(figure_width, height, figure.title);
  const double area_width = figure_width - left - right_margin;
  svg.label({left + area_width / 2, 28}, figure.title,
            "text-anchor=\"middle\" font-size=\"15\" font-weight=\"bold\"");
  Box area{left, top_margin, area_width, panel_height};
  for (std::size_t i = 0; i < count; ++i) {
    const Panel& panel = figure.panels[i];
    area.height = height_of(panel);
    // Computed once and used twice, by draw_curves and by the legend's search for a free corner.
    const std::vector<DrawnCurve> drawn = curve_runs(panel, x_axes[i], y_axes[i], area);
    svg.text += "<g>\n";
    // SVG paints in document order, so the sequence of calls is the stacking: grid at the back,
    // bands under the curves, the frame over curve ends at the edge, and the legend over
    // everything.
    draw_grid(svg, x_axes[i], y_axes[i], area);
    draw_bands(svg, panel, x_axes[i], y_axes[i], area);
    draw_curves(svg, panel, drawn);
    svg.rectangle({area.left, area.top}, area.width, area.height, frame_style);
    draw_y_ticks(svg, y_axes[i], area);
    draw_x_ticks(svg, x_axes[i], area, labelled(i));
    draw_y_label(svg, panel.y_label, 18, area);
    draw_legend(svg, panel, drawn, area);
    svg.text += "</g>\n";
    // Must advance by the same amounts as the sum for `height` above, so that the last panel ends
    // exactly at the bottom margin.
    if (i + 1 < count) area.top += area.height + gap_after(i);
  }
  svg.label({left + area_width / 2, height - 14}, figure.x_label,
            "text-anchor=\"middle\" font-size=\"13\"");
  svg.close();
  return svg.text;
}
