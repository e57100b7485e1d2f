#include "designer/exports.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <numbers>

#include "designer/plain_maths.h"

namespace {

constexpr double two_pi = 2 * std::numbers::pi;
constexpr int min_points = 200;
constexpr int max_points = 20000;
// Points to a decade for each unit of Q: a step of 1 / (10 Q) in the
// logarithm of the frequency, a small part of a section's 3 dB band.
constexpr double per_decade_per_q = 23;

template <typename T>
std::string shortest(T value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The loss conductance beside a capacitor; 0 when there is none.
double loss_conductance(const SectionParts& section, double capacitance, const PartsModel& model) {
  const double g = model.dissipation * two_pi * section.loss_frequency * capacitance;
  return std::isfinite(g) && g > 0 && std::isfinite(1 / g) ? g : 0;
}

}  // namespace

FrequencySpan export_span(const FilterDesign& design) {
  const double ff = design.section_freq[0];
  const double half = 0.5 * double(design.bandwidth);
  const double lower_edge = std::sqrt(double(design.fc) * design.fc + half * half) - half;
  const double upper_edge = lower_edge + design.bandwidth;
  double low = std::min(ff, lower_edge);
  double high = std::max(ff, upper_edge);
  double sharpest = 0;
  for (int s = 1; s <= design.order; ++s) {
    const double fs = design.section_freq[section_entry(s)];
    if (fs > 0) low = std::min(low, fs);
    high = std::max(high, fs);
    sharpest = std::max(sharpest, double(std::abs(design.section_q[section_entry(s)])));
  }
  if (!(low > 0)) low = ff;
  FrequencySpan span;
  span.start = low / 4;
  const double decades = std::log10(16 * high / low);
  double per_decade = std::ceil(std::max(min_points / decades, per_decade_per_q * sharpest));
  per_decade = std::min(per_decade, std::floor(max_points / decades));
  span.per_decade = std::max(1, int(per_decade));
  span.points = int(std::ceil(decades * span.per_decade - 1E-9)) + 1;
  span.stop = span.start * power_of_ten(double(span.points - 1) / span.per_decade);
  return span;
}

std::vector<double> span_frequencies(const FrequencySpan& span) {
  std::vector<double> frequencies;
  for (int k = 0; k < span.points; ++k) {
    frequencies.push_back(span.start * power_of_ten(double(k) / span.per_decade));
  }
  return frequencies;
}

std::string number_text(double value) {
  const double magnitude = std::abs(value);
  if (value == 0) return "0";
  if (magnitude >= std::numeric_limits<float>::min() &&
      magnitude <= std::numeric_limits<float>::max()) {
    return shortest(static_cast<float>(value));
  }
  return shortest(value);
}

namespace {

// --- the SPICE netlist ------------------------------------------------------

struct SpiceNodes {
  std::string in, a, n, p, out;
};

SpiceNodes spice_nodes(std::size_t k, std::size_t count) {
  const std::string i = std::to_string(k + 1);
  return {k == 0 ? "in" : "o" + std::to_string(k), "a" + i, "n" + i, "p" + i,
          k + 1 == count ? "out" : "o" + i};
}

void spice_part(std::string& text, std::string_view name, std::size_t k, const std::string& a,
                const std::string& b, double value) {
  text += std::string(name) + "_" + std::to_string(k + 1) + " " + a + " " + b + " " +
          number_text(value) + "\n";
}

void spice_capacitor(std::string& text, std::string_view name, std::size_t k, const std::string& a,
                     const std::string& b, double c, const SectionParts& section,
                     const PartsModel& model) {
  spice_part(text, name, k, a, b, c);
  const double g = loss_conductance(section, c, model);
  if (g != 0) spice_part(text, "R" + std::string(name), k, a, b, 1 / g);
}

void spice_section(std::string& text, std::size_t k, std::size_t count, const SectionParts& section,
                   const PartsModel& model) {
  const SpiceNodes nodes = spice_nodes(k, count);
  const auto& r = section.r;
  const bool divider = r[4] != 0 && r[5] != 0;
  text += "* section " + std::to_string(k + 1) + "\n";
  spice_part(text, "R1", k, nodes.in, nodes.a, r[1]);
  spice_part(text, "R2", k, nodes.a, "0", r[2]);
  spice_capacitor(text, "C1", k, nodes.a, nodes.out, section.c1, section, model);
  spice_capacitor(text, "C2", k, nodes.a, nodes.n, section.c2, section, model);
  spice_part(text, "R3", k, nodes.n, nodes.out, r[3]);
  if (divider) {
    spice_part(text, "R4", k, nodes.p, "0", r[4]);
    spice_part(text, "R5", k, nodes.out, nodes.p, r[5]);
  }
  text += "X" + std::to_string(k + 1) + " " + (divider ? nodes.p : "0") + " " + nodes.n + " " +
          nodes.out + " opamp\n";
}

// A transconductance of 1 S into 1 Mohm and the pole's capacitor, then an
// ideal unity-gain buffer.
std::string spice_opamp(const PartsModel& model) {
  std::string text = ".subckt opamp inp inn out\n";
  text += "G1 0 x inp inn 1\n";
  text += "R1 x 0 " + number_text(opamp_dc_gain) + "\n";
  text += "C1 x 0 " + number_text(1 / (two_pi * model.gbw_hz)) + "\n";
  text += "E1 out 0 x 0 1\n";
  return text + ".ends\n";
}

}  // namespace

std::string spice_netlist(std::string_view title, std::span<const SectionParts> sections,
                          const PartsModel& model, const FrequencySpan& span) {
  std::string text = std::string(title) + "\n";
  text += "V1 in 0 AC 1\n";
  for (std::size_t k = 0; k < sections.size(); ++k) {
    spice_section(text, k, sections.size(), sections[k], model);
  }
  text += spice_opamp(model);
  // The simulator counts the points of the span with a rounded logarithm:
  // an end a hair beyond the last point keeps that one in, and every point
  // where it belongs (with many points to a decade it may still take a few
  // steps more).
  const double end = span.stop * (1 + 1E-9);
  text += ".ac dec " + std::to_string(span.per_decade) + " " + shortest(span.start) + " " +
          shortest(end) + "\n";
  // A simulator run in batch mode prints the response, gain in dB and phase.
  text += ".print ac vdb(out) vp(out)\n";
  return text + ".end\n";
}

namespace {

// --- the circuit-analyser datafile -------------------------------------------

// Node numbers handed out in order of first use: the analyser solves every
// node up to the highest, so none may be left unconnected.
struct Datafile {
  std::string records;
  int highest_node = 1;  // node 1 is the filter input

