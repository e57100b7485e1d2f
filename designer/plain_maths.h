// Mathematics from additions, multiplications, divisions and square roots
// alone, which every build rounds alike: the responses, phases and delays
// the designer prints come out the same to the last bit whichever maths
// library the program is built with (the libraries' complex division, arc
// tangent, logarithm and power differ in their last bits). A few bits less
// accurate than the best library functions, and the same everywhere.
#pragma once

#include <complex>

// a / b by Smith's method.
std::complex<double> quotient(std::complex<double> a, std::complex<double> b);

// The angle of h in radians, -pi to pi, as std::arg gives it.
double phase(std::complex<double> h);

// 20 log10 |h|; minus infinity for 0.
double decibels(std::complex<double> h);

// 10^x.
double power_of_ten(double x);

// |h|, e^x and the natural logarithm of x > 0.
double magnitude(std::complex<double> h);
double plain_exp(double x);
double plain_log(double x);
