#include "analyser/sweep_workers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <optional>

namespace {

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A table of zeros for nodes 0 to `nodes`, in memory fresh from the
// system: no page of it is written until a minor writes there.
void fresh_table(NodeTable& table, int nodes) {
  table.stride = nodes + 1;
  table.cells = {};
  table.cells.resize(std::size_t(nodes + 1) * (nodes + 1));
}

// Sizes a worker's tables for nodes 0 to `nodes`, whose stamps have already
// raised the highest node once; the minors of a network without frequency
// stamps never touch the frequency-dependent ones. Work tables of the size
// left by an earlier sweep are kept: their spans say what the next minor
// must clear.
MinorTables prepared(ThreadTables& t, int nodes, int highest_node, bool frequency_stamps) {
  t.highest_node = highest_node;
  const bool sized = t.work_real.stride == nodes + 1 && t.work_imag.stride == nodes + 1 &&
                     t.work_real.cells.size() == std::size_t(nodes + 1) * (nodes + 1) &&
                     t.work_imag.cells.size() == t.work_real.cells.size();
  if (!sized) {
    fresh_table(t.work_real, nodes);
    fresh_table(t.work_imag, nodes);
    t.work_spans = {true, std::vector<RowSpan>(std::size_t(nodes) + 1)};
  }
  if (frequency_stamps) {
    fresh_table(t.freqdep_real, nodes);
    fresh_table(t.freqdep_negimag, nodes);
  }
  return {t.freqdep_real,    t.freqdep_negimag, t.work_real,         t.work_imag,
          t.work_spans,      t.highest_node,    t.wide_work_real,    t.wide_work_imag,
          t.wide_work_spans, t.wide_line_real,  t.wide_line_negimag, t.band,
          t.wide_band};
}

}  // namespace

SweepWorkers::SweepWorkers(const Analyser& a, MinorTables own, std::vector<ThreadTables>& tables,
                           WorkerPool& pool, int nodes, MinorAt minor_at, int threads, int most)
    : a(a),
      own(own),
      tables(tables),
      pool(pool),
      minor_at(minor_at),
      thread_count(std::min(threads, most)),
      most_threads(most),
      table_nodes(nodes),
      highest_node(own.highest_node),
      frequency_stamps(has_frequency_stamps(a)) {
  if (int(tables.size()) < most) tables.resize(std::size_t(most));
  paces.resize(std::size_t(most) + 1);
}

SweepWorkers::~SweepWorkers() {
  {
    const std::lock_guard lock(mutex);
    stopping = true;
  }
  more_work.notify_all();
  for (int k = 0; k < started; ++k) pool.wait(std::size_t(k));
}

void SweepWorkers::queue(const std::vector<Real>& frequencies, bool last) {
  // Waking the workers costs the sweep a system call, and them a turn.
  if (frequencies.empty() && !last) return;
  {
    const std::lock_guard lock(mutex);
    for (const Real f : frequencies) slots.emplace_back().evaluation.frequency = f;
    closed = last;
  }
  more_work.notify_all();
  start_threads();
}

void SweepWorkers::allow(int threads) {
  thread_count = std::max(thread_count, std::min(threads, most_threads));
  start_threads();
}

void SweepWorkers::start_threads() {
  // Started once there is work for them, so that each begins at once, and
  // no more of them than there are minors waiting: a worker sizes tables
  // for the whole network. The system may refuse a thread; the sweep then
  // goes on with those it has, itself among them.
  while (started < thread_count && started < minors_waiting()) {
    if (!pool.run(std::size_t(started), [this, k = std::size_t(started)] { work(k); })) {
      thread_count = most_threads = started;
      return;
    }
    ++started;
  }
}

int SweepWorkers::minors_waiting() {
  const std::lock_guard lock(mutex);
  return int(minors_end() - next_free);
}

std::size_t SweepWorkers::queued() {
  const std::lock_guard lock(mutex);
  return end();
}

