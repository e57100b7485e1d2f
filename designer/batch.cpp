#include "designer/batch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string_view>

#include "console/command_line.h"
#include "designer/designer.h"
#include "designer/exports.h"
#include "designer/joint_values.h"
#include "designer/order_from_stopband.h"
#include "designer/passband_choice.h"
#include "designer/prototype_poles.h"
#include "designer/refinement.h"
#include "designer/response_plot.h"
#include "designer/sensitivity.h"
#include "designer/transformation.h"

namespace {

// The prototype, as the dialogue makes it from the family answers.
void make_prototype(Designer& designer, const BatchRequest& request) {
  FilterDesign& design = designer.design;
  design.order = request.order;
  design.pole_count = static_cast<Integer>((request.order + 1) / 2);
  design.family = request.family;
  design.ripple_db = request.ripple_db;
  if (request.family == bessel || request.family == typed_poles) design.ripple_db = -1;
  if (request.family == bessel) return bessel_poles(design, designer.bessel_data);
  if (request.family != typed_poles) return butterworth_chebyshev_poles(design);
  for (int k = 1; k <= design.pole_count; ++k) {
    const auto& pole = request.poles[std::size_t(k - 1)];
    design.pole_re[pole_entry(k)] = pole[0];
    design.pole_im[pole_entry(k)] = pole[1];
  }
}

// The band and gain answers and the transformation, in the dialogue's order.
void make_sections_of(FilterDesign& design, const BatchRequest& request) {
  design.section_freq[0] = request.centre;
  design.bandwidth = request.bandwidth;
  design.half_bandwidth = stored(divide(design.bandwidth, 2));
  design.total_gain = 0;
  design.answer = request.correct_centre ? "Y" : "N";
  correct_centre(design);
  design.gbw_mhz = request.gbw_mhz;
  make_sections(design);
  design.gain_mode = request.gain_mode;
  if (design.gain_mode == 1) design.total_gain = request.total_gain;
  make_detuning(design);
  if (design.gain_mode != 1) return;
  distribute_total_gain(design);
  if (request.gain_split == GainSplit::equal) apply_split(design, equal_split(design));
  if (request.gain_split == GainSplit::automatic) {
    apply_split(design, automatic_split(design, request.c1).a0);
  }
}

// A double shown as a 32-bit number; nothing when it has none.
std::optional<Real> as_real(double value) {
  if (!std::isfinite(value) || std::abs(value) > std::numeric_limits<Real>::max()) {
    return std::nullopt;
  }
  return static_cast<Real>(value);
}

// No resistor negative, and R1 to R3 present.
bool buildable(const SectionComponents& section) {
  for (std::size_t i = 1; i < section.r.size(); ++i) {
    if (section.r[i] < 0 || (i <= 3 && section.r[i] == 0)) return false;
  }
  return true;
}

// Each resistor alone to its nearest standard value.
void round_each(SectionParts& parts, Series series) {
  for (std::size_t i = 1; i < parts.r.size(); ++i) {
    if (parts.r[i] > 0) parts.r[i] = nearest_standard_value(parts.r[i], series);
  }
}

SectionFigures aim_of(const FilterDesign& design, const SectionComponents& section) {
  const int s = section_entry(section.section);
  return {design.section_freq[s], design.section_q[s], section.as};
}

// Sets measured for each section, of which the pass band picks one; of
// those outside the series' limits only those nearly as near them as the
// best.
constexpr std::size_t sets_per_section = 48;
constexpr double nearly_as_far = 1.05;

// The parts of a section as designed, then refined if asked; with their
// figures from the full model.
BuiltSection build(const FilterDesign& design, const SectionComponents& section,
                   const BatchRequest& request) {
  BuiltSection built;
  built.components = section;
  built.rounded = buildable(section);
  built.parts = section_parts(design, section);
  if (!built.rounded) return built;
  const PartsModel model = design_model(design);
  const SectionFigures aim = aim_of(design, section);
  if (request.refine) {
    built.refined = refine_section(built.parts, model, aim);
    if (built.refined) {
      built.refined_figures = measure_section(*built.refined, model, aim.fs);
      built.parts = *built.refined;
    }
  }
  built.figures = measure_section(built.parts, model, aim.fs);
  return built;
}

void take_parts(const FilterDesign& design, BuiltSection& built, const SectionParts& parts) {
  built.parts = parts;
  for (std::size_t i = 1; i < built.parts.r.size(); ++i) {
    built.components.r[i] = static_cast<Real>(built.parts.r[i]);
  }
  built.figures =
      measure_section(built.parts, design_model(design), aim_of(design, built.components).fs);
}

// The geometric pass band about Fc: f1 f2 = Fc^2, f2 - f1 = BW.
std::pair<double, double> pass_band(const FilterDesign& design) {
  const double half = double(design.bandwidth) / 2;
  const double low = std::sqrt(double(design.fc) * design.fc + half * half) - half;
  return {low, low + design.bandwidth};
}

bool chosen_together(const BatchRequest& request) {
  return request.series && !request.series_per_part;
}

// A section designed with C1 `c1` and built as the request asks, with the
// sets of standard values chosen together that it may take, best first.
struct SectionCandidate {
  SectionComponents designed;
  BuiltSection built;
  std::vector<MeasuredSet> sets;
};

SectionCandidate section_candidate(const FilterDesign& design, const BatchRequest& request, int s,
                                   Real c1) {
  SectionCandidate c;
  c.designed = design_section(design, static_cast<Integer>(s), c1,
                              request.gain_mode == 1 ? 0 : per_section(request.stage_gains, s));
  c.built = build(design, c.designed, request);
  if (chosen_together(request) && c.built.rounded) {
    c.sets = joint_standard_sets(c.built.parts, design_model(design), aim_of(design, c.designed),
                                 *request.series, sets_per_section);
  }
  return c;
}

bool holds_limits(const SectionCandidate& c) { return !c.sets.empty() && c.sets.front().within; }

// C1 of section s, as typed or as the nearest value of the capacitor series.
Real capacitor(const BatchRequest& request, int s) {
  const Real c1 = per_section(request.c1, s);
  if (!request.capacitor_series) return c1;
  return static_cast<Real>(nearest_standard_value(c1, *request.capacitor_series));
}

// Within the series' limits, and Fs no further off than Q's limit in its
// bandwidth (Q dFs/Fs within Q's limit), since an Fs error moves the
// response Q times as much.
bool holds_fs_and_limits(const SectionCandidate& c, const FilterDesign& design, Series series) {
  if (!holds_limits(c)) return false;
  const SectionFigures aim = aim_of(design, c.designed);
  const double fs_error = c.sets.front().figures.fs / aim.fs - 1;
  return aim.q * std::abs(fs_error) <= series_limits(series).q;
}

// Section s with its C1: the nearest value of the capacitor series, or,
// when the resistors chosen together do not hold the section's figures
// with it, the first of the two values on either side of it, nearest
// first, with which they do; failing that, of those with which they hold it
// within the series' limits, the one with the best set.
SectionCandidate section_with_c1(const FilterDesign& design, const BatchRequest& request, int s) {
  const Real nearest = capacitor(request, s);
  SectionCandidate first = section_candidate(design, request, s, nearest);
  if (!request.capacitor_series || !chosen_together(request) || !first.built.rounded ||
      holds_fs_and_limits(first, design, *request.series)) {
    return first;
  }
  std::vector<double> others;
  for (const double c1 : standard_values_around(nearest, *request.capacitor_series, 3)) {
    if (std::abs(c1 / nearest - 1) > 1E-6) others.push_back(c1);
  }
  std::stable_sort(others.begin(), others.end(), [&](double x, double y) {
    return std::abs(std::log(x / nearest)) < std::abs(std::log(y / nearest));
  });
  if (others.size() > 4) others.resize(4);
  std::optional<SectionCandidate> best;
  if (holds_limits(first)) best = first;
  for (const double c1 : others) {
    SectionCandidate other = section_candidate(design, request, s, static_cast<Real>(c1));
    if (holds_fs_and_limits(other, design, *request.series)) return other;
    if (holds_limits(other) && (!best || other.sets.front().error < best->sets.front().error)) {
      best = other;
    }
  }
  return best ? *best : first;
}

// Every buildable section's resistors to the series: each alone when asked
// to (or when no set can be measured); else each section from its best sets
// (within the series' limits where it has any, and as practical as its
// first; else nearly as near the limits as its first), the sets of all
// sections picked together for the pass band.
void to_series(const FilterDesign& design, const BatchRequest& request,
               std::vector<SectionCandidate>& sections) {
  const PartsModel model = design_model(design);
  std::vector<SectionChoices> choices(sections.size());
  for (std::size_t k = 0; k < sections.size(); ++k) {
    SectionCandidate& c = sections[k];
    if (!c.built.rounded) continue;
    if (c.sets.empty()) {
      SectionParts parts = c.built.parts;
      round_each(parts, *request.series);
      take_parts(design, c.built, parts);
      continue;
    }
    choices[k].aim = aim_of(design, c.designed);
    const MeasuredSet& best = c.sets.front();
    for (const MeasuredSet& set : c.sets) {
      // Within the limits, those near their edges too: the pass band may
      // want them to offset another section's error.
      const bool alike =
          best.within ? set.within && set.rank / 2 == best.rank / 2 : set.rank == best.rank;
      if (!alike) continue;
      if (!best.within && set.excess > nearly_as_far * best.excess) continue;
      choices[k].sets.push_back(set.parts);
    }
  }
  const auto [low, high] = pass_band(design);
  const std::vector<std::size_t> pick = passband_choice(choices, model, low, high);
  for (std::size_t k = 0; k < sections.size(); ++k) {
    if (!choices[k].sets.empty()) take_parts(design, sections[k].built, choices[k].sets[pick[k]]);
  }
}

// A value in the report's layout, or "-" where there is none.
void put_value(Console& console, double value, Separator separator) {
  const std::optional<Real> shown = as_real(value);
  if (shown) return put_item(console, Device::printer, *shown, separator);
  put_item(console, Device::printer, "-", separator);
}

// One row of the comparison: the label, the design value, the value from the
// parts and the difference in per cent.
void put_figure(Console& console, std::string_view label, Real design_value, double parts_value) {
  const Device printer = Device::printer;
  put_item(console, printer, label, Separator::zone);
  put_item(console, printer, design_value, Separator::zone);
  const std::optional<Real> parts = as_real(parts_value);
  const std::optional<Real> error = as_real(100 * (parts_value / design_value - 1));
  if (!parts || !error) {
    put_item(console, printer, "-", Separator::line_end);
    return;
  }
  put_item(console, printer, *parts, Separator::zone);
  // Below the last place shown an error is none, not -0.00.
  put_masked(console, printer, "#####.##", std::abs(*error) < 0.005F ? 0 : *error,
             Separator::line_end);
}

// Resistors as `R1= ...` lines, three to a line, the absent ones left out.
void put_resistors(Console& console, const SectionParts& parts) {
  const Device printer = Device::printer;
  int slot = 0;
  for (int r = 1; r <= 5; ++r) {
    if (parts.r[r] == 0) continue;
    tab_to(console, printer, slot);
    put_item(console, printer, resistor_labels[r]);
    put_value(console, parts.r[r], Separator::none);
    slot += tab_unit;
    if (slot > 2 * tab_unit) {
      end_line(console, printer);
      slot = 0;
    }
  }
  if (slot != 0) end_line(console, printer);
}

// The section's design figures beside those of its parts (`column`).
void put_figures(Console& console, const FilterDesign& design, const SectionComponents& section,
                 const SectionFigures& figures, const std::string& column) {
  const Device printer = Device::printer;
  const int s = section_entry(section.section);
  put_item(console, printer, "", Separator::zone);
  put_item(console, printer, "Design", Separator::zone);
  put_item(console, printer, column, Separator::zone);
  put_item(console, printer, "Error %", Separator::line_end);
  put_figure(console, "Fs(Hz)", design.section_freq[s], figures.fs);
  put_figure(console, "Q", design.section_q[s], figures.q);
  put_figure(console, "As", section.as, figures.gain);
}

// After a section's block: its refined resistors and what they do.
void print_refined_section(Designer& designer, const BuiltSection& built) {
  Console& console = designer.console;
  const Device printer = Device::printer;
  if (console.printer_column != 1) end_line(console, printer);
  if (!built.rounded) {
    put_item(console, printer, "Refined resistors: none, a resistor is negative as designed",
             Separator::line_end);
    return;
  }
  if (!built.refined || !built.refined_figures) {
    put_item(console, printer, "Refined resistors: none, the refinement did not converge",
             Separator::line_end);
    return;
  }
  put_item(console, printer, "Refined resistors:", Separator::line_end);
  put_resistors(console, *built.refined);
  put_figures(console, designer.design, built.components, *built.refined_figures, "Refined");
}

// After a section's block: its resistors in the series, and what the built
// section does against what it was designed to do.
void print_built_section(Designer& designer, const BuiltSection& built, Series series) {
  Console& console = designer.console;
  const Device printer = Device::printer;
  const std::string name(series_name(series));
  if (console.printer_column != 1) end_line(console, printer);
  if (!built.rounded) {
    put_item(console, printer, name + ": a resistor is negative as designed; no standard values",
             Separator::line_end);
    put_item(console, printer, "Fs, Q and As from the parts cannot be found", Separator::line_end);
    return;
  }
  put_item(console, printer, name + " resistors:", Separator::line_end);
  put_resistors(console, built.parts);
  if (!built.figures) {
    put_item(console, printer, "Fs, Q and As from the " + name + " parts cannot be found",
             Separator::line_end);
    return;
  }
  put_figures(console, designer.design, built.components, *built.figures, name + " parts");
}

// After a section's block: the sensitivities of its figures to its parts
// as built.
void print_sensitivities(Designer& designer, const BuiltSection& built) {
  Console& console = designer.console;
  const Device printer = Device::printer;
  if (console.printer_column != 1) end_line(console, printer);
  const std::vector<PartSensitivity> rows =
      built.figures
          ? section_sensitivities(built.parts, design_model(designer.design), *built.figures)
          : std::vector<PartSensitivity>{};
  if (rows.empty()) {
    put_item(console, printer, "Sensitivities: none, the section cannot be measured",
             Separator::line_end);
    return;
  }
  put_item(console, printer, "Sensitivities (dX/X)/(dP/P):", Separator::line_end);
  put_item(console, printer, "", Separator::zone);
  put_item(console, printer, "       Fs", Separator::zone);
  put_item(console, printer, "        Q", Separator::zone);
  put_item(console, printer, "       As", Separator::line_end);
  // Four places: the differences are good to about 1E-5.
  const auto fixed = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%9.4f", std::abs(value) < 5E-5 ? 0.0 : value);
    return std::string(text);
  };
  for (const PartSensitivity& row : rows) {
    put_item(console, printer, row.part, Separator::zone);
    put_item(console, printer, fixed(row.fs), Separator::zone);
    put_item(console, printer, fixed(row.q), Separator::zone);
    put_item(console, printer, fixed(row.as), Separator::line_end);
  }
}

