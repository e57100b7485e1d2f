// The design record of the band-pass designer and its constants.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/arithmetic.h"
#include "console/console.h"

// The prototype families, as `family` holds them; 4 and above are typed poles.
constexpr Integer butterworth = 0;
constexpr Integer chebyshev_ripple_bw = 1;
constexpr Integer chebyshev_3db_bw = 2;
constexpr Integer bessel = 3;
constexpr Integer typed_poles = 4;

// Tables are sized for the highest order the program handles: four pole
// entries (index 0 unused) and eight sections (index 0 is the filter's Ff).
constexpr int max_pole_entry = 4;
constexpr int max_section = 8;

// pi as the program has always carried it, a little above the true value.
constexpr Real pi = 3.141593F;
constexpr Real capacitor_df = 0.1F;  // capacitor dissipation factor, per cent
constexpr int tab_unit = 20;         // columns
constexpr std::string_view title_text = "BANDPASS ACTIVE FILTER";
constexpr std::string_view poles_heading = "Prototype poles";
constexpr std::array<std::string_view, 5> family_names = {"Butterworth", "Chebyshev", "Chebyshev",
                                                          "Bessel", ""};
constexpr std::array<std::string_view, 6> resistor_labels = {"", "R1=", "R2=", "R3=", "R4=", "R5="};

struct FilterDesign {
  Integer order = 0;
  Real ripple_db = 0;
  Integer pole_count = 0;
  Integer family = butterworth;
  Integer design_heading_printed = 0;
  Integer printer_used = 0;

  // Entry j is the pole pair -pole_re[j] +- i pole_im[j] of the prototype
  // normalised to 1 rad/s; entry 1 lies nearest the negative real axis.
  std::array<Real, max_pole_entry + 1> pole_re{};
  std::array<Real, max_pole_entry + 1> pole_im{};

  Real fc = 0;
  Real bandpass_q = 0;
  Real bandwidth = 0;
  Real half_bandwidth = 0;
  Real total_gain = 0;
  Integer gain_mode = 0;
  Real gbw_mhz = 0;

  std::array<Real, max_section + 1> section_freq{};  // [0] is Ff as typed
  std::array<Real, max_section + 1> section_q{};
  // detuning[k][j]: gain of section k at its own centre over its gain at
  // section_freq[j].
  std::array<std::array<Real, max_section + 1>, max_section + 1> detuning{};
  // section_gain[k][0] = A0 (at Ff), section_gain[k][1] = As (at the
  // section's own centre).
  std::array<std::array<Real, 2>, max_section + 1> section_gain{};

  std::string answer;  // the last Y or N answer

  // 10 / ln 10: turns a natural logarithm of a power ratio into decibels.
  Real db_factor = stored(10 / natural_log(10));
};

// The designer's yes rule: only an answer starting with a capital N is no.
inline bool answered_no(std::string_view answer) { return answer.starts_with('N'); }

// A checked index into the pole table.
inline int pole_entry(int k) { return subscript(k, 0, max_pole_entry); }

// A checked index into the section tables.
inline int section_entry(int k) { return subscript(k, 0, max_section); }
