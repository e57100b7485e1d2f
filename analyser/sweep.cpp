#include "analyser/sweep.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <thread>

#include "analyser/floating_parts.h"
#include "analyser/network.h"
#include "analyser/response_minors.h"
#include "analyser/result_tables.h"
#include "analyser/solution.h"
#include "analyser/sweep_workers.h"

namespace {

// The delay is the fall of the phase over a step of one thousandth of the
// row's frequency; the step and its scale factor are a matched pair.
constexpr Real delay_step = 1.001f;
constexpr Real delay_scale = 1000;

bool wants_delay(const Analyser& a) { return a.no_delay == 0 && !impedance_rows(a); }

Real wrapped(Real degrees) {
  if (degrees > 180) return stored(double(degrees) - 360);
  if (degrees < -180) return stored(double(degrees) + 360);
  return degrees;
}

// Previous phase minus this one, taken the short way round so that a phase
// passing through 180 degrees inside the step does not pass for a whole turn.
void take_phase_difference(SweepState& s) {
  s.phase_difference = wrapped(stored(double(s.previous_phase) - s.phase_deg));
  s.previous_phase = s.phase_deg;
}

void write_row_start(Analyser& a) {
  if (impedance_rows(a)) return impedance_row(a, row_device(a));
  gain_row(a, row_device(a));
}

void write_row_end(Analyser& a) {
  if (impedance_rows(a)) return;
  if (a.no_delay != 0) return end_line(a.console, row_device(a));
  delay_cell(a, row_device(a));
}

// A1 / A2 is the ratio of the mantissas times two to the difference of the
// exponents; inside the 32-bit range it is stored, and the gain taken from
// it, exactly as from the plain minors. Beyond the range the gain comes from
// the logarithms of the two factors; the ratio, kept for the impedance,
// stops as Overflow there when it is too large for 32 bits.
void take_ratio(Analyser& a) {
  SweepState& s = a.sweep;
  const double mantissas = divide(s.minor_out, s.minor_in);
  const int exponent = s.minor_out_exponent - s.minor_in_exponent;
  const double ratio = std::ldexp(mantissas, exponent);
  if (std::isnormal(static_cast<Real>(ratio))) {
    s.transfer_ratio = stored(ratio);
    s.gain_db = stored(natural_log(s.transfer_ratio) * a.neper_to_db);
    return;
  }
  s.gain_db = stored((natural_log(mantissas) + exponent * std::numbers::ln2) * a.neper_to_db);
  s.transfer_ratio = impedance_rows(a) ? stored(ratio) : Real(0);
}

}  // namespace

void start_frequency_list(Analyser& a) {
  SweepState& s = a.sweep;
  if (!a.frequency_list.empty()) {
    s.frequency_count = stored(double(a.frequency_list.size()));
    s.frequency = a.frequency_list.front();
    s.row = 1;
    return;
  }
  const double start = a.freq_start;
  const double end = a.freq_end;
  const double increment = a.freq_increment;
  if (increment < 0) {
    s.frequency_count = stored(-increment);
    // Successive frequencies differ by the ratio that takes START to END in
    // count - 1 equal steps on a logarithmic scale. END / START is formed
    // before the exponent, so that 0 / 0 with a count of 1 stops as Overflow.
    const double span = divide(end, start);
    s.log_step_ratio = stored(-power(span, divide(1, -increment - 1)));
  } else {
    s.frequency_count = stored(divide(end - start, increment) + 1);
  }
  s.frequency = a.freq_start;
  s.row = 1;
}

void next_frequency(Analyser& a) {
  SweepState& s = a.sweep;
  if (!a.frequency_list.empty()) {
    // Row I + 1 takes the list's entry I; past the list's end the row
    // counter ends the sweep.
    const std::size_t next = static_cast<std::size_t>(s.row);
    if (next < a.frequency_list.size()) s.frequency = a.frequency_list[next];
  } else if (a.freq_increment >= 0) {
    s.frequency = stored(double(s.row_frequency) + a.freq_increment);
  } else {
    s.frequency = stored(-double(s.row_frequency) * s.log_step_ratio);
  }
  const Real next_row = stored(double(s.row) + 1);
  // Beyond 2^24 rows the counter no longer advances, and the sweep would
  // never end.
  if (next_row == s.row) error_stop(Fault::overflow);
  s.row = next_row;
}