// The printer copy, read back from its temporary file as plain text: line
// ends without their carriage returns, and no blank lines before the first.
std::string printed_text(Console& console) {
  std::FILE* file = console.printer.get();
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    if (c == '\n' || c >= 32) text += static_cast<char>(c);
  }
  text.erase(0, text.find_first_not_of('\n'));
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

std::string family_text(const BatchRequest& request) {
  switch (request.family) {
    case butterworth: return "Butterworth";
    case chebyshev_ripple_bw:
    case chebyshev_3db_bw: return "Chebyshev";
    case bessel: return "Bessel";
    default: return "typed poles";
  }
}

// A number as the report shows it, without its blanks and with a 0 before
// a leading point, as a title wants it.
std::string number(Real value) {
  std::string text = format_free(value);
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  const std::size_t point = text.starts_with('-') ? 1 : 0;
  if (text.compare(point, 1, ".") == 0) text.insert(point, "0");
  return text;
}

std::vector<StopbandPoint> stopband_points(const BatchRequest& request) {
  std::vector<StopbandPoint> points;
  for (const auto& [hz, db] : request.stopband) points.push_back({hz, db});
  return points;
}

std::string decibels(double db) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", db);
  // A level a hair below zero rounds to "-0.00"; it is 0.00 dB.
  if (std::string_view(text) == "-0.00") return "0.00";
  return text;
}

