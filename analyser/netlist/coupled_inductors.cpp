#include "analyser/netlist/coupled_inductors.h"

std::vector<double> inverse_inductances(const std::vector<double>& inductances, int n) {
  // Gauss-Jordan elimination on [L | I]; a positive definite matrix needs
  // no pivoting, and a pivot that is not positive shows one that is not.
  const int width = 2 * n;
  std::vector<double> m(static_cast<std::size_t>(n) * width, 0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) m[i * width + j] = inductances[i * n + j];
    m[i * width + n + i] = 1;
  }
  for (int k = 0; k < n; ++k) {
    const double pivot = m[k * width + k];
    if (!(pivot > inductances[k * n + k] * 1e-14)) return {};
    for (int j = 0; j < width; ++j) m[k * width + j] /= pivot;
    for (int i = 0; i < n; ++i) {
      const double factor = m[i * width + k];
      if (i == k || factor == 0) continue;
      for (int j = 0; j < width; ++j) m[i * width + j] -= factor * m[k * width + j];
    }
  }
  std::vector<double> inverse(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) inverse[i * n + j] = m[i * width + n + j];
  }
  return inverse;
}
