// Threads that evaluate the minors of the coming frequencies of a sweep
// while the sweep writes its rows in order. Each thread has its own
// frequency-dependent and work tables; the entry tables are shared and stay
// unchanged while the workers run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "analyser/solution.h"
#include "analyser/worker_pool.h"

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

// The two minors of an evaluation are made apart, so that the work comes in
// pieces small enough to share out evenly to the end of a sweep.
enum class MinorPart { out, in };

struct SweepWorkers {
  using MinorAt = Polar (*)(const Analyser&, MinorTables, Real frequency, MinorPart part);

  // `threads` workers with tables for nodes 0 to `nodes`, started with the
  // first frequencies queued; up to `most` of them once `allow` raises their
  // count. The calling thread evaluates too, with `own` tables, while it
  // waits.
  // Worker K runs on `pool`'s thread K and uses `tables[K]`, which are
  // sized here and kept for later sweeps.
  SweepWorkers(const Analyser& a, MinorTables own, std::vector<ThreadTables>& tables,
               WorkerPool& pool, int nodes, MinorAt minor_at, int threads, int most);
  ~SweepWorkers();  // the workers finish the minor they hold and leave

  // Adds frequencies to evaluate, in the order they will be taken; `last`
  // when no more will follow.
  void queue(const std::vector<Real>& frequencies, bool last);
  std::size_t queued();

  // Raises the count of workers to `threads`, up to the most there are tables
  // for; they start as minors wait for them.
  void allow(int threads);
  // The seconds the fastest minor made so far took; none before the first.
  std::optional<double> fastest_minor();

  // The next evaluation in order, once it is made.
  Evaluation take();

 private:
  // An evaluation, the fault each of its minors met, and how many of them
  // are still to be made. The sweep helps with the coming minors before it
  // waits for the evaluation it takes next.
  struct Slot {
    Evaluation evaluation;
    std::exception_ptr faults[2];
    int minors_left = 2;
    std::atomic<bool> done = false;
  };

  void start_threads();
  void work(std::size_t worker);
  // Makes minor `next_free` on thread `thread` (0 the sweep's, K + 1 worker
  // K's) with `tables`; the lock is held on entry and on return, not while
  // evaluating.
  void evaluate_next(std::unique_lock<std::mutex>& lock, std::size_t thread, MinorTables tables);
  bool leaves_the_rest(std::size_t thread);
  std::size_t end() const { return first + slots.size(); }
  std::size_t minors_end() const { return 2 * end(); }
  int minors_waiting();  // queued and not yet taken by anyone

  const Analyser& a;
  MinorTables own;
  std::vector<ThreadTables>& tables;
  WorkerPool& pool;
  MinorAt minor_at;
  int thread_count;
  int most_threads;
  int table_nodes;
  int highest_node;  // read before the workers start
  bool frequency_stamps;
  std::mutex mutex;
  std::condition_variable more_work, finished;
  std::deque<Slot> slots;  // evaluations from index `first` on
  std::size_t first = 0;
  std::size_t next_free = 0;  // the first minor nobody holds: evaluation I has 2I and 2I + 1
  bool stopping = false;
  bool closed = false;  // the last frequencies are queued
  bool sweep_sleeping = false;
  double fastest = std::numeric_limits<double>::infinity();
  // Each thread's pace, numbered as `evaluate_next` numbers them: the
  // seconds its last minor took and when the one it holds began (on the
  // steady clock, in seconds; none between minors).
  struct Pace {
    double took = std::numeric_limits<double>::infinity();
    std::optional<double> busy_since;
  };
  std::vector<Pace> paces;
  int started = 0;  // workers, the first `started` of the pool's threads
};
