#include "nmt/detail/WalkScratch.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace nmt {

namespace {

std::atomic<uint64_t> nextStamp{3};

}  // namespace

uint32_t WalkStamps::take() {
  const uint64_t stamp = nextStamp.fetch_add(1, std::memory_order_relaxed);
  return stamp <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(stamp) : 0;
}

uint64_t WalkStamps::setNext(uint64_t next) {
  return nextStamp.exchange(next, std::memory_order_relaxed);
}

WalkScratch& WalkLease::local() {
  thread_local WalkScratch scratch;
  return scratch;
}

}  // namespace nmt
