/*
 * Turns a finished batch design into warnings about what keeps it from working as a real filter.
 * The checks run in turn over one shared Feasibility: they append to its warnings, and the first
 * of them alone clears its buildable flag. When a resistor cannot be built, the design is run
 * again with other gain splits, so a split is suggested after it has been tried. The response is
 * compared with the ideal across the band, and again with unrounded parts to tell which cause to
 * name. The request must be the one the batch was made from, because redesigns and wording draw on
 * both.
 */
#include "designer/feasibility.h"

#include <cmath>
#include <cstddef>

#include "designer/gain_split.h"
#include "designer/quantity_text.h"
#include "designer/series_warnings.h"

namespace {

// Frequencies across the band, as many as the response needs to show its
// ripple and edges.
constexpr int band_points = 1000;

std::string section_name(const SectionComponents& section) {
  return "section " + std::to_string(section.section);
}

std::string resistor_name(std::size_t i) { return "R" + std::to_string(i); }

std::string ohms(double value) {
  // Values under 1 ohm, zero included, are written in plain ohms and do not go through quantity.
  return std::abs(value) < 1 ? significant(value) + " ohm" : quantity(value, "ohm");
}

// A section without rounded values counts as not built, and one such section fails the whole
// batch.
bool builds(const BatchDesign& batch) {
  for (const BuiltSection& built : batch.built) {
    if (!built.rounded) return false;
  }
  return true;
}

// A design that stops with an error is treated like one with an unbuildable section: a trial split
// must not end the check that is trying it.
std::optional<BatchDesign> design_if_it_builds(const BatchRequest& request) {
  try {
    BatchDesign batch = make_batch_design(request);
    if (builds(batch)) return batch;
  } catch (const ErrorStop&) {
  }
  return std::nullopt;
}

std::string gain_list(const BatchDesign& batch, std::string_view separator) {
  std::string text;
  for (const SectionComponents& section : batch.designed) {
    if (!text.empty()) text += separator;
    text += significant(section.a0, 4);
  }
  return text;
}

// The gains that build every section: another split of the total gain, or
// for typed stage gains their product split so that it builds.
std::string way_to_build(const BatchRequest& request, const BatchDesign& batch) {
  // Only the sections' own design decides whether they build: not the
  // standard values, refinement or tolerance runs.
  BatchRequest other = request;
  // The order comes from the finished design, so the trial has as many sections as the batch being
  // explained.
  other.order = batch.design.order;
  other.stopband.clear();
  other.series.reset();
  other.tolerance.reset();
  other.refine = false;
  other.sensitivity = false;
  // Typed stage gains become one total to share out. The product runs over the designed sections,
  // so a single typed gain of 10 used for two sections gives 100.
  if (request.gain_mode != 1) {
    double product = 1;
    for (const SectionComponents& section : batch.designed) product *= section.a0;
    other.gain_mode = 1;
    other.total_gain = stored(product);
    other.stage_gains.clear();
  }
  other.gain_split = GainSplit::automatic;
  // The automatic split is tried first: if it fails, the answer is the largest total gain, and the
  // equal split is not tried.
  const std::optional<BatchDesign> automatic = design_if_it_builds(other);
  if (!automatic) {
    const double most = largest_total_gain(batch.design, request.c1);
    return "no split of " + std::string(request.gain_mode == 1 ? "the" : "the stages'") +
           " total gain " + significant(other.total_gain) +
           " builds every section: together they give at most " + significant(most) +
           " at Ff; a lower gain builds it";
  }
  // Someone who typed stage gains gets a list of gains back, in the form they already use.
  if (request.gain_mode != 1) {
    return "try --stage-gain " + gain_list(*automatic, ",") +
           " (the same total gain, shared so that every section builds)";
  }
  std::string way;
  if (request.gain_split != GainSplit::automatic) {
    way = "try --gain-split auto (A0 " + gain_list(*automatic, ", ") + ")";
  }
  // The equal split is offered only if it was not the one requested and a trial design with it
  // builds.
  other.gain_split = GainSplit::equal;
  if (request.gain_split != GainSplit::equal && design_if_it_builds(other)) {
    way += way.empty() ? "try --gain-split equal" : " or --gain-split equal";
  }
  // Nothing has been named when the request already used the automatic split and the equal one
  // does not build; the gains themselves are then given.
  return way.empty() ? "try --stage-gain " + gain_list(*automatic, ",") : way;
}

std::string why_negative(const BatchDesign& batch, const SectionComponents& section,
                         std::size_t i) {
  const int s = section.section;
  if (i == 2) {
    // The limit follows from the section's gain being R1's share of R1 and R2: a section designed
    // for gain 1 with R1/R2 = 64.4 can reach 1 * (1 + 64.4) = 65.4, where R2 becomes infinite. Any
    // higher gain makes R2 negative.
    const double most = largest_stage_gain(batch.design, s, section.c1);
    return "its gain A0=" + significant(section.a0) + " at Ff is above the " + significant(most) +
           " it can take";
  }
  if (i == 3) {
    return "at Q=" + significant(batch.design.section_q[section_entry(s)]) +
           " the capacitors' losses conduct more than R3 may; a wider band lowers Q";
  }
  return "its gain and Q leave no circuit";
}

void check_unbuildable(const BatchRequest& request, const BatchDesign& batch, Feasibility& out) {
  std::string way;
  for (const SectionComponents& section : batch.designed) {
    for (std::size_t i = 1; i < section.r.size(); ++i) {
      const double r = section.r[i];
      // Zero is a fault in R1 to R3 but is accepted in R4 and R5; a negative value is a fault in
      // all five.
      if (r > 0 || (r == 0 && i > 3)) continue;
      // The flag is still true only at the first bad resistor, so the costly trial designs run
      // once and later warnings reuse their text. This must stay ahead of clearing the flag.
      if (out.buildable) way = way_to_build(request, batch);
      out.buildable = false;
      out.warnings.push_back(section_name(section) + ": " + resistor_name(i) + " is " + ohms(r) +
                             " as designed, so the filter cannot be built: " +
                             why_negative(batch, section, i) + "; " + way);
    }
  }
}

// The section's Q from its designed parts against the design's.
std::string q_from_parts(const FilterDesign& design, const SectionComponents& section) {
  const int s = section_entry(section.section);
  const double q = design.section_q[s];
  const std::optional<SectionFigures> figures =
      measure_section(section_parts(design, section), design_model(design), design.section_freq[s]);
  if (!figures) return "; from the parts it has no peak of its own";
  // The change is signed: a Q of 9.5 from the parts against 10 in the design gives 100 * (0.95 -
  // 1) = -5 %.
  return "; from the parts its Q is " + significant(figures->q) + " instead of " + significant(q) +
         " (" + significant(100 * (figures->q / q - 1), 3) + " %)";
}

void check_opamp(const BatchDesign& batch, Feasibility& out) {
  const FilterDesign& design = batch.design;
  const PartsModel model = design_model(design);
  for (const SectionComponents& section : batch.designed) {
    const int s = section_entry(section.section);
    const double q = design.section_q[s];
    const double fs = design.section_freq[s];
    const double ratio = q * fs / model.gbw_hz;
    if (!(ratio > slowest_opamp_ratio)) continue;
    // The GBW in MHz at which the ratio equals the limit: Q = 10 at 10 kHz gives 100000 / 0.05 /
    // 1E6 = 2, while a 1 MHz op-amp has a ratio of 0.1.
    const double needed = q * fs / slowest_opamp_ratio / 1E6;
    std::string warning = section_name(section) + ": Q*Fs/GBW is " + significant(ratio) +
                          ", above " + significant(slowest_opamp_ratio) +
                          ": the op-amp is too slow for the section (--gbw " +
                          significant(std::ceil(needed * 1E3) / 1E3) + " or more keeps it below)";
    // A section with a negative part has no response of its own to show.
    if (batch.built.at(std::size_t(s - 1)).rounded) warning += q_from_parts(design, section);
    out.warnings.push_back(warning);
  }
}

void check_values(const BatchDesign& batch, Feasibility& out) {
  for (const BuiltSection& built : batch.built) {
    // Sections without rounded values are left to the check for unbuildable resistors.
    if (!built.rounded) continue;
    const SectionComponents& section = built.components;
    for (std::size_t i = 1; i < section.r.size(); ++i) {
      const double r = section.r[i];
      // Both limits are themselves acceptable, and a zero is passed over here instead of being
      // called too small.
      if (r == 0 || (r >= smallest_resistor && r <= largest_resistor)) continue;
      std::string warning = section_name(section) + ": " + resistor_name(i) + " is " + ohms(r);
      const bool small = r < smallest_resistor;
      warning += small ? ", below " + ohms(smallest_resistor) : ", above " + ohms(largest_resistor);
      warning += ": impractical; ";
      if (i == 4) {
        // Six digits, because a K near 1 differs only in its later ones: 1.00351 would read 1.004
        // with four.
        warning += "K=" + significant(section.k, 6) +
                   " sets only R4/R5, so R4 and R5 ten times as large keep it";
      } else if (i == 5) {
        warning += "R4 and R5 together may be scaled, keeping R4/R5";
      } else {
        // R1 to R3 work against C1, so the same frequency and Q need them to change inversely with
        // it: half the C1 doubles all three.
        warning += small ? "a smaller C1 raises R1 to R3 in proportion"
                         : "a larger C1 lowers R1 to R3 in proportion";
        // R1 falls in inverse proportion to the section's gain, so this second remedy fits only an
        // R1 that is too large.
        if (i == 1 && !small) warning += ", and more gain in the section lowers R1";
      }
      out.warnings.push_back(warning);
    }
  }
}

// The parts before any standard value: refined, when they were.
std::vector<SectionParts> unrounded_parts(const BatchDesign& batch) {
  std::vector<SectionParts> parts;
  for (std::size_t k = 0; k < batch.designed.size(); ++k) {
    // Entry k of built and of designed must describe the same section.
    const std::optional<SectionParts>& refined = batch.built.at(k).refined;
    parts.push_back(refined ? *refined : section_parts(batch.design, batch.designed[k]));
  }
  return parts;
}

// Applies the same limit as the op-amp warnings, but to the whole filter, so that the response
// warning can name the op-amp as a cause.
bool opamp_too_slow(const FilterDesign& design) {
  for (int s = 1; s <= design.order; ++s) {
    const double ratio =
        double(design.section_q[s]) * design.section_freq[s] / (1E6 * double(design.gbw_mhz));
    if (ratio > slowest_opamp_ratio) return true;
  }
  return false;
}

// Gives one cause for a response outside the tolerance, taking the first that fits: standard
// values, a slow op-amp, unrefined corrections, then what remains even after refinement.
void check_passband(const BatchRequest& request, const BatchDesign& batch, Feasibility& out) {
  const FilterDesign& design = batch.design;
  const PassbandError error = passband_error(design, batch.parts, batch.gain_at_ff);
  if (!(std::abs(error.db) > passband_tolerance_db)) return;
  const double half = 0.5 * double(design.bandwidth);
  // The band edges lie geometrically about Fc, so low * high = Fc squared. For Fc = 10000 and a
  // bandwidth of 1000, low is 10012.5 - 500 = 9512.5 and high is 10512.5. passband_error must use
  // the same edges, or the band quoted would not be the one searched.
  const double low = std::sqrt(double(design.fc) * design.fc + half * half) - half;
  std::string parts = "parts";
  if (request.series) parts = std::string(series_name(*request.series)) + " parts";
  std::string warning =
      "the response from the " + parts + " is " + significant(std::abs(error.db), 3) + " dB " +
      (error.db < 0 ? "below" : "above") + " the ideal band-pass at " +
      quantity(error.frequency, "Hz") + ", inside the band (" + quantity(low, "Hz") + " to " +
      quantity(low + design.bandwidth, "Hz") + "): ";
  // The same comparison before rounding, against the same gain at Ff, so the difference between
  // the two errors comes from the standard values.
  const PassbandError unrounded = passband_error(design, unrounded_parts(batch), batch.gain_at_ff);
  // The standard values are blamed only if the unrounded parts stay within the tolerance over the
  // whole band.
  if (request.series && std::abs(unrounded.db) <= passband_tolerance_db) {
    warning += "the standard values cause it (the " +
               std::string(request.refine ? "refined" : "designed") + " values stay within " +
               significant(std::abs(unrounded.db), 2) + " dB); a finer --series brings it nearer";
  } else if (opamp_too_slow(design)) {
    warning += "a faster op-amp brings it nearer";
  } else if (!request.refine) {
    // With a series chosen, only the unrounded error is put down to the corrections and the rest
    // to the standard values; without one, the corrections account for it all.
    warning += "the design's corrections for the op-amp and the capacitors' losses leave " +
               (request.series ? significant(std::abs(unrounded.db), 3) + " dB of it" : "it") +
               " (--refine takes that out)" +
               (request.series ? ", the standard values the rest" : "");
  } else {
    warning += "the op-amp and the capacitors' losses leave it even with refined parts";
  }
  out.warnings.push_back(warning);
}

}  // namespace

