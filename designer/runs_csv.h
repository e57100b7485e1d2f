// The tolerance runs as a CSV table, one row per run.
#pragma once

#include <string>

#include "designer/tolerance.h"

// run,gain_ff_db,low_edge_hz,high_edge_hz,passband_dev_db; runs numbered
// from 1; an edge that was not found is an empty field.
std::string runs_csv(const ToleranceResult& result);