  int new_node() { return ++highest_node; }
  void element(std::string_view symbol, std::size_t k, std::initializer_list<double> values) {
    records += "\"" + std::string(symbol) + "_" + std::to_string(k + 1) + "\"";
    for (const double v : values) records += "," + number_text(v);
    records += "\n";
  }
};

void datafile_capacitor(Datafile& file, std::string_view name, std::size_t k, int a, int b,
                        double c, const SectionParts& section, const PartsModel& model) {
  file.element(name, k, {double(a), double(b), 1E6 * c});
  const double g = loss_conductance(section, c, model);
  if (g != 0) file.element("R" + std::string(name), k, {double(a), double(b), 1 / g});
}

// The op-amp from the analyser's own elements. An A element of gain 1E6
// behind an output resistance R is a transconductance 1E6 / R into R; with a
// capacitor across R it is the single-pole stage, whose own admittances stay
// within the few decades of Fs / GBW, and a second A element of gain 1
// buffers it onto the output. (A gain of 1E6 behind a small output
// resistance instead puts six decades into one row, and loses up to tenths
// of a dB in the analyser's 32-bit solution.)
//
// The analyser solves with determinants in 32-bit floating point. Each
// passive node of a section puts about its admittance into them, so eight
// sections of 1E-4 S nodes would take them far below the smallest float.
// The two op-amp rows carry the balance, each 1 / sqrt(product of the
// passive nodes' admittances), so that a section adds a factor near 1; the
// buffer stays at least 1E3 times stiffer than its load, and the stage
// within a factor 100 of the buffer, where the elimination stays accurate.
struct OpAmpLevels {
  double transconductance;
  double buffer;  // the buffer's output conductance
};

OpAmpLevels opamp_levels(double passive_product, double load) {
  const double balance = 1 / std::sqrt(passive_product);
  const double buffer = std::max(balance, 1E3 * load);
  return {std::max(1 / (passive_product * buffer), buffer / 100), buffer};
}

void datafile_opamp(Datafile& file, std::size_t k, int plus, int minus, int out,
                    const OpAmpLevels& levels, const PartsModel& model) {
  const int stage = file.new_node();
  const double gm = levels.transconductance;
  file.element("A", k,
               {double(plus), double(minus), double(stage), 0, opamp_dc_gain, opamp_dc_gain / gm});
  file.element("CA", k, {double(stage), 0, 1E6 * gm / (two_pi * model.gbw_hz)});
  file.element("AB", k, {double(stage), 0, double(out), 0, 1, 1 / levels.buffer});
}

// Returns the section's output node.
int datafile_section(Datafile& file, std::size_t k, int in, const SectionParts& section,
                     double next_load, const PartsModel& model) {
  const auto& r = section.r;
  const bool divider = r[4] != 0 && r[5] != 0;
  const int a = file.new_node();
  const int n = file.new_node();
  const int out = file.new_node();
  file.element("R1", k, {double(in), double(a), r[1]});
  file.element("R2", k, {double(a), 0, r[2]});
  datafile_capacitor(file, "C1", k, a, out, section.c1, section, model);
  datafile_capacitor(file, "C2", k, a, n, section.c2, section, model);
  file.element("R3", k, {double(n), double(out), r[3]});
  int p = 0;
  if (divider) {
    p = file.new_node();
    file.element("R4", k, {double(p), 0, r[4]});
    file.element("R5", k, {double(out), double(p), r[5]});
  }
  // The admittances at the section's centre: of each passive node, and of
  // what the output drives.
  const double w = two_pi * section.loss_frequency;
  const double g1 = std::abs(1 / r[1]), g2 = std::abs(1 / r[2]), g3 = std::abs(1 / r[3]);
  const double g5 = divider ? std::abs(1 / r[5]) : 0;
  double passive =
      (g1 + g2 + w * std::abs(section.c1 + section.c2)) * (g3 + w * std::abs(section.c2));
  if (divider) passive *= std::abs(1 / r[4]) + g5;
  const double load = g3 + w * std::abs(section.c1) + g5 + next_load;
  datafile_opamp(file, k, p, n, out, opamp_levels(passive, load), model);
  return out;
}

}  // namespace

std::string analyser_datafile(std::span<const SectionParts> sections, const PartsModel& model,
                              const FrequencySpan& span) {
  Datafile file;
  int out = 1;
  for (std::size_t k = 0; k < sections.size(); ++k) {
    const double next_load = k + 1 < sections.size() ? std::abs(1 / sections[k + 1].r[1]) : 0;
    out = datafile_section(file, k, out, sections[k], next_load, model);
  }
  // No printer copy, the delay column, gain mode; the node and line counts;
  // input and output; a logarithmic list of `points` frequencies.
  std::string header = "0,0,0," + std::to_string(file.highest_node) + ",0,1," +
                       std::to_string(out) + "," + number_text(span.start) + "," +
                       number_text(span.stop) + "," + std::to_string(-span.points) + "\n";
  return header + file.records + "\"E\"\n";
}
