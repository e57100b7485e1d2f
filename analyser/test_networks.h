// Networks generated for the benchmarks and the tests, as ladder_timing.py
// generates them for whole runs.
#pragma once

#include <cmath>

#include "analyser/elements.h"

// An RC mesh numbered row by row, its side the square root of the node
// count: a band as wide as a row. 1 kΩ between neighbours, 10 nF to
// ground, 10 kΩ from the last node to ground. Its minor without the input
// row and the output column exchanges rows at most of its steps.
inline void rc_mesh(Analyser& a) {
  const int side = int(std::lround(std::sqrt(a.nodes)));
  for (int k = 1; k <= a.nodes; ++k) {
    if (k % side != 0) stamp_element(a, 'R', {Real(k), Real(k + 1), 1000});
    if (k + side <= a.nodes) stamp_element(a, 'R', {Real(k), Real(k + side), 1000});
    stamp_element(a, 'C', {Real(k), 0, 0.01f});
  }
  stamp_element(a, 'R', {Real(a.nodes), 0, 10000});
}
