// The tolerance runs: 1000 filters of eight sections, the gain of each over
// 400 frequencies, on one thread and on every core.
#include <benchmark/benchmark.h>

#include <cmath>

#include "designer/batch.h"
#include "designer/exports.h"
#include "designer/local_figures.h"
#include "designer/test_requests.h"
#include "designer/tolerance.h"

namespace {

ToleranceTargets eight_sections() {
  ToleranceTargets targets = tolerance_targets(
      make_batch_design(total_gain(request(butterworth, 8, 0, 10000, 1000, false, 10), 1, {2200})));
  const FrequencySpan span{1000, 100000, 200, 400};
  targets.frequencies = span_frequencies(span);
  return targets;
}

void tolerance_runs(benchmark::State& state) {
  const ToleranceTargets targets = eight_sections();
  const ToleranceRequest asked{0.01, 0.01, 1000, 1, 1};
  for (auto _ : state) {
    benchmark::DoNotOptimize(tolerance_analysis(targets, asked, unsigned(state.range(0))));
  }
}
// 0: a thread for every core.
BENCHMARK(tolerance_runs)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