// The request with its order: as given, or the smallest that reaches the
// stopband.
BatchRequest with_order(const BatchRequest& given) {
  if (given.order != 0) return given;
  const std::vector<StopbandPoint> points = stopband_points(given);
  const auto band_of = [&](int order) { return band_design(given, order); };
  const std::optional<int> order = order_for_stopband(band_of, points);
  if (!order) {
    const StopbandCheck eight = check_stopband(band_of(max_section), points);
    std::string message = "no order up to 8 reaches the stopband; 8 sections give";
    for (std::size_t i = 0; i < points.size(); ++i) {
      message += (i == 0 ? " " : ", ") + decibels(eight.attenuation_db[i]) + " dB at " +
                 number(static_cast<Real>(points[i].hz)) + " Hz (" +
                 number(static_cast<Real>(points[i].db)) + " dB wanted)";
    }
    throw RunFailure(message);
  }
  BatchRequest request = given;
  request.order = static_cast<Integer>(*order);
  return request;
}

// After the sections: the order against the stopband, and what the ideal
// band-pass attenuates at each of its frequencies.
StopbandCheck print_stopband(Console& console, const FilterDesign& design,
                             const BatchRequest& given) {
  const std::vector<StopbandPoint> points = stopband_points(given);
  const StopbandCheck check = check_stopband(design, points);
  const Device printer = Device::printer;
  if (console.printer_column != 1) end_line(console, printer);
  end_line(console, printer);
  const std::string order = "Stopband: N= " + std::to_string(design.order);
  if (given.order == 0) {
    put_item(console, printer, order + ", the smallest order that reaches it", Separator::line_end);
  } else {
    put_item(console, printer, order + (check.met ? " reaches it" : " does not reach it"),
             Separator::line_end);
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    put_item(console, printer,
             "At " + number(static_cast<Real>(points[i].hz)) +
                 " Hz: " + decibels(check.attenuation_db[i]) + " dB below the gain at Ff (" +
                 number(static_cast<Real>(points[i].db)) + " dB wanted)",
             Separator::line_end);
  }
  return check;
}

