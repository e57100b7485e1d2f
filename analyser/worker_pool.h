// Threads kept from one sweep to the next. Starting a thread costs tens of
// microseconds and seeing it leave as much again, which a sweep on every
// core would pay a dozen times over; a worker of the pool runs one task at
// a time and waits, parked, for the next.
#pragma once

#include <functional>
#include <memory>
#include <vector>

struct WorkerPool {
  // Gives `task` to worker `k`, which is idle, starting its thread the first
  // time; false when the system refuses the thread.
  bool run(std::size_t k, std::function<void()> task);
  // Waits until worker `k` has finished the task it was given last.
  void wait(std::size_t k);

 private:
  struct Worker;
  // Stops a worker's thread once its task is done, and frees it.
  struct Stop {
    void operator()(Worker* worker) const;
  };
  std::vector<std::unique_ptr<Worker, Stop>> workers;
};