PassbandError passband_error(const FilterDesign& design, std::span<const SectionParts> parts,
                             double gain_at_ff) {
  const double half = 0.5 * double(design.bandwidth);
  const double low = std::sqrt(double(design.fc) * design.fc + half * half) - half;
  const double high = low + design.bandwidth;
  const PartsModel model = design_model(design);
  PassbandError worst;
  for (int i = 0; i <= band_points; ++i) {
    // Steps are equal in ratio, not in hertz: i = 0 gives the lower edge, i = 1000 the upper, and
    // i = 500 their geometric mean, Fc.
    const double f = low * std::pow(high / low, double(i) / band_points);
    const double from_parts = std::abs(cascade_response(parts, model, f));
    const double ideal = std::abs(ideal_response(design, gain_at_ff, f));
    const double db = 20 * std::log10(from_parts / ideal);
    // A zero or undefined gain gives a difference that is not finite, which would otherwise win or
    // spoil the search. Of equal errors the lowest frequency is kept.
    if (std::isfinite(db) && std::abs(db) > std::abs(worst.db)) worst = {db, f};
  }
  return worst;
}

Feasibility check_feasibility(const BatchRequest& request, const BatchDesign& batch) {
  Feasibility out;
  // This has to come first, because it settles the flag that decides whether the response is
  // checked at all.
  check_unbuildable(request, batch, out);
  check_opamp(batch, out);
  check_values(batch, out);
  for (std::string& warning : series_warnings(request, batch)) out.warnings.push_back(warning);
  // With an unbuildable section there is no complete filter whose response could be compared.
  if (out.buildable) check_passband(request, batch, out);
  return out;
}