namespace {

Minors minors_at(const Analyser& a, MinorTables t, Real frequency) {
  const Polar out = row_minor(a, t, frequency, MinorPart::out);
  return {out, row_minor(a, t, frequency, MinorPart::in)};
}

void take_response(Analyser& a, const Minors& minors) {
  SweepState& s = a.sweep;
  const Polar& out_minor = minors.out;
  const Polar& in_minor = minors.in;
  s.minor_out = out_minor.magnitude;
  s.minor_in = in_minor.magnitude;
  s.minor_out_exponent = out_minor.exponent;
  s.minor_in_exponent = in_minor.exponent;
  if (s.minor_out != 0 && s.minor_in != 0) {
    take_ratio(a);
  } else {
    s.transfer_ratio = s.minor_out;
  }
  s.phase_deg = stored(double(out_minor.angle) - in_minor.angle);
  if (s.phase_deg > 180) s.phase_deg = stored(double(s.phase_deg) - 360);
  if (s.phase_deg < -180) s.phase_deg = stored(double(s.phase_deg) + 360);
}

int cores() { return int(std::max(1u, std::thread::hardware_concurrency())); }

// The thread count CIRCUIT_ANALYSER_THREADS asks for, when it is a whole
// number from 1 up; more threads than cores would only share them.
std::optional<int> threads_asked() {
  const char* text = std::getenv("CIRCUIT_ANALYSER_THREADS");
  if (text == nullptr) return std::nullopt;
  const char* end = text + std::strlen(text);
  int count = 0;
  const auto [stop, error] = std::from_chars(text, end, count);
  if (error == std::errc::result_out_of_range) return cores();
  if (error != std::errc{} || stop != end || count < 1) return std::nullopt;
  return std::min(count, cores());
}

// A thread pays for itself only with a millisecond or so of evaluations to
// make, and the time it takes to clear tables of its own for `nodes`: unless
// a count is asked for, a small network or a short sweep stays on the
// calling thread, and a larger one takes as many cores as its remaining
// evaluations are worth, from the time one takes (a sparse minor may take
// microseconds, a dense one of the same order milliseconds).
int thread_count(const Analyser& a, double seconds_each, int nodes) {
  if (const std::optional<int> asked = threads_asked()) return *asked;
  constexpr double start_seconds = 0.001;
  constexpr double cleared_bytes_a_second = 4E9;
  // The 64-bit path's two work tables of doubles besides.
  const double tables = (has_frequency_stamps(a) ? 4 : 2) + (a.precision == 64 ? 4 : 0);
  const double table_bytes = tables * double(nodes + 1) * (nodes + 1) * sizeof(Real);
  const double worker_share = start_seconds + table_bytes / cleared_bytes_a_second;
  const SweepState& s = a.sweep;
  const double rows_left = double(s.frequency_count) - s.row + 1;
  const double evaluations_left = rows_left * (wants_delay(a) ? 2 : 1) - 1;
  const double worth = evaluations_left * seconds_each / worker_share;
  return int(std::min(double(cores()), std::max(1.0, worth)));
}

// About the least seconds a minor of the system of nodes 1 to `nodes`
// takes: the terms of its elimination at more than twice the rate of this
// machine's cores (2E9 a second on a mesh); none when the network's spans
// are not known.
double least_seconds_each(const Analyser& a, int nodes) {
  constexpr double most_terms_a_second = 5E9;
  const int n = nodes - 1;
  if (a.entry_spans.size() != std::size_t(a.nodes) + 1 || n < 1 || n > a.nodes) return 0;
  return elimination_terms(a.entry_spans, n) / most_terms_a_second;
}

// The frequencies of the evaluations from the pending one on, skipping
// `skip` of them and listing up to `count`: the loop of `sweep_rows` without
// its writers. A fault ends the list where the sweep will stop.
std::vector<Real> coming_frequencies(Analyser& a, std::size_t skip, std::size_t count) {
  const SweepState pending = a.sweep;
  SweepState& s = a.sweep;
  std::vector<Real> list;
  try {
    for (std::size_t seen = 0; list.size() < count; ++seen) {
      if (seen >= skip) list.push_back(s.frequency);
      if (s.evaluation == 0 && wants_delay(a)) {
        s.row_frequency = s.frequency;
        s.frequency = stored(double(s.frequency) * delay_step);
        s.evaluation = 1;
        continue;
      }
      if (s.evaluation == 0) s.row_frequency = s.frequency;
      next_frequency(a);
      if (s.row > s.frequency_count) break;
      s.evaluation = 0;
    }
  } catch (const ErrorStop&) {
  }
  a.sweep = pending;
  return list;
}

// The sweep's evaluations in order. A network large enough has the
// evaluations of the coming frequencies made ahead by workers, and takes
// each in turn with the fault it met, if any. Workers start with the first
// evaluation when the network's highest node is known from the start;
// otherwise that evaluation is made on the calling thread, raising
// `highest_node` to the nodes of every stamp, and they start after it.
struct Evaluations {
  Analyser& a;
  std::unique_ptr<SweepWorkers> workers;
  std::size_t taken = 0;
  bool first = true;     // until the first evaluation is made
  bool decided = false;  // the thread count
  bool retime = false;   // the count, once a minor is timed
  int threads = 1;
  bool all_queued = false;  // every evaluation to the sweep's end

  // The calling thread counts among them. The system reaches the input and
  // output nodes when they lie above every stamped node.
  int nodes() const {
    return std::max({a.highest_node, node_index(a, a.input_node), output_reach(a)});
  }