std::optional<double> SweepWorkers::fastest_minor() {
  const std::lock_guard lock(mutex);
  if (fastest == std::numeric_limits<double>::infinity()) return std::nullopt;
  return fastest;
}

void SweepWorkers::evaluate_next(std::unique_lock<std::mutex>& lock, std::size_t thread,
                                 MinorTables tables) {
  const std::size_t minor = next_free++;
  const std::size_t index = minor / 2;
  const MinorPart part = minor % 2 == 0 ? MinorPart::out : MinorPart::in;
  const Real frequency = slots[index - first].evaluation.frequency;
  const double start = seconds_now();
  paces[thread].busy_since = start;
  lock.unlock();
  Polar value;
  std::exception_ptr fault;
  try {
    value = minor_at(a, tables, frequency, part);
  } catch (...) {
    fault = std::current_exception();
  }
  const double took = seconds_now() - start;
  lock.lock();
  fastest = std::min(fastest, took);
  paces[thread] = {took, std::nullopt};
  Slot& slot = slots[index - first];
  (part == MinorPart::out ? slot.evaluation.minors.out : slot.evaluation.minors.in) = value;
  slot.faults[minor % 2] = fault;
  if (--slot.minors_left > 0) return;
  // A sequential evaluation stops at the first minor's fault.
  slot.evaluation.fault = slot.faults[0] ? slot.faults[0] : slot.faults[1];
  slot.done.store(true, std::memory_order_release);
  if (sweep_sleeping && index == first) finished.notify_one();
}

Evaluation SweepWorkers::take() {
  std::unique_lock lock(mutex);
  // The deque keeps its elements in place as it grows at the back.
  Slot& slot = slots.front();
  while (!slot.done.load(std::memory_order_acquire) && next_free < minors_end()) {
    evaluate_next(lock, 0, own);
  }
  // Its last minor is being made: watch the flag, away from the lock, for
  // about as long as waking from a sleep would take.
  lock.unlock();
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
  while (!slot.done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  lock.lock();
  sweep_sleeping = true;
  finished.wait(lock, [&slot] { return slot.done.load(std::memory_order_acquire); });
  sweep_sleeping = false;
  Evaluation evaluation = slot.evaluation;
  slots.pop_front();
  ++first;
  return evaluation;
}

// Cores differ in speed, and a minor started late on a slow one may finish
// after every other: at the sweep's end a thread leaves the minors still
// free when the others, at the pace of their last minors and after the ones
// they hold, would finish them all before it finished one. Only threads in
// a minor count, and the sweep's own, which never leaves: a worker between
// two may be leaving too.
bool SweepWorkers::leaves_the_rest(std::size_t thread) {
  const double own_time = paces[thread].took;
  if (!closed || own_time == std::numeric_limits<double>::infinity()) return false;
  const double now = seconds_now();
  const double deadline = now + own_time;
  double sooner = 0;
  for (std::size_t k = 0; k < paces.size(); ++k) {
    const Pace& other = paces[k];
    if (k == thread || other.took == std::numeric_limits<double>::infinity()) continue;
    if (k != 0 && !other.busy_since) continue;
    const double free_at = other.busy_since ? std::max(now, *other.busy_since + other.took) : now;
    if (free_at < deadline) sooner += std::floor((deadline - free_at) / other.took);
  }
  return double(minors_end() - next_free) <= sooner;
}

void SweepWorkers::work(std::size_t worker) {
  // A worker whose tables find no memory leaves the minors to the others.
  std::optional<MinorTables> view;
  try {
    view.emplace(prepared(tables[worker], table_nodes, highest_node, frequency_stamps));
  } catch (const std::bad_alloc&) {
    return;
  }
  // Once the last frequencies are queued, a worker that finds nothing left
  // stops at once, so that the sweep's end need not wake it.
  std::unique_lock lock(mutex);
  for (;;) {
    more_work.wait(lock, [this] { return stopping || closed || next_free < minors_end(); });
    if (stopping || next_free == minors_end() || leaves_the_rest(worker + 1)) return;
    evaluate_next(lock, worker + 1, *view);
  }
}