ToleranceResult tolerance_of(const BatchDesign& batch, const ToleranceRequest& asked, bool spread) {
  ToleranceTargets targets = tolerance_targets(batch);
  // Where the plot shades the spread: its span, then its pass-band panel.
  if (spread) {
    targets.frequencies = span_frequencies(export_span(batch.design));
    const std::vector<double> band = pass_band_frequencies(batch.design);
    targets.frequencies.insert(targets.frequencies.end(), band.begin(), band.end());
  }
  return tolerance_analysis(targets, asked);
}

// The tolerance block's numbers: six significant digits, right-aligned in
// their zones, "-" where a figure was not found.
std::string spread_field(double value) {
  char text[32];
  if (std::isfinite(value)) {
    std::snprintf(text, sizeof text, "%12.6g", std::abs(value) < 5E-7 ? 0.0 : value);
  } else {
    std::snprintf(text, sizeof text, "%12s", "-");
  }
  return text;
}

void put_spread(Console& console, std::string_view label, const Spread& spread, bool worst) {
  const Device printer = Device::printer;
  put_item(console, printer, label, Separator::zone);
  put_item(console, printer, spread_field(spread.median), Separator::zone);
  put_item(console, printer, spread_field(spread.low), Separator::zone);
  put_item(console, printer, spread_field(spread.high),
           worst ? Separator::zone : Separator::line_end);
  if (worst) put_item(console, printer, spread_field(spread.worst), Separator::line_end);
}

