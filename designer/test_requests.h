// Batch requests built in one expression, for tests: the design's figures,
// then the gains and capacitors, and any typed poles; named requests for
// tables of cases, and whether a design's resistors can be built.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "designer/batch.h"

inline BatchRequest request(Integer family, Integer order, Real ripple, Real ff, Real bw,
                            bool correct, Real gbw) {
  BatchRequest r;
  r.family = family;
  r.order = order;
  r.ripple_db = ripple;
  r.centre = ff;
  r.bandwidth = bw;
  r.correct_centre = correct;
  r.gbw_mhz = gbw;
  return r;
}

inline BatchRequest total_gain(BatchRequest r, Real gain, std::vector<Real> c1) {
  r.gain_mode = 1;
  r.total_gain = gain;
  r.c1 = std::move(c1);
  return r;
}

inline BatchRequest stage_gains(BatchRequest r, std::vector<Real> gains, std::vector<Real> c1) {
  r.gain_mode = 2;
  r.stage_gains = std::move(gains);
  r.c1 = std::move(c1);
  return r;
}

inline BatchRequest typed(BatchRequest r, std::vector<std::array<Real, 2>> poles) {
  r.poles = std::move(poles);
  return r;
}

struct Design {
  const char* name;
  BatchRequest request;
};

// R1 to R3 of every section positive: the design can be built.
inline bool every_resistor_positive(const BatchDesign& batch) {
  for (const SectionComponents& section : batch.designed) {
    for (int i = 1; i <= 3; ++i) {
      if (!(section.r[i] > 0)) return false;
    }
  }
  return true;
}
