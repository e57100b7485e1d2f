// The sweep's hot path: one minor of ladders, a mesh and a dense network,
// whole sweeps on one thread and on every core, and, when LAPACKE is
// installed, the single-precision complex LU of the same order for
// comparison.
#include <benchmark/benchmark.h>

#include <cmath>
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
#include "analyser/test_networks.h"

#if defined(HAVE_LAPACKE)
#include <lapacke.h>
#endif

namespace {

// A network on a console of its own, its tables saved.
struct Network {
  std::ostringstream screen;
  Console console;
  Analyser a{console};

  Network(int nodes, void (*stamp)(Analyser&)) {
    console.screen = &screen;
    a.node_count = Real(nodes);
    a.nodes = nodes;
    a.pi = 3.1415927f;
    a.neper_to_db = stored(divide(20, natural_log(10)));
    create_tables(a);
    stamp(a);
    save_entry_tables(a);
    a.input_node = 1;
    a.output_node = a.node_count;
  }
};

// A low-pass ladder: series resistor and inductor sections, a capacitor from
// every node to ground, a load at the far end.
void lc_ladder(Analyser& a) {
  for (int k = 1; k < a.nodes; ++k) {
    stamp_element(a, k % 2 == 1 ? 'R' : 'L', {Real(k), Real(k + 1), k % 2 == 1 ? 10.0f : 1E-3f});
    stamp_element(a, 'C', {Real(k), 0, 0.01f});
  }
  stamp_element(a, 'R', {Real(a.nodes), 0, 50});
}

// The RC ladder of ladder_timing.py: 1 kΩ sections, 10 nF to ground.
void rc_ladder(Analyser& a) {
  for (int k = 1; k < a.nodes; ++k) stamp_element(a, 'R', {Real(k), Real(k + 1), 1000});
  for (int k = 1; k <= a.nodes; ++k) stamp_element(a, 'C', {Real(k), 0, 0.01f});
  stamp_element(a, 'R', {Real(a.nodes), 0, 10000});
}

// Every node joined by resistors and a capacitor to three random others, so
// that the elimination fills the whole matrix in.
void dense_network(Analyser& a) {
  std::mt19937 random(1);
  for (int k = 1; k <= a.nodes; ++k) {
    for (int e = 0; e < 3; ++e) {
      const Real other = Real(1 + random() % unsigned(a.nodes));
      stamp_element(a, e == 2 ? 'C' : 'R', {Real(k), other, e == 2 ? 0.01f : 1000});
    }
    stamp_element(a, 'C', {Real(k), 0, 0.01f});
  }
  stamp_element(a, 'R', {Real(a.nodes), 0, 10000});
}

void ladder_sizes(benchmark::internal::Benchmark* b) {
  for (const int nodes : {10, 50, 200, 1000}) b->Arg(nodes);
}

// One minor of a network: without the input row and the output column
// (second argument 0), or without the input's row and column (1).
template <void (*stamp)(Analyser&)>
void solve_minor_of(benchmark::State& state) {
  Network network(static_cast<int>(state.range(0)), stamp);
  Analyser& a = network.a;
  const Real w = stored(2 * double(a.pi) * 1000);
  const int column = state.range(1) == 0 ? a.nodes : 1;
  for (auto _ : state) benchmark::DoNotOptimize(solve_minor(a, w, 1, column));
}
BENCHMARK(solve_minor_of<lc_ladder>)
    ->ArgsProduct({{10, 50, 200, 1000}, {0}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(solve_minor_of<rc_ladder>)
    ->ArgsProduct({{50, 200, 1000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(solve_minor_of<rc_mesh>)->ArgsProduct({{961}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(solve_minor_of<dense_network>)
    ->ArgsProduct({{200, 1000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The dense factorisation alone on each path, from the ladder's minor each
// time.
template <Elimination how>
void factorise_ladder(benchmark::State& state) {
  if (!available(how)) return state.SkipWithError("not on this processor");
  Network ladder(static_cast<int>(state.range(0)), lc_ladder);
  Analyser& a = ladder.a;
  a.entry_spans.clear();  // so that the minor is built as a dense matrix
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
// argument is the thread count (0: every core), the mesh's on 1 to 8 threads
// besides, so that its speed-up shows where it stops growing.
template <void (*stamp)(Analyser&)>
void sweep_of(benchmark::State& state) {
  Network network(static_cast<int>(state.range(0)), stamp);
  const std::string threads = std::to_string(state.range(1));
  if (state.range(1) > 0) {
    setenv("CIRCUIT_ANALYSER_THREADS", threads.c_str(), 1);
  } else {
    unsetenv("CIRCUIT_ANALYSER_THREADS");
  }
  Analyser& a = network.a;
  a.freq_start = 10;
  a.freq_end = 1E6f;
  a.freq_increment = -100;
  for (auto _ : state) {
    sweep_rows(a, {[](Analyser&) {}, [](Analyser&) {}});
    benchmark::DoNotOptimize(a.sweep.group_delay);
  }
  unsetenv("CIRCUIT_ANALYSER_THREADS");
}
BENCHMARK(sweep_of<lc_ladder>)
    ->ArgsProduct({{50, 200}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(sweep_of<rc_mesh>)
    ->ArgsProduct({{961}, {1, 2, 4, 8, 0}})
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
