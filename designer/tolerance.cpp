/*
 * Estimates by Monte Carlo how a filter's response spreads when its resistors and capacitors vary
 * within tolerance. The listed parts are measured first as the nominal case and give the pass-band
 * reference. Worker threads then claim run numbers from a shared atomic counter; each run draws
 * its own parts, measures them and writes only to its own slot of the results. Once the workers
 * have joined, the runs are reduced to medians, 5 % and 95 % points, worst cases and a yield. A
 * figure that cannot be found travels as NaN and drops out of the percentiles.
 */
#include "designer/tolerance.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include "designer/local_figures.h"
#include "designer/plain_maths.h"

namespace {

using Complex = std::complex<double>;

// Each op-amp output drives the next section unloaded, so the cascade is
// the product of its sections: far cheaper than solving it whole.
Complex filter_response(const std::vector<SectionParts>& parts, const PartsModel& model, double f) {
  Complex h = 1;
  for (const SectionParts& section : parts) h *= section_response(section, model, f);
  return h;
}

// SplitMix64: a run's seed from the user's seed and the run's number.
std::uint64_t mixed(std::uint64_t x) {
  // Relies on unsigned wrap-around. Each step is reversible, so different inputs give different
  // outputs.
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// Every call to factor advances the generator, so the order of calls decides which part gets which
// deviation.
struct Draw {
  std::mt19937_64 generator;
  // A factor uniform in [1 - tolerance, 1 + tolerance].
  double factor(double tolerance) {
    // The top 53 bits fill a double's mantissa, giving u in [0, 1). With tolerance 0.01, u = 0.75
    // gives 1.005. The standard fixes the output of mt19937_64 but not that of its distributions,
    // so this arithmetic keeps a seed's results the same across standard libraries.
    const double u = double(generator() >> 11) * 0x1p-53;
    return 1 + tolerance * (2 * u - 1);
  }
};

std::vector<SectionParts> drawn_parts(const ToleranceTargets& targets,
                                      const ToleranceRequest& asked, int run) {
  // The run number is mixed before it meets the seed: with a plain XOR, seed 1 run 2 and seed 3
  // run 0 would both give 3 and repeat the same filter.
  Draw draw{std::mt19937_64(mixed(asked.seed ^ mixed(std::uint64_t(run))))};
  std::vector<SectionParts> parts = targets.parts;
  for (SectionParts& section : parts) {
    // Resistors count from 1. A zero entry stays zero but still uses up a draw.
    for (std::size_t i = 1; i < section.r.size(); ++i) section.r[i] *= draw.factor(asked.resistor);
    section.c1 *= draw.factor(asked.capacitor);
    section.c2 *= draw.factor(asked.capacitor);
  }
  return parts;
}

// Where the gain falls to `level` dB going from Ff in `direction`: steps of
// a twentieth of the band, growing, then bisection.
double edge(const std::vector<SectionParts>& parts, const ToleranceTargets& targets, double level,
            int direction) {
  const auto gain = [&](double f) { return decibels(filter_response(parts, targets.model, f)); };
  double inside = targets.ff;
  // With a band of 900 to 1100 Hz and Ff 1000 Hz, the upward search tries 1010, 1022.5, then
  // 1038.125 Hz.
  double step = (targets.band_high - targets.band_low) / 20;
  double outside = inside;
  for (;;) {
    outside = direction > 0 ? inside + step : inside - step;
    if (outside < targets.ff / 16 || outside > targets.ff * 16) return NAN;
    if (outside <= 0) outside = inside / 2;
    const double g = gain(outside);
    if (!std::isfinite(g)) return NAN;
    if (g < level) break;
    inside = outside;
    step *= 1.25;
  }
  // Here the gain is at least level at inside and below it at outside; each halving keeps that, so
  // the crossing stays enclosed.
  for (int i = 0; i < 40; ++i) {
    const double middle = (inside + outside) / 2;
    (gain(middle) < level ? outside : inside) = middle;
  }
  return (inside + outside) / 2;
}

// 101 points make 100 equal steps, with both band edges included.
constexpr int passband_points = 101;

double passband_frequency(const ToleranceTargets& targets, int i) {
  return targets.band_low + (targets.band_high - targets.band_low) * i / (passband_points - 1);
}

struct Reference {
  std::vector<double> passband_db;  // the listed parts' gain across the band
};

// Appends to gains one value per target frequency, in order; null skips that work.
RunFigures measure_run(const std::vector<SectionParts>& parts, const ToleranceTargets& targets,
                       const Reference& reference, std::vector<double>* gains) {
  RunFigures run;
  run.gain_ff_db = decibels(filter_response(parts, targets.model, targets.ff));
  run.low_edge_hz = edge(parts, targets, run.gain_ff_db - 3, -1);
  run.high_edge_hz = edge(parts, targets, run.gain_ff_db - 3, +1);
  for (int i = 0; i < passband_points; ++i) {
    const double g =
        decibels(filter_response(parts, targets.model, passband_frequency(targets, i)));
    const double gap = std::abs(g - reference.passband_db[std::size_t(i)]);
    // One non-finite gap makes the whole deviation NaN, so a run with an unmeasurable point cannot
    // pass for a good one.
    run.passband_dev_db = std::isfinite(gap) ? std::max(run.passband_dev_db, gap) : NAN;
    if (std::isnan(run.passband_dev_db)) break;
  }
  // Needs an entry in targets.figures for each section. An empty one is still pushed, so index k
  // means the same section in every run.
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::optional<SectionFigures>& near = targets.figures[k];
    run.sections.push_back(near ? measure_near(parts[k], targets.model, *near) : std::nullopt);
  }
  if (gains != nullptr) {
    for (const double f : targets.frequencies) {
      gains->push_back(decibels(filter_response(parts, targets.model, f)));
    }
  }
  return run;
}

Spread spread(const std::vector<double>& values, double nominal) {
  Spread s{percentile(values, 0.5), percentile(values, 0.05), percentile(values, 0.95), NAN};
  for (const double v : values) {
    // The negated comparison lets the first finite value replace the initial NaN. With nominal 10
    // and values 9, 12, 11, worst goes to 9, then 12, and stays there.
    if (std::isfinite(v) && !(std::abs(v - nominal) <= std::abs(s.worst - nominal))) s.worst = v;
  }
  return s;
}

template <typename Field>
Spread spread_of(const ToleranceResult& result, Field field) {
  std::vector<double> values;
  for (const RunFigures& run : result.runs) values.push_back(field(run));
  return spread(values, field(result.nominal));
}

void summarise(ToleranceResult& result, const ToleranceRequest& asked) {
  result.gain_ff_db = spread_of(result, [](const RunFigures& r) { return r.gain_ff_db; });
  result.low_edge_hz = spread_of(result, [](const RunFigures& r) { return r.low_edge_hz; });
  result.high_edge_hz = spread_of(result, [](const RunFigures& r) { return r.high_edge_hz; });
  result.passband_dev_db = spread_of(result, [](const RunFigures& r) { return r.passband_dev_db; });
  int yielding = 0;
  // A NaN deviation compares false, so such a run counts against the yield.
  for (const RunFigures& run : result.runs) yielding += run.passband_dev_db <= asked.yield_db;
  result.yield = result.runs.empty() ? 0 : double(yielding) / double(result.runs.size());
  for (std::size_t k = 0; k < result.nominal.sections.size(); ++k) {
    // Stays all NaN when the section has no nominal figures.
    std::array<Spread, 3> figures;
    const std::optional<SectionFigures>& nominal = result.nominal.sections[k];
    if (nominal) {
      using Member = double SectionFigures::*;
      const Member members[] = {&SectionFigures::fs, &SectionFigures::q, &SectionFigures::gain};
      for (std::size_t m = 0; m < 3; ++m) {
        std::vector<double> values;
        for (const RunFigures& run : result.runs) {
          values.push_back(run.sections[k] ? (*run.sections[k]).*members[m] : NAN);
        }
        figures[m] = spread(values, (*nominal).*members[m]);
      }
    }
    result.sections.push_back(figures);
  }
}

}  // namespace

