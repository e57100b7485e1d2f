// The sweep's hot path: one minor of an RLC ladder, and a whole sweep.
#include <benchmark/benchmark.h>

#include <sstream>

#include "analyser/elements.h"
#include "analyser/network.h"
#include "analyser/solution.h"
#include "analyser/sweep.h"

namespace {

// A low-pass ladder: series resistor and inductor sections, a capacitor from
// every node to ground, a load at the far end.
struct Ladder {
  std::ostringstream screen;
  Console console;
  Analyser a{console};

  explicit Ladder(int nodes) {
    console.screen = &screen;
    a.node_count = Real(nodes);
    a.nodes = nodes;
    a.pi = 3.1415927f;
    a.neper_to_db = stored(divide(20, natural_log(10)));
    create_tables(a);
    for (int k = 1; k < nodes; ++k) {
      stamp_element(a, k % 2 == 1 ? 'R' : 'L', {Real(k), Real(k + 1), k % 2 == 1 ? 10.0f : 1E-3f});
      stamp_element(a, 'C', {Real(k), 0, 0.01f});
    }
    stamp_element(a, 'R', {Real(nodes), 0, 50});
    save_entry_tables(a);
  }
};

void solve_minor_ladder(benchmark::State& state) {
  Ladder ladder(static_cast<int>(state.range(0)));
  const Real w = stored(2 * double(ladder.a.pi) * 1000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(solve_minor(ladder.a, w, 1, ladder.a.nodes));
  }
}
BENCHMARK(solve_minor_ladder)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// 100 logarithmic frequencies with the delay: four minors per row.
void sweep_ladder(benchmark::State& state) {
  Ladder ladder(static_cast<int>(state.range(0)));
  Analyser& a = ladder.a;
  a.input_node = 1;
  a.output_node = a.node_count;
  a.freq_start = 10;
  a.freq_end = 1E6f;
  a.freq_increment = -100;
  for (auto _ : state) {
    sweep_rows(a, {[](Analyser&) {}, [](Analyser&) {}});
    benchmark::DoNotOptimize(a.sweep.group_delay);
  }
}
BENCHMARK(sweep_ladder)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
