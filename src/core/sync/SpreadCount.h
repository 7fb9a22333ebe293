#pragma once

#include <atomic>
#include <cstdint>

namespace coresync {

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
  static constexpr int kCounts = 8;

  constexpr SpreadCount() noexcept = default;
  SpreadCount(const SpreadCount&) = delete;
  SpreadCount& operator=(const SpreadCount&) = delete;

  void add(int64_t delta) noexcept;
  int64_t total() const noexcept;

 private:
  // The count's place in every thread's parts, taken at its first step.
  int slot() const noexcept {
    const int slot = slot_.load(std::memory_order_acquire);
    return slot >= 0 ? slot : takeSlot();
  }
  int takeSlot() const noexcept;

  mutable std::atomic<int> slot_{-1};
  // The steps of a count beyond kCounts.
  std::atomic<int64_t> shared_{0};
};

}  // namespace coresync