  // Without frequency-dependent stamps every node is stamped before the
  // sweep: the workers start at once, as many as the least time a minor
  // takes pays for, and more once the first evaluation's minors are timed.
  void start_early() {
    if (has_frequency_stamps(a)) return;
    const std::optional<int> asked = threads_asked();
    const int count = asked ? *asked : thread_count(a, 2 * least_seconds_each(a, nodes()), nodes());
    if (count == 1) return;
    retime = !asked;
    first = false;
    start_workers(count, 0);
  }

  // Once a minor is timed, as many workers as its time pays for.
  void retime_workers() {
    const std::optional<double> fastest = workers->fastest_minor();
    if (!fastest) return;
    retime = false;
    threads = std::max(threads, thread_count(a, 2 * *fastest, nodes()));
    workers->allow(threads - 1);
  }

  // The workers start once the first minor has raised the highest node: at
  // once when their count is asked for, or when that minor alone shows that
  // every core pays, whatever its page faults added; otherwise after the
  // second, from the faster of the two (the first also maps the pages of
  // the work tables it writes first).
  void first_evaluation() {
    using Clock = std::chrono::steady_clock;
    constexpr double clearly_worth_cores = 2E-4;  // seconds
    const MinorTables t = own_tables(a);
    const Real frequency = a.sweep.frequency;
    const auto start = Clock::now();
    const Polar out = row_minor(a, t, frequency, MinorPart::out);
    const auto between = Clock::now();
    const double out_took = std::chrono::duration<double>(between - start).count();
    const int early = thread_count(a, 2 * out_took, nodes());
    if (threads_asked() || (out_took >= clearly_worth_cores && early == cores())) {
      start_workers(early, 1);
    }
    const Polar in = row_minor(a, t, frequency, MinorPart::in);
    const double in_took = std::chrono::duration<double>(Clock::now() - between).count();
    take_response(a, {out, in});
    first = false;
    if (!decided) start_workers(thread_count(a, 2 * std::min(out_took, in_took), nodes()), 0);
  }

  // `count` threads, the calling one among them; the `pending` evaluations
  // (1: the one being made) are left out of the queue.
  void start_workers(int count, std::size_t pending) {
    decided = true;
    threads = count;
    if (threads == 1) return;
    workers = std::make_unique<SweepWorkers>(a, own_tables(a), a.thread_tables, a.sweep_threads,
                                             nodes(), row_minor, threads - 1, cores() - 1);
    if (pending > 0) queue_coming(pending);
  }

  // The coming evaluations after the `ahead` ones from the pending one on.
  void queue_coming(std::size_t ahead) {
    const std::size_t wanted = ahead + 8 * std::size_t(threads);
    const std::vector<Real> coming = coming_frequencies(a, ahead, wanted);
    // A shorter list ends where the sweep will end.
    all_queued = coming.size() < wanted;
    workers->queue(coming, all_queued);
  }

  void direct() {
    if (first) return first_evaluation();
    evaluate_response(a);
  }

  void next() {
    if (first && !decided) start_early();
    if (!workers) return direct();
    const std::size_t ahead = workers->queued() - taken;
    if (!all_queued && ahead < std::size_t(2 * threads)) queue_coming(ahead);
    if (workers->queued() == taken) return direct();
    const Evaluation evaluation = workers->take();
    ++taken;
    if (retime) retime_workers();
    if (std::bit_cast<std::uint32_t>(evaluation.frequency) !=
        std::bit_cast<std::uint32_t>(a.sweep.frequency)) {
      // Never expected: the list went another way than the sweep.
      workers.reset();
      return direct();
    }
    if (evaluation.fault) std::rethrow_exception(evaluation.fault);
    take_response(a, evaluation.minors);
  }
};

}  // namespace

void evaluate_response(Analyser& a) {
  take_response(a, minors_at(a, own_tables(a), a.sweep.frequency));
}

void sweep_rows(Analyser& a, RowWriters writers) {
  SweepState& s = a.sweep;
  a.left_out = floating_nodes(a);
  Evaluations evaluations{a, nullptr, 0, true, false, false, 1, false};
  for (start_frequency_list(a); s.row <= s.frequency_count; next_frequency(a)) {
    s.evaluation = 0;
    evaluations.next();
    s.row_frequency = s.frequency;
    writers.start(a);
    if (!impedance_rows(a)) {
      take_phase_difference(s);
      if (wants_delay(a)) {
        s.frequency = stored(double(s.frequency) * delay_step);
        s.evaluation = 1;
        evaluations.next();
        take_phase_difference(s);
        s.frequency = stored(double(s.frequency) * delay_step);
        s.evaluation = 2;
        s.group_delay =
            stored(divide(s.phase_difference, double(s.row_frequency) * 360) * delay_scale);
      }
    }
    writers.end(a);
  }
}

void frequency_sweep(Analyser& a) {
  if (!impedance_rows(a)) {
    gain_heading(a);
  } else {
    impedance_heading(a);
  }
  sweep_rows(a, {write_row_start, write_row_end});
}
