#pragma once

#include <cstdint>
#include <memory>

#include "core/sync/CriticalSection.h"

// A reusable barrier for a fixed number of threads. Each cycle lets its threads
// go once the last of them has arrived; the next cycle starts at once.
class CyclicBarrier {
 public:
  explicit CyclicBarrier(int64_t parties);
  ~CyclicBarrier();

  CyclicBarrier(const CyclicBarrier&) = delete;
  CyclicBarrier& operator=(const CyclicBarrier&) = delete;

  // Changes the cycle size. Call only while no thread is inside await().
  void reset(int64_t parties);

  // Blocks until `parties` threads have called it in the current cycle. Returns
  // the caller's arrival index: parties - 1 for the first to arrive, down to 0
  // for the last. The barrier may be destroyed as soon as any of its threads has
  // returned, even while others are still waking up.
  int64_t await();

 private:
  // Identifies one cycle. Waiters hold their own cycle's record and the
  // condition, so after waking they never touch the barrier itself.
  struct Generation {
    bool ended = false;
  };

  int64_t parties_;
  int64_t count_;
  std::shared_ptr<Generation> generation_;
  std::shared_ptr<CriticalSection> condition_;
};
