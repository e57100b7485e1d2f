// Designs with their resistors chosen together from E96: the slowest of the
// narrow and wide designs of six and eight sections, each made whole as the
// command line and the page make it on every change.
#include <benchmark/benchmark.h>

#include <vector>

#include "designer/batch.h"
#include "designer/test_requests.h"

namespace {

BatchRequest with_e96(BatchRequest r) {
  r.gain_split = GainSplit::automatic;
  r.series = Series::e96;
  return r;
}

const std::vector<BatchRequest>& designs() {
  static const std::vector<BatchRequest> made = {
      with_e96(
          total_gain(request(chebyshev_ripple_bw, 8, 0.5F, 10000, 1000, false, 100), 1, {1000})),
      with_e96(total_gain(request(chebyshev_3db_bw, 8, 0.5F, 20000, 4000, false, 10), 1, {1000})),
      with_e96(total_gain(request(chebyshev_ripple_bw, 6, 1, 5000, 500, false, 100), 1, {1000})),
  };
  return made;
}

void joint_standard_values(benchmark::State& state) {
  const BatchRequest& r = designs()[std::size_t(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(make_batch_design(r));
}
// 0: Chebyshev 0.5 dB N=8, 10 kHz, 1 kHz wide, GBW 100 MHz; 1: the same
// with a 3 dB band of 4 kHz about 20 kHz, GBW 10 MHz; 2: Chebyshev 1 dB
// N=6, 5 kHz, 500 Hz wide (Q 161).
BENCHMARK(joint_standard_values)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
