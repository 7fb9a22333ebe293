#pragma once

#include <atomic>
#include <cstdint>

namespace coresync {

namespace detail {

inline constexpr int kSpreadCounts = 8;

// One thread's parts of every count. Only the thread writes them; total()
// reads them under a lock, which also keeps them while it does.
struct SpreadParts {
  std::atomic<int64_t> part[kSpreadCounts] = {};
  SpreadParts* prev = nullptr;
  SpreadParts* next = nullptr;
};

// The calling thread's parts; null before its first step and after its
// parts were given back.
extern constinit thread_local SpreadParts* ownParts;

}  // namespace detail

// A count that threads step far more often than anyone reads it (the holders
// of a buffer that every new string starts on): each thread steps a part of
// its own with plain stores, no locked instruction and no cache line another
// thread writes, and total() adds the parts up. When a thread ends, its part
// joins those of the threads that ended before; a step taken later in the
// thread's end (by a destructor that runs after that) is a locked step on a
// part shared by all.
//
// total() sees every step that happened before it; steps that other threads
// take while it runs are seen or not, each on its own. A process has at most
// kCounts of these: they are made once, as constinit statics, and never
// destroyed (a count made beyond that steps one shared part with locked
// instructions).
class SpreadCount {
 public:
  static constexpr int kCounts = detail::kSpreadCounts;

  constexpr SpreadCount() noexcept = default;
  SpreadCount(const SpreadCount&) = delete;
  SpreadCount& operator=(const SpreadCount&) = delete;

  // Inline: the counts step on the paths of every new string.
  void add(int64_t delta) noexcept {
    const int at = slot();
    detail::SpreadParts* parts = detail::ownParts;
    if (parts != nullptr && at < kCounts) [[likely]] {
      std::atomic<int64_t>& part = parts->part[at];
      part.store(part.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
      return;
    }
    addElsewhere(at, delta);
  }
  int64_t total() const noexcept;

 private:
  // The count's place in every thread's parts, taken at its first step.
  int slot() const noexcept {
    const int slot = slot_.load(std::memory_order_acquire);
    return slot >= 0 ? slot : takeSlot();
  }
  int takeSlot() const noexcept;
  // add on a thread without parts yet (or any more), or beyond kCounts.
  void addElsewhere(int slot, int64_t delta) noexcept;

  mutable std::atomic<int> slot_{-1};
  // The steps of a count beyond kCounts.
  std::atomic<int64_t> shared_{0};
};

}  // namespace coresync
