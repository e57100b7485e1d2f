// Every finite float through the free format and the four masks, compared
// with the model of format_reference.cpp. Takes a while; run it by hand:
//
//   cmake --build build --target format_exhaustive && ./build/format_exhaustive
//
// It uses every core, prints its progress, and ends with the number of
// patterns checked, the first mismatches (bit pattern, production text and
// model text) and the elapsed time. Exit status 1 on any mismatch.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "console/format_reference.h"

namespace {

// The count needs a 64-bit type, since 2^32 does not fit in 32 bits. It must stay a whole multiple
// of chunk_size, because the number of chunks comes from an integer division: 2^32 / 2^20 = 4096.
constexpr std::uint64_t pattern_count = std::uint64_t{1} << 32;
constexpr std::uint64_t chunk_size = std::uint64_t{1} << 20;
constexpr size_t mismatches_kept = 20;

// Shared by main and the workers. `first` is guarded by first_mutex while workers run; main reads
// it without the lock, but only after joining them.
struct Run {
  std::atomic<std::uint64_t> next_chunk{0};
  std::atomic<std::uint64_t> chunks_done{0};
  std::atomic<std::uint64_t> checked{0};
  std::atomic<std::uint64_t> mismatch_count{0};
  std::mutex first_mutex;
  std::vector<FormatMismatch> first;
};

void check_chunk(Run& run, std::uint64_t chunk) {
  std::vector<FormatMismatch> found;
  std::uint64_t checked = 0;
  const std::uint64_t start = chunk * chunk_size;
  for (std::uint64_t pattern = start; pattern < start + chunk_size; ++pattern) {
    const auto bits = static_cast<std::uint32_t>(pattern);
    // Infinities and not-a-numbers must not reach the production formats, which answer them with
    // error_stop; an exception that leaves a thread ends the whole process.
    if (!is_finite_pattern(bits)) continue;
    ++checked;
    // One call can append up to five mismatches, so `found` can end at 24. Beyond the limit they
    // are only counted, which bounds the memory even if every pattern disagrees.
    if (found.size() < mismatches_kept) {
      compare_formats(bits, found);
    } else {
      std::vector<FormatMismatch> ignored;
      run.mismatch_count += compare_formats(bits, ignored);
    }
  }
  run.checked += checked;
  run.mismatch_count += found.size();
  if (!found.empty()) {
    const std::lock_guard<std::mutex> lock(run.first_mutex);
    run.first.insert(run.first.end(), found.begin(), found.end());
  }
}

void work(Run& run) {
  const std::uint64_t chunks = pattern_count / chunk_size;
  // The atomic increment hands each chunk to exactly one thread; a thread stops at its first
  // number past the end.
  for (std::uint64_t chunk; (chunk = run.next_chunk++) < chunks;) {
    check_chunk(run, chunk);
    // Counted only after the chunk's results are merged, so that main never sees a chunk as done
    // too early.
    ++run.chunks_done;
  }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const auto start = std::chrono::steady_clock::now();
  // hardware_concurrency may return 0 when the number is unknown; without a worker the loop below
  // would wait forever.
  const unsigned thread_count = std::max(1u, std::thread::hardware_concurrency());
  std::printf("checking %llu bit patterns on %u threads\n",
              static_cast<unsigned long long>(pattern_count), thread_count);
  Run run;
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < thread_count; ++i) threads.emplace_back(work, std::ref(run));

  const std::uint64_t chunks = pattern_count / chunk_size;
  while (run.chunks_done < chunks) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    static double last_report = 0;
    const double elapsed = seconds_since(start);
    if (elapsed - last_report < 30 && run.chunks_done < chunks) continue;
    last_report = elapsed;
    const double done = static_cast<double>(run.chunks_done) / chunks;
    std::printf("%5.1f%% after %.0f s, %llu mismatches\n", 100 * done, elapsed,
                static_cast<unsigned long long>(run.mismatch_count.load()));
    std::fflush(stdout);
  }
  for (std::thread& thread : threads) thread.join();

  std::printf("checked %llu finite patterns, free format and %zu masks each\n",
              static_cast<unsigned long long>(run.checked.load()), std::size(reference_masks));
  std::printf("%llu mismatches\n", static_cast<unsigned long long>(run.mismatch_count.load()));
  // Chunks finish in any order. Each one keeps at least its first 20 mismatches, so after sorting
  // the head of the list holds the lowest mismatching patterns of the whole run.
  std::sort(run.first.begin(), run.first.end(),
            [](const FormatMismatch& a, const FormatMismatch& b) { return a.bits < b.bits; });
  for (size_t i = 0; i < run.first.size() && i < mismatches_kept; ++i) {
    std::printf("  %s\n", describe(run.first[i]).c_str());
  }
  std::printf("elapsed %.1f s\n", seconds_since(start));
  return run.mismatch_count == 0 ? 0 : 1;
}
