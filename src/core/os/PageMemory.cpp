#include "core/os/PageMemory.h"

#include <sys/mman.h>

#include <cstdint>

void* mapAlignedPages(std::size_t bytes, std::size_t alignment, bool largePages) {
  // Over-map by the alignment, then unmap the parts before and after the
  // aligned region.
  const std::size_t span = bytes + alignment;
  void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto base = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = (base + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
  if (start > base) ::munmap(mapped, start - base);
  const std::uintptr_t tail = start + bytes;
  if (tail < base + span) ::munmap(reinterpret_cast<void*>(tail), base + span - tail);
  void* region = reinterpret_cast<void*>(start);
  // Advice only: without large pages the region works the same.
  if (largePages) ::madvise(region, bytes, MADV_HUGEPAGE);
  return region;
}

void makePagesPresent(void* region, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (region != nullptr && bytes != 0) ::madvise(region, bytes, MADV_POPULATE_WRITE);
#else
  (void)region;
  (void)bytes;
#endif
}

bool freePagesLazily(void* region, std::size_t bytes) {
#ifdef MADV_FREE
  return region != nullptr && ::madvise(region, bytes, MADV_FREE) == 0;
#else
  (void)region;
  (void)bytes;
  return false;
#endif
}

void adviseLargePages(void* memory, std::size_t bytes) {
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
  if (memory == nullptr || last <= first) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void unmapPages(void* region, std::size_t bytes) {
  if (region != nullptr) ::munmap(region, bytes);
}
