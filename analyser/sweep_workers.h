// Threads that evaluate the minors of the coming frequencies of a sweep
// while the sweep writes its rows in order. Each thread has its own
// frequency-dependent and work tables; the entry tables are shared and stay
// unchanged while the workers run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "analyser/solution.h"

// The two minors of one evaluation: without the output column (with the
// cofactor's sign in its angle) and without the input column.
struct Minors {
  Polar out;
  Polar in;
};

// The minors at one frequency, or the fault that stopped their evaluation.
struct Evaluation {
  Real frequency = 0;
  Minors minors;
  std::exception_ptr fault;
};

struct SweepWorkers {
  using MinorsAt = Minors (*)(const Analyser&, MinorTables, Real frequency);

  // `threads` workers with tables for nodes 0 to `nodes`, started with the
  // first frequencies queued. The calling thread evaluates too, with `own`
  // tables, while it waits.
  SweepWorkers(const Analyser& a, MinorTables own, int nodes, MinorsAt minors_at, int threads);
  ~SweepWorkers();  // the workers finish the evaluation they hold and stop

  // Adds frequencies to evaluate, in the order they will be taken.
  void queue(const std::vector<Real>& frequencies);
  std::size_t queued();

  // The next evaluation in order, once it is made.
  Evaluation take();

 private:
  // An evaluation and whether it is made. The sweep watches the flag of the
  // one it takes next, and helps, before it sleeps: waking a thread costs
  // more than a small network's evaluation.
  struct Slot {
    Evaluation evaluation;
    std::atomic<bool> done = false;
  };

  void work();
  // Makes evaluation `next_free` with `tables`; the lock is held on entry
  // and on return, not while evaluating.
  void evaluate_next(std::unique_lock<std::mutex>& lock, MinorTables tables);
  std::size_t end() const { return first + slots.size(); }

  const Analyser& a;
  MinorTables own;
  MinorsAt minors_at;
  int thread_count;
  int table_nodes;
  int highest_node;  // read before the workers start
  std::mutex mutex;
  std::condition_variable more_work, finished;
  std::deque<Slot> slots;  // evaluations from index `first` on
  std::size_t first = 0;
  std::size_t next_free = 0;  // the first evaluation nobody holds
  bool stopping = false;
  bool sweep_sleeping = false;
  std::vector<std::thread> threads;
};
