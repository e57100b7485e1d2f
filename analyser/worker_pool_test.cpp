#include "analyser/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

// Each worker runs its tasks on one thread of its own, kept from task to
// task, and `wait` returns once the task's writes are done.
TEST(WorkerPool, EachWorkerKeepsItsThreadFromTaskToTask) {
  constexpr std::size_t workers = 4;
  WorkerPool pool;
  std::vector<std::thread::id> first(workers), again(workers);
  std::vector<int> sums(workers);
  for (std::vector<std::thread::id>* ids : {&first, &again}) {
    for (std::size_t k = 0; k < workers; ++k) {
      ASSERT_TRUE(pool.run(k, [&, ids, k] {
        (*ids)[k] = std::this_thread::get_id();
        for (int i = 1; i <= 1000; ++i) sums[k] += i;
      }));
    }
    for (std::size_t k = 0; k < workers; ++k) pool.wait(k);
  }
  EXPECT_EQ(first, again);
  EXPECT_EQ(std::set(first.begin(), first.end()).size(), workers);
  EXPECT_EQ(std::set(first.begin(), first.end()).count(std::this_thread::get_id()), 0u);
  for (const int sum : sums) EXPECT_EQ(sum, 2 * 500500);
}

// A pool that goes away with workers parked, or with a task still running,
// stops them once the task is done.
TEST(WorkerPool, GoingAwayStopsWorkersOnceTheirTasksAreDone) {
  bool done = false;
  {
    WorkerPool pool;
    ASSERT_TRUE(pool.run(0, [] {}));
    pool.wait(0);
    ASSERT_TRUE(pool.run(2, [&done] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      done = true;
    }));
  }
  EXPECT_TRUE(done);
}

}  // namespace
