// An SVG picture of stacked panels that share one horizontal axis: curves of
// plain doubles, axes with scales, ticks, grid lines, labels and legends.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

enum class Scale { linear, logarithmic };

// How a curve is drawn: a full line, a dashed one, or a thin pale one for
// curves that stand behind the main ones.
enum class Stroke { solid, dashed, faint };

struct Curve {
  std::string label;         // legend text; empty: not in the legend
  std::vector<double> x, y;  // a non-finite value is a gap: the line breaks there
  Stroke stroke = Stroke::solid;
};

// A shaded area between a lower and an upper curve (a spread), drawn behind
// every curve in the colour of the curve it belongs to; a point where
// either is not finite breaks it.
struct Band {
  std::vector<double> x, low, high;
  std::size_t curve = 0;  // the index of the curve whose colour it takes
};

// A panel's own horizontal axis, in place of the figure's.
struct HorizontalAxis {
  Scale scale = Scale::linear;
  double low = 0, high = 1;  // low < high; both positive on a logarithmic scale
};

struct Panel {
  std::string y_label;  // quantity and unit, e.g. "Gain (dB)"
  Scale y_scale = Scale::linear;
  std::vector<Curve> curves;
  // Ticks fall on multiples of this (45 for an angle in degrees); 0: on
  // 1, 2 or 5 times a power of ten.
  double y_tick_multiple = 0;
  // When both are finite and low < high, the vertical range; curves are cut
  // off at its edges. Otherwise the range follows the data.
  double y_low = NAN, y_high = NAN;
  std::vector<Band> bands = {};  // behind the curves
  // A horizontal axis of the panel's own (a part of the sweep drawn larger);
  // the tick labels of the panel above are then drawn under it too.
  std::optional<HorizontalAxis> own_x = std::nullopt;
  double height = 1;  // in units of the usual panel height
};

struct Figure {
  std::string title;    // e.g. the input file's name
  std::string x_label;  // e.g. "Frequency (Hz)"
  Scale x_scale = Scale::logarithmic;
  std::vector<Panel> panels;  // drawn top to bottom
  // As a panel's y_low and y_high, for the shared horizontal axis.
  double x_low = NAN, x_high = NAN;
};

// One self-contained SVG file: no scripts, no fonts or files from outside.
std::string svg_document(const Figure& figure);
