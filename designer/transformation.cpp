#include "designer/transformation.h"

void correct_centre(FilterDesign& design) {
  const Real ff = design.section_freq[0];
  if (answered_no(design.answer)) {
    design.fc = ff;
  } else {
    // The band edges are geometrically symmetric about fc; this fc puts
    // their arithmetic mean at Ff.
    const double half = design.half_bandwidth;
    design.fc = stored(square_root(double(ff) * ff - half * half));
  }
  design.bandpass_q = stored(divide(design.fc, design.bandwidth));
}

// Each prototype pole s maps to the roots of p^2 - (s / Qb) p + 1 = 0, p being
// the band-pass frequency over 2 pi fc: two sections of equal Q at
// (a - f) Q and (a + f) Q, whose product is 1. A real pole gives one section
// at fc.
void make_sections(FilterDesign& design) {
  const int n = design.order;
  for (int k = 1; k <= n; k += 2) {
    const int j = pole_entry((n - k) / 2 + 1);
    const Real a = stored(divide(design.pole_re[j], design.bandpass_q));
    const Real b = stored(divide(design.pole_im[j], design.bandpass_q));
    const Real c = stored((4 - double(a) * a + double(b) * b) / 2);
    const Real d = stored(double(a) * b);
    const Real e = stored(c + square_root(double(c) * c + double(d) * d));
    const Real f = stored(divide(d, square_root(e)));
    const int lower = section_entry(k);
    design.section_q[lower] = stored(square_root(divide(e, double(a) * a) + 1) / 2);
    design.section_freq[lower] =
        stored(double(design.section_q[lower]) * design.fc * (a - double(f)));
    if (k == n) continue;
    const int upper = section_entry(k + 1);
    design.section_q[upper] = design.section_q[lower];
    design.section_freq[upper] =
        stored(double(design.section_q[upper]) * design.fc * (a + double(f)));
  }
}

// detuning[k][j] = sqrt(1 + Q^2 (fj/fk - fk/fj)^2): how far section k is down
// at fj from its own peak.
void make_detuning(FilterDesign& design) {
  const int n = design.order;
  const int last_column = design.gain_mode == 1 ? n : 0;
  for (int k = 1; k <= n; ++k) {
    const double fk = design.section_freq[section_entry(k)];
    for (int j = 0; j <= last_column; ++j) {
      const double fj = design.section_freq[section_entry(j)];
      const Real v = stored(divide((fj * fj - fk * fk) * design.section_q[k], fj * fk));
      design.detuning[k][j] = stored(square_root(double(v) * v + 1));
    }
  }
}

namespace {

// The gain of section k at its own centre that brings the largest gain of
// sections 1 to k together, over their centre frequencies, to G.
Real middle_section_gain(FilterDesign& design, int k) {
  auto& gain = design.section_gain;
  gain[k][1] = 1;  // the product below covers only the sections before k
  Real least_falloff = 1E6F;
  Real earlier_gains = 1;
  for (int j = 1; j <= k; ++j) {
    Real falloff = 1;
    for (int i = 1; i <= k; ++i) falloff = stored(double(falloff) * design.detuning[i][j]);
    if (least_falloff > falloff) least_falloff = falloff;
    earlier_gains = stored(double(gain[j][1]) * earlier_gains);
  }
  return stored(divide(double(design.total_gain) * least_falloff, earlier_gains));
}

}  // namespace

void distribute_total_gain(FilterDesign& design) {
  const int n = section_entry(design.order);
  const Real g = design.total_gain;
  auto& gain = design.section_gain;
  if (n == 1) {
    gain[1][0] = g;
  } else {
    gain[1][1] = g;
    gain[1][0] = stored(divide(gain[1][1], design.detuning[1][0]));
    Real product = gain[1][0];
    for (int k = 2; k <= n - 1; ++k) {
      gain[k][1] = middle_section_gain(design, k);
      gain[k][0] = stored(divide(gain[k][1], design.detuning[k][0]));
      product = stored(double(gain[k][0]) * product);
    }
    gain[n][0] = stored(divide(g, product));
  }
  gain[n][1] = stored(double(gain[n][0]) * design.detuning[n][0]);
}
