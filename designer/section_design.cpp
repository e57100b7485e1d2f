#include "designer/section_design.h"

SectionComponents design_section(const FilterDesign& design, Integer section, Real c1, Real a0,
                                 Real df) {
  const int s = section_entry(section);
  SectionComponents out;
  out.section = section;
  out.c1 = c1;

  // With Fs in Hz and C1 in pF, w * C1 is 2 pi Fs C1 in siemens.
  const Real w = stored(2E-12F * double(pi) * design.section_freq[s]);
  const Real q = stored(divide(1, design.section_q[s]));

  if (design.gain_mode == 1) {
    out.a0 = design.section_gain[s][0];
    out.as = design.section_gain[s][1];
  } else {
    out.a0 = a0;
    out.as = stored(double(design.detuning[s][0]) * a0);
  }

  out.c2 = c1;
  const Real n = stored(divide(out.c2, c1));

  // T * w is Fs over the gain-bandwidth product in Hz.
  const Real t = stored(divide(1E6F, 2 * double(pi) * design.gbw_mhz));
  const double n1 = n + 1.0;
  out.a = stored(divide(n1, 4 * double(n) * t * w));
  if (out.a > 40) out.a = 40;
  out.k = stored(1 - divide(q, square_root(double(n) * out.a)) + divide(n1, double(n) * out.a));
  if (out.k < 1) out.k = 1;
  if (out.k > 1) {
    out.r[5] = 10000;
    out.r[4] = stored((out.k - 1.0) * out.r[5]);
  }

  // G12, the sum of the conductances of R1 and R2, solves
  // e0 + e1 G12 + e2 G12^2 = 0.
  const double k = out.k;
  const Real e0 = stored(n1 * w * w * c1 * c1);
  const Real e1 = stored((n1 * k * t * w - q) * w * c1);
  const Real e2 = stored((1 - k) - k * q * t * w);
  const double discriminant = double(e1) * e1 - 4.0 * e0 * e2;
  const Real g12 = stored(divide(2.0 * e0, square_root(discriminant) - e1));

  Real g3 = stored(double(n) * w * w * c1 * (divide(c1, g12) + k * t));
  const Real g1 = stored(double(out.as) * q * w * (divide(c1, k) + double(t) * g12));
  // The capacitors' losses already supply part of R3's conductance.
  g3 = stored(g3 - divide(0.01F * double(df) * w * c1 * n, n1));

  out.r[1] = stored(divide(1, g1));
  out.r[2] = stored(divide(1, double(g12) - g1));
  out.r[3] = stored(divide(1, g3));
  return out;
}
