// The filter's response computed from its parts: the nodal equations of the
// section circuit solved in closed form, and the cascade's response as the
// product of its sections' (each output is an op-amp's, which the next
// section does not load), in double precision. This checks
// the 32-bit design formulas; nothing here feeds back into them.
//
// One section, between its input IN and its output OUT:
//
//                 +------------ C1 ------------+
//                 |                            |
//   IN ---- R1 ---A---- C2 ----N---- R3 -------+---- OUT
//                 |            |               |
//                 R2           +--- (-) \      |
//                 |                      >-----+
//                gnd          +--- (+) /       |
//                             |                |
//                             P------ R5 ------+
//                             |
//                             R4
//                             |
//                            gnd
//
// P sees (K - 1) / K of the output; without R4 and R5 (K = 1) P is ground.
// The sections are cascaded in their order, each driven by the previous
// one's output.
#pragma once

#include <array>
#include <complex>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "designer/filter_design.h"
#include "designer/section_design.h"

constexpr double opamp_dc_gain = 1E6;

// The parts of one section as built.
struct SectionParts {
  std::array<double, 6> r{};  // R1 to R5 in ohms at 1 to 5; 0: absent
  double c1 = 0;              // farads
  double c2 = 0;              // farads
  // Each capacitor C loses a conductance DF 2 pi f C at this frequency, the
  // section's design centre frequency Fs.
  double loss_frequency = 0;
};

// How the parts behave: the op-amp has a single pole (DC gain 1E6, pole at
// GBW / 1E6), or is ideal; the capacitors have a dissipation factor.
struct PartsModel {
  double gbw_hz = 0;       // 0: an ideal op-amp
  double dissipation = 0;  // DF as a fraction (0.001 is 0.1 %)
};

// The model the design allows for: the design's GBW and the capacitor DF.
PartsModel design_model(const FilterDesign& design);
PartsModel ideal_model();

SectionParts section_parts(const FilterDesign& design, const SectionComponents& section);

// Vout / Vin; not finite where the network has no solution.
std::complex<double> cascade_response(std::span<const SectionParts> sections,
                                      const PartsModel& model, double frequency);
std::complex<double> section_response(const SectionParts& section, const PartsModel& model,
                                      double frequency);

// The group delay -d(phase)/d(omega) of a response at `frequency`, in
// seconds, from the phase step across a small interval about it.
double group_delay(const std::function<std::complex<double>(double)>& response, double frequency);
double cascade_delay(std::span<const SectionParts> sections, const PartsModel& model,
                     double frequency);

// A section's centre frequency (where its gain peaks), its gain there and its
// Q (centre frequency over the 3 dB bandwidth), measured on its response.
struct SectionFigures {
  double fs = 0;
  double q = 0;
  double gain = 0;
};

// Searches from `expected_fs` outwards; nothing for a section with a
// negative part, or when the response has no finite peak with a 3 dB point
// on either side within a factor 1000, or when the section is unstable there.
std::optional<SectionFigures> measure_section(const SectionParts& section, const PartsModel& model,
                                              double expected_fs);

// The response the design aims at: the low-pass prototype of the design's
// poles through the band-pass transformation about Fc with the band's Q,
// ideal sections and no losses, scaled to `gain_at_ff` at Ff.
std::complex<double> ideal_response(const FilterDesign& design, double gain_at_ff,
                                    double frequency);
