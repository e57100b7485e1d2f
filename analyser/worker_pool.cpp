/*
 * Each worker has one task slot guarded by its mutex: run fills it and wakes the thread, loop
 * empties it once the task has returned, and wait sleeps until it is empty. One condition variable
 * carries the signals in both directions, so waiters recheck their own condition after every
 * wake-up. A worker must be idle when run is called, because run replaces whatever the slot holds.
 */
#include "analyser/worker_pool.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

struct WorkerPool::Worker {
  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> task;  // empty while idle
  bool stopping = false;
  std::thread thread;

  void loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return stopping || task; });
      // A stop request ends the loop only with an empty slot, so a task handed over before the
      // stop still runs.
      if (!task) return;
      lock.unlock();
      task();
      lock.lock();
      task = nullptr;
      changed.notify_all();
    }
  }
};

void WorkerPool::Stop::operator()(Worker* worker) const {
  {
    const std::lock_guard lock(worker->mutex);
    worker->stopping = true;
  }
  worker->changed.notify_all();
  if (worker->thread.joinable()) worker->thread.join();
  delete worker;
}

bool WorkerPool::run(std::size_t k, std::function<void()> task) {
  try {
    if (workers.size() <= k) workers.resize(k + 1);
    if (!workers[k]) {
      std::unique_ptr<Worker, Stop> worker(new Worker);
      // If the thread cannot start, the worker is freed unjoined and its place stays empty, so a
      // later run tries again.
      worker->thread = std::thread([w = worker.get()] { w->loop(); });
      workers[k] = std::move(worker);
    }
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  Worker& worker = *workers[k];
  {
    const std::lock_guard lock(worker.mutex);
    worker.task = std::move(task);
  }
  worker.changed.notify_all();
  return true;
}

void WorkerPool::wait(std::size_t k) {
  Worker& worker = *workers[k];
  std::unique_lock lock(worker.mutex);
  worker.changed.wait(lock, [&worker] { return !worker.task; });
}
