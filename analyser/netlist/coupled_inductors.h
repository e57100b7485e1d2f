// Coupled inductors: the inductance matrix of each group of inductors that
// K cards couple, inverted into inverse inductances between their node pairs.
#pragma once

#include <vector>

// The inverse of a symmetric positive definite matrix (row-major, n × n);
// empty when it is not positive definite.
std::vector<double> inverse_inductances(const std::vector<double>& inductances, int n);
