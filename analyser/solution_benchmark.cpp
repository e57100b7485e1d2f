// The sweep's hot path: one minor of a ladder, a whole sweep on one thread
// and on every core, and, when LAPACKE is installed, its single-precision
// complex LU of the same order for comparison.
#include <benchmark/benchmark.h>

#include <complex>
#include <cstdlib>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "analyser/elements.h"
#include "analyser/factorisation.h"
#include "analyser/network.h"
#include "analyser/solution.h"
#include "analyser/sweep.h"

#if defined(HAVE_LAPACKE)
#include <lapacke.h>
#endif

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

void ladder_sizes(benchmark::internal::Benchmark* b) {
  for (const int nodes : {10, 50, 200, 1000}) b->Arg(nodes);
}

void solve_minor_ladder(benchmark::State& state) {
  Ladder ladder(static_cast<int>(state.range(0)));
  const Real w = stored(2 * double(ladder.a.pi) * 1000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(solve_minor(ladder.a, w, 1, ladder.a.nodes));
  }
}
BENCHMARK(solve_minor_ladder)->Apply(ladder_sizes)->Unit(benchmark::kMicrosecond);

// The factorisation alone on each path, from the ladder's minor each time.
template <Elimination how>
void factorise_ladder(benchmark::State& state) {
  if (!available(how)) return state.SkipWithError("not on this processor");
  Ladder ladder(static_cast<int>(state.range(0)));
  Analyser& a = ladder.a;
  solve_minor(a, stored(2 * double(a.pi) * 1000), 1, a.nodes);
  const int n = a.highest_node - 1;
  const NodeTable re = a.work_real;
  const NodeTable im = a.work_imag;
  for (auto _ : state) {
    state.PauseTiming();
    a.work_real = re;
    a.work_imag = im;
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        factorise({a.work_real.cells.data(), a.work_imag.cells.data(), re.stride}, n, how));
  }
}
BENCHMARK(factorise_ladder<Elimination::plain>)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(factorise_ladder<Elimination::blocked>)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(factorise_ladder<Elimination::avx2>)->Apply(ladder_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(factorise_ladder<Elimination::avx512>)
    ->Apply(ladder_sizes)
    ->Unit(benchmark::kMicrosecond);

// 100 logarithmic frequencies with the delay, four minors a row; the second
// argument is the thread count (0: every core).
void sweep_ladder(benchmark::State& state) {
  Ladder ladder(static_cast<int>(state.range(0)));
  const std::string threads = std::to_string(state.range(1));
  if (state.range(1) > 0) {
    setenv("CIRCUIT_ANALYSER_THREADS", threads.c_str(), 1);
  } else {
    unsetenv("CIRCUIT_ANALYSER_THREADS");
  }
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
  unsetenv("CIRCUIT_ANALYSER_THREADS");
}
BENCHMARK(sweep_ladder)
    ->Args({50, 1})
    ->Args({50, 0})
    ->Args({200, 1})
    ->Args({200, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if defined(HAVE_LAPACKE)
// cgetrf of the minor's order on a dense random matrix (its cost does not
// depend on the values); run with OPENBLAS_NUM_THREADS=1 for one core.
void cgetrf_same_order(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)) - 1;
  std::mt19937 random(1);
  std::uniform_real_distribution<float> value(-1, 1);
  std::vector<std::complex<float>> matrix(std::size_t(n) * n);
  for (auto& x : matrix) x = {value(random), value(random)};
  std::vector<std::complex<float>> work(matrix.size());
  std::vector<lapack_int> pivots(n);
  for (auto _ : state) {
    state.PauseTiming();
    work = matrix;
    state.ResumeTiming();
    benchmark::DoNotOptimize(LAPACKE_cgetrf(LAPACK_ROW_MAJOR, n, n,
                                            reinterpret_cast<lapack_complex_float*>(work.data()), n,
                                            pivots.data()));
  }
}
BENCHMARK(cgetrf_same_order)->Apply(ladder_sizes)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
