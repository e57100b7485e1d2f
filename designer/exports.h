// The filter as files for other programs: a SPICE netlist and a
// circuit-analyser datafile of the circuit the response from the parts
// describes, and the frequency span that every response output covers.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "designer/filter_design.h"
#include "designer/section_response.h"

// A logarithmic list: `points` frequencies from `start`, `per_decade` of
// them to a decade, the last one at `stop`.
struct FrequencySpan {
  double start = 0;
  double stop = 0;
  int per_decade = 0;
  int points = 0;
};

// From a quarter of the lowest of Ff, the lower band edge and the lowest
// section centre to four times the highest of Ff, the upper band edge and
// the highest section centre; at least 200 points, and enough to a decade
// to resolve the sharpest section's peak.
FrequencySpan export_span(const FilterDesign& design);
std::vector<double> span_frequencies(const FrequencySpan& span);

// The shortest decimal text that reads back as the same 32-bit number (as
// the same double outside the 32-bit range); `value` must be finite.
std::string number_text(double value);

// The filter driven at node `in` by V1, its output at node `out`, the
// op-amps as a subcircuit with DC gain 1E6 and a single pole at GBW / 1E6,
// each capacitor's loss as a resistor beside it, an .ac sweep of `span` and
// a .print card of V(out) in dB and its phase.
std::string spice_netlist(std::string_view title, std::span<const SectionParts> sections,
                          const PartsModel& model, const FrequencySpan& span);

// The same filter for circuit-analyser: input node 1, output the last
// section's output, gain, phase and delay over `span`, capacitors in
// microfarads, each op-amp built from the analyser's own elements.
std::string analyser_datafile(std::span<const SectionParts> sections, const PartsModel& model,
                              const FrequencySpan& span);
