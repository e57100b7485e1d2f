#include "designer/prototype_poles.h"

#include <array>
#include <cmath>

namespace {

// Ten lines of the table, orders 7 and 8 each continuing on a second line.
constexpr Real bessel_data[] = {
    1,         1,         0,                                                      //
    2,         1.101601F, .6360098F,                                              //
    3,         1.322676F, 0,         1.047409F, .9992644F,                        //
    4,         1.370068F, .4102497F, .9952088F, 1.257106F,                        //
    5,         1.502316F, 0,         1.380877F, .7179096F, .9576765F, 1.471124F,  //
    6,         1.571490F, .3208964F, 1.381858F, .9714719F, .9306565F, 1.661863F,  //
    7,         1.684368F, 0,         1.612039F, .5892445F, 1.378903F, 1.191567F,  //
    .9098678F, 1.836451F,                                                         //
    8,         1.757408F, .2728676F, 1.636939F, .8227956F, 1.373841F, 1.388357F,  //
    .8928697F, 1.998326F,                                                         //
};

// The hyperbolic scale factors of a Chebyshev prototype.
struct ChebyshevScale {
  Real sh = 1;  // sinh(arsinh(1/eps)/N): shrinks the real parts
  Real ch = 1;  // cosh(arsinh(1/eps)/N): stretches the imaginary parts
  Real w3 = 1;  // 3 dB frequency in units of the ripple band edge
};

ChebyshevScale chebyshev_scale(const FilterDesign& design) {
  ChebyshevScale scale;
  const double n = design.order;
  const Real l = stored(exponential(divide(design.ripple_db, design.db_factor)));
  const Real ie = stored(divide(1, square_root(l - 1.0)));
  Real x = stored(exponential(divide(natural_log(ie + square_root(double(ie) * ie + 1)), n)));
  scale.sh = stored((x - divide(1, x)) / 2);
  scale.ch = stored((divide(1, x) + x) / 2);
  if (design.family < chebyshev_3db_bw) return scale;

  // For even N the response at zero frequency sits at the bottom of the
  // ripple, so the 3 dB point is measured from there.
  const bool even = design.order / 2 * 2 == design.order;
  const Real g = stored(even ? 2.0 * l : 2.0);
  const Real t = stored(square_root(g - 1.0) * ie);
  x = stored(exponential(divide(natural_log(t + square_root(double(t) * t - 1)), n)));
  scale.w3 = stored((divide(1, x) + x) / 2);
  return scale;
}

}  // namespace

Real read_data(DataReader& reader) {
  if (reader.position >= reader.data.size()) error_stop(Fault::out_of_data);
  return reader.data[reader.position++];
}

void restore_data(DataReader& reader) { reader.position = 0; }

DataReader bessel_table() { return DataReader{bessel_data}; }

void butterworth_chebyshev_poles(FilterDesign& design) {
  const ChebyshevScale scale = design.ripple_db == 0 ? ChebyshevScale{} : chebyshev_scale(design);
  for (int k = 1; k <= design.pole_count; ++k) {
    // k = 1 takes the angle nearest the real axis, the last k the smallest.
    const int m = 2 * (design.pole_count - k + 1) - 1;
    const Real theta = stored(divide(m * double(pi), 2.0 * design.order));
    const int entry = pole_entry(k);
    design.pole_re[entry] = stored(divide(std::sin(theta) * scale.sh, scale.w3));
    design.pole_im[entry] = stored(divide(std::cos(theta) * scale.ch, scale.w3));
  }
  // With pi a little too large the real pole of an odd order comes out with
  // a tiny negative imaginary part; make it an exact real pole.
  if (design.pole_im[1] < 1E-5F) design.pole_im[1] = 0;
}

void bessel_poles(FilterDesign& design, DataReader& table) {
  for (;;) {
    const Integer m = stored_integer(read_data(table));
    const int pairs = (m + 1) / 2;
    for (int i = 1; i <= pairs; ++i) {
      const Real re = read_data(table);
      const Real im = read_data(table);
      if (m != design.order) continue;
      design.pole_re[pole_entry(i)] = re;
      design.pole_im[pole_entry(i)] = im;
    }
    if (design.order <= m) break;
  }
  restore_data(table);
}