// Takes a copy, so sorting and erasing leave the caller's values alone. For 1, 2, 3, 4, 5 and p =
// 0.05, the position is 0.2 and the result 1.2.
double percentile(std::vector<double> values, double p) {
  std::erase_if(values, [](double v) { return !std::isfinite(v); });
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const double at = p * double(values.size() - 1);
  const std::size_t below = std::size_t(std::floor(at));
  // At p = 1, or with a single value, there is no upper neighbour to interpolate towards.
  if (below + 1 >= values.size()) return values.back();
  const double fraction = at - double(below);
  return values[below] + fraction * (values[below + 1] - values[below]);
}

ToleranceResult tolerance_analysis(const ToleranceTargets& targets, const ToleranceRequest& asked,
                                   unsigned threads) {
  Reference reference;
  for (int i = 0; i < passband_points; ++i) {
    reference.passband_db.push_back(
        decibels(filter_response(targets.parts, targets.model, passband_frequency(targets, i))));
  }
  ToleranceResult result;
  result.nominal = measure_run(targets.parts, targets, reference, nullptr);
  // The supplied figures replace the ones just measured, so worst cases are judged against the
  // figures the caller gave.
  result.nominal.sections = targets.figures;
  const std::size_t runs = std::size_t(std::max(asked.runs, 0));
  const std::size_t points = targets.frequencies.size();
  // Sized before any thread starts: workers write to separate elements without a lock, which a
  // reallocation would break.
  result.runs.resize(runs);
  // Single precision is ample for a percentile of decibels and halves what
  // many runs over many frequencies hold.
  std::vector<float> gains(runs * points);

  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    std::vector<double> run_gains;
    for (std::size_t run = next++; run < runs; run = next++) {
      // measure_run appends, so leftovers from the previous run would overflow this run's slot in
      // gains.
      run_gains.clear();
      const std::vector<SectionParts> parts = drawn_parts(targets, asked, int(run));
      result.runs[run] = measure_run(parts, targets, reference, &run_gains);
      std::transform(run_gains.begin(), run_gains.end(),
                     gains.begin() + std::ptrdiff_t(run * points),
                     [](double g) { return float(g); });
    }
  };
  // A fault in any run stops the others and is raised once all have
  // stopped: an exception must not leave a thread unjoined, which aborts.
  std::exception_ptr fault;
  std::mutex fault_mutex;
  const auto guarded = [&] {
    try {
      work();
    } catch (...) {
      const std::lock_guard lock(fault_mutex);
      if (!fault) fault = std::current_exception();
      // Makes every later claim fail its bound check; runs already under way still finish.
      next = runs;
    }
  };
  // hardware_concurrency may return 0 when the count is unknown.
  if (threads == 0) threads = std::max(1U, std::thread::hardware_concurrency());
  threads = unsigned(std::min<std::size_t>(threads, std::max<std::size_t>(runs, 1)));
  std::vector<std::thread> workers;
  // Starts at 1 because the calling thread is a worker too.
  for (unsigned i = 1; i < threads; ++i) {
    try {
      workers.emplace_back(guarded);
    } catch (const std::system_error&) {
      break;  // the system grants no more threads: the runs go on with these
    }
  }
  guarded();
  for (std::thread& worker : workers) worker.join();
  if (fault) std::rethrow_exception(fault);

  summarise(result, asked);
  std::vector<double> column(runs);
  for (std::size_t j = 0; j < points; ++j) {
    // Gains lie run by run: with 3 frequencies, run 2 holds elements 6 to 8, so one frequency is
    // gathered with a stride of points.
    for (std::size_t run = 0; run < runs; ++run) column[run] = double(gains[run * points + j]);
    result.gain_low_db.push_back(percentile(column, 0.05));
    result.gain_high_db.push_back(percentile(column, 0.95));
  }
  return result;
}
