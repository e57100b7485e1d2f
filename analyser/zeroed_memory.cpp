/*
 * Serves requests below 2 MiB from the C heap and larger ones from an anonymous mapping, which the
 * system supplies zeroed. Release repeats the same size test to choose between free and munmap, so
 * it needs the byte count of the request.
 */
#include "analyser/zeroed_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t huge_page = std::size_t(2) << 20;

// Rounds up to whole huge pages: 2 MiB and one byte become 4 MiB.
std::size_t rounded(std::size_t bytes) { return (bytes + huge_page - 1) / huge_page * huge_page; }

}  // namespace

void* zeroed_memory(std::size_t bytes) {
  if (bytes < huge_page) {
    // calloc may return null for zero bytes, which would look like a failure, so one byte is asked
    // for instead.
    void* memory = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
  }
  // Mapped a huge page longer, then trimmed to a huge page's alignment.
  const std::size_t size = rounded(bytes);
  void* mapped =
      mmap(nullptr, size + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  // For 2 MiB mapped from address 3 MiB to 7 MiB, the aligned start is 4 MiB; the pieces 3 to 4
  // and 6 to 7 are given back.
  const std::uintptr_t aligned = (start + huge_page - 1) / huge_page * huge_page;
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t end = start + size + huge_page;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  void* memory = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
  madvise(memory, size, MADV_HUGEPAGE);
#endif
  return memory;
}

void release_zeroed_memory(void* memory, std::size_t bytes) {
  if (bytes < huge_page) return std::free(memory);
  munmap(memory, rounded(bytes));
}
