#include "analyser/sweep_workers.h"

#include <chrono>

namespace {

// One worker's tables for nodes 0 to `nodes`, whose stamps have already
// raised the highest node once.
struct WorkerTables {
  NodeTable freqdep_real, freqdep_negimag, work_real, work_imag;
  int highest_node;

  WorkerTables(int nodes, int highest) : highest_node(highest) {
    for (NodeTable* table : {&freqdep_real, &freqdep_negimag, &work_real, &work_imag}) {
      table->stride = nodes + 1;
      table->cells.assign(std::size_t(nodes + 1) * (nodes + 1), 0);
    }
  }
  MinorTables view() { return {freqdep_real, freqdep_negimag, work_real, work_imag, highest_node}; }
};

}  // namespace

SweepWorkers::SweepWorkers(const Analyser& a, MinorTables own, int nodes, MinorsAt minors_at,
                           int threads)
    : a(a),
      own(own),
      minors_at(minors_at),
      thread_count(threads),
      table_nodes(nodes),
      highest_node(own.highest_node) {}

SweepWorkers::~SweepWorkers() {
  {
    const std::lock_guard lock(mutex);
    stopping = true;
  }
  more_work.notify_all();
  for (std::thread& thread : threads) thread.join();
}

void SweepWorkers::queue(const std::vector<Real>& frequencies) {
  {
    const std::lock_guard lock(mutex);
    for (const Real f : frequencies) slots.emplace_back().evaluation.frequency = f;
  }
  more_work.notify_all();
  // Started once there is work for them, so that each begins at once.
  while (int(threads.size()) < thread_count) threads.emplace_back([this] { work(); });
}

std::size_t SweepWorkers::queued() {
  const std::lock_guard lock(mutex);
  return end();
}

void SweepWorkers::evaluate_next(std::unique_lock<std::mutex>& lock, MinorTables tables) {
  const std::size_t index = next_free++;
  Evaluation result{slots[index - first].evaluation.frequency, {}, nullptr};
  lock.unlock();
  try {
    result.minors = minors_at(a, tables, result.frequency);
  } catch (...) {
    result.fault = std::current_exception();
  }
  lock.lock();
  Slot& slot = slots[index - first];
  slot.evaluation = result;
  slot.done.store(true, std::memory_order_release);
  if (sweep_sleeping && index == first) finished.notify_one();
}

Evaluation SweepWorkers::take() {
  std::unique_lock lock(mutex);
  Slot& slot = slots.front();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
  while (!slot.done.load(std::memory_order_acquire)) {
    if (next_free < end()) {
      evaluate_next(lock, own);
      continue;
    }
    if (std::chrono::steady_clock::now() > until) break;
    lock.unlock();
    std::this_thread::yield();
    lock.lock();
  }
  sweep_sleeping = true;
  finished.wait(lock, [&slot] { return slot.done.load(std::memory_order_acquire); });
  sweep_sleeping = false;
  Evaluation evaluation = slot.evaluation;
  slots.pop_front();
  ++first;
  return evaluation;
}

void SweepWorkers::work() {
  WorkerTables tables(table_nodes, highest_node);
  std::unique_lock lock(mutex);
  for (;;) {
    more_work.wait(lock, [this] { return stopping || next_free < end(); });
    if (stopping) return;
    evaluate_next(lock, tables.view());
  }
}