void put_heading(Console& console, std::string_view first, bool worst) {
  const Device printer = Device::printer;
  const auto right = [](const char* words) {
    char text[32];
    std::snprintf(text, sizeof text, "%12s", words);
    return std::string(text);
  };
  put_item(console, printer, first, Separator::zone);
  put_item(console, printer, right("Median"), Separator::zone);
  put_item(console, printer, right("5 %"), Separator::zone);
  put_item(console, printer, right("95 %"), worst ? Separator::zone : Separator::line_end);
  if (worst) put_item(console, printer, right("Worst"), Separator::line_end);
}

std::string percent(double fraction, const char* format = "%g") {
  char text[32];
  std::snprintf(text, sizeof text, format, 100 * fraction);
  return text;
}

// After the sections: the spread of each section's figures over the runs,
// then the whole filter's, and the yield.
void print_tolerance(Console& console, const ToleranceResult& result,
                     const ToleranceRequest& asked) {
  const Device printer = Device::printer;
  if (console.printer_column != 1) end_line(console, printer);
  end_line(console, printer);
  put_item(console, printer,
           "Tolerance: " + std::to_string(asked.runs) + " runs, resistors " +
               percent(asked.resistor) + " %, capacitors " + percent(asked.capacitor) +
               " %, seed " + std::to_string(asked.seed),
           Separator::line_end);
  for (std::size_t k = 0; k < result.sections.size(); ++k) {
    put_heading(console, "Section " + std::to_string(k + 1), false);
    put_spread(console, "Fs(Hz)", result.sections[k][0], false);
    put_spread(console, "Q", result.sections[k][1], false);
    put_spread(console, "As", result.sections[k][2], false);
  }
  put_heading(console, "Filter", true);
  put_spread(console, "Gain Ff(dB)", result.gain_ff_db, true);
  put_spread(console, "Low -3dB(Hz)", result.low_edge_hz, true);
  put_spread(console, "High -3dB(Hz)", result.high_edge_hz, true);
  put_spread(console, "Pass dev(dB)", result.passband_dev_db, true);
  put_item(console, printer,
           "Yield: " + percent(result.yield, "%.1f") + " % of the runs within " +
               number(static_cast<Real>(asked.yield_db)) + " dB of the parts' response",
           Separator::line_end);
}

