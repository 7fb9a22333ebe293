#include "core/sync/SpreadCount.h"

#include <mutex>
#include <new>

namespace coresync {

namespace detail {

constinit thread_local SpreadParts* ownParts = nullptr;

}  // namespace detail

namespace {

using detail::ownParts;
using Parts = detail::SpreadParts;

// Plain data made before any code runs and never destroyed, so that steps
// taken while the process exits still find it.
constinit std::mutex partsLock;
constinit Parts* firstParts = nullptr;
// The parts of ended threads and the steps taken after a thread's end,
// written under the lock.
constinit std::atomic<int64_t> endedParts[SpreadCount::kCounts] = {};
constinit std::atomic<int> slotsTaken{0};

// Set once the thread's parts were given back: its later steps are shared.
constinit thread_local bool ended = false;

// Gives the thread's parts back when the thread ends.
struct GiveBack {
  GiveBack() = default;
  GiveBack(const GiveBack&) = delete;
  GiveBack& operator=(const GiveBack&) = delete;
  ~GiveBack() {
    ended = true;
    Parts* parts = ownParts;
    ownParts = nullptr;
    {
      std::lock_guard<std::mutex> guard(partsLock);
      for (int i = 0; i < SpreadCount::kCounts; ++i) {
        endedParts[i].fetch_add(parts->part[i].load(std::memory_order_relaxed),
                                std::memory_order_relaxed);
      }
      if (parts->prev != nullptr)
        parts->prev->next = parts->next;
      else
        firstParts = parts->next;
      if (parts->next != nullptr) parts->next->prev = parts->prev;
    }
    delete parts;
  }
};

// The calling thread's parts, made at its first step; null once they were
// given back (or when they cannot be made).
[[gnu::noinline]] Parts* joinParts() noexcept {
  if (ended) return nullptr;
  auto* parts = new (std::nothrow) Parts;
  if (parts == nullptr) return nullptr;
  {
    std::lock_guard<std::mutex> guard(partsLock);
    parts->next = firstParts;
    if (firstParts != nullptr) firstParts->prev = parts;
    firstParts = parts;
  }
  ownParts = parts;
  static thread_local GiveBack giveBack;
  return parts;
}

}  // namespace

int SpreadCount::takeSlot() const noexcept {
  int expected = -1;
  const int taken = slotsTaken.fetch_add(1, std::memory_order_relaxed);
  const int slot = taken < kCounts ? taken : kCounts;
  // Another thread's first step may have taken one meanwhile: the first wins.
  if (!slot_.compare_exchange_strong(expected, slot, std::memory_order_acq_rel)) return expected;
  return slot;
}

void SpreadCount::addElsewhere(int slot, int64_t delta) noexcept {
  if (slot >= kCounts) {
    shared_.fetch_add(delta, std::memory_order_relaxed);
    return;
  }
  Parts* parts = ownParts != nullptr ? ownParts : joinParts();
  if (parts != nullptr) {
    std::atomic<int64_t>& part = parts->part[slot];
    part.store(part.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    return;
  }
  endedParts[slot].fetch_add(delta, std::memory_order_relaxed);
}

int64_t SpreadCount::total() const noexcept {
  const int at = slot();
  if (at >= kCounts) return shared_.load(std::memory_order_relaxed);
  std::lock_guard<std::mutex> guard(partsLock);
  int64_t sum = endedParts[at].load(std::memory_order_relaxed);
  for (const Parts* parts = firstParts; parts != nullptr; parts = parts->next)
    sum += parts->part[at].load(std::memory_order_relaxed);
  return sum;
}

}  // namespace coresync