void print_no_tolerance(Console& console) {
  const Device printer = Device::printer;
  if (console.printer_column != 1) end_line(console, printer);
  end_line(console, printer);
  put_item(console, printer, "Tolerance: none, a resistor is negative as designed",
           Separator::line_end);
}

}  // namespace

ToleranceTargets tolerance_targets(const BatchDesign& batch) {
  ToleranceTargets targets;
  targets.parts = batch.parts;
  for (const BuiltSection& built : batch.built) targets.figures.push_back(built.figures);
  targets.model = design_model(batch.design);
  targets.ff = batch.design.section_freq[0];
  std::tie(targets.band_low, targets.band_high) = pass_band(batch.design);
  return targets;
}

FilterDesign band_design(const BatchRequest& request, int order) {
  BatchRequest r = request;
  r.order = static_cast<Integer>(order);
  Console console;
  Designer designer{console, FilterDesign{}, bessel_table(), SectionRequest{}, SectionComponents{}};
  make_prototype(designer, r);
  make_sections_of(designer.design, r);
  return designer.design;
}

Real per_section(const std::vector<Real>& values, int s) {
  return values.size() == 1 ? values.front() : values.at(std::size_t(s - 1));
}

BatchDesign make_batch_design(const BatchRequest& given) {
  const BatchRequest request = with_order(given);
  std::istringstream no_keyboard;
  std::ostringstream no_screen;
  Console console;
  console.keyboard = &no_keyboard;
  console.screen = &no_screen;
  console.printer.reset(std::tmpfile());
  if (!console.printer) error_stop(Fault::device_fault);
  Designer designer{console, FilterDesign{}, bessel_table(), SectionRequest{}, SectionComponents{}};
  FilterDesign& design = designer.design;
  make_prototype(designer, request);
  make_sections_of(design, request);

  // The report of one design, without the run's title: as if its heading
  // came after an earlier printout.
  design.printer_used = 1;
  print_design_header(designer);
  print_design_lines(designer);
  BatchDesign result;
  double gain_at_ff = 1;
  std::vector<SectionCandidate> sections;
  for (int s = 1; s <= design.order; ++s) sections.push_back(section_with_c1(design, request, s));
  if (request.series) to_series(design, request, sections);
  for (const SectionCandidate& section : sections) {
    const BuiltSection& built = section.built;
    designer.components = section.designed;
    result.designed.push_back(section.designed);
    print_section(designer);
    gain_at_ff *= designer.components.a0;
    if (request.refine) print_refined_section(designer, built);
    if (request.series) print_built_section(designer, built, *request.series);
    if (request.sensitivity) print_sensitivities(designer, built);
    result.built.push_back(built);
    result.parts.push_back(built.parts);
  }
  result.gain_at_ff = request.gain_mode == 1 ? design.total_gain : stored(gain_at_ff);
  result.design = design;
  if (request.tolerance) {
    // Parts drawn about a negative resistor describe no circuit.
    if (std::all_of(result.designed.begin(), result.designed.end(), buildable)) {
      result.tolerance = tolerance_of(result, *request.tolerance, request.tolerance_spread);
      print_tolerance(console, *result.tolerance, *request.tolerance);
    } else {
      print_no_tolerance(console);
    }
  }
  if (!request.stopband.empty()) result.stopband = print_stopband(console, design, given);
  result.report = printed_text(console);
  return result;
}

std::vector<std::string> stopband_misses(const BatchRequest& request, const BatchDesign& batch) {
  std::vector<std::string> misses;
  if (!batch.stopband) return misses;
  for (std::size_t i = 0; i < request.stopband.size(); ++i) {
    const auto& [hz, db] = request.stopband[i];
    const double reached = batch.stopband->attenuation_db[i];
    if (reached >= db) continue;
    misses.push_back("N= " + std::to_string(batch.design.order) + " does not reach the stopband: " +
                     decibels(reached) + " dB below the gain at Ff at " + number(hz) + " Hz, not " +
                     number(db) + " dB; --stopband without --order finds the order that does");
  }
  return misses;
}

std::string design_title(const BatchRequest& request) {
  std::string title = family_text(request) + ", N=" + std::to_string(request.order);
  if (request.family == chebyshev_ripple_bw || request.family == chebyshev_3db_bw) {
    title += ", " + number(request.ripple_db) + " dB ripple";
  }
  title += ", Ff=" + number(request.centre) + " Hz, BW=" + number(request.bandwidth) + " Hz";
  if (request.series) title += ", " + std::string(series_name(*request.series)) + " resistors";
  return title;
}
