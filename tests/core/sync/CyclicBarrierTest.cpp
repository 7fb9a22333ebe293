/*
 * Runs real threads through a barrier whose await() returns an arrival index, covering repeated
 * cycles, a changed party count and deletion straight after passing. Workers record what they see
 * in atomics, which the main thread checks once it has joined them.
 */
#include "core/sync/CyclicBarrier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CyclicBarrierTest, BarrierOfOneNeverBlocks) {
  CyclicBarrier barrier(1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(barrier.await(), 0);
}

TEST(CyclicBarrierTest, EachCycleReturnsEveryArrivalIndexAndHoldsLaterCycles) {
  constexpr int kParties = 3;
  constexpr int kCycles = 50;
  CyclicBarrier barrier(kParties);
  std::array<std::atomic<int>, kCycles> arrived{};
  std::array<std::array<std::atomic<int>, kParties>, kCycles> indexCounts{};
  std::atomic<bool> earlyPass{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kParties; ++t) {
    threads.emplace_back([&] {
      for (int cycle = 0; cycle < kCycles; ++cycle) {
        ++arrived[cycle];
        const int64_t index = barrier.await();
        // Each thread counts itself in before waiting, so one released at the right time reads 3
        // here. Counters are per cycle, so threads already in the next cycle can't disturb this
        // read.
        if (arrived[cycle] != kParties) earlyPass = true;
        // An index out of range is not stored, and shows up below as a count other than 1.
        if (index >= 0 && index < kParties) ++indexCounts[cycle][index];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(earlyPass);
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    for (int index = 0; index < kParties; ++index) {
      EXPECT_EQ(indexCounts[cycle][index], 1) << "cycle " << cycle << " index " << index;
    }
  }
}

TEST(CyclicBarrierTest, ResetChangesTheCycleSize) {
  CyclicBarrier barrier(3);
  barrier.reset(1);
  EXPECT_EQ(barrier.await(), 0);
  barrier.reset(2);
  std::thread other([&] { barrier.await(); });
  // Either thread may arrive first, so both 0 and 1 are valid.
  EXPECT_LE(barrier.await(), 1);
  other.join();
}

// A thread that has passed the barrier may destroy it while the last arrival
// and other waiters are still leaving await().
TEST(CyclicBarrierTest, MayBeDestroyedByAThreadThatHasPassed) {
  constexpr int kParties = 4;
  constexpr int kRounds = 200;
  std::vector<CyclicBarrier*> barriers(kRounds);
  for (auto& barrier : barriers) barrier = new CyclicBarrier(kParties);
  std::vector<std::thread> threads;
  for (int t = 0; t < kParties; ++t) {
    threads.emplace_back([&barriers] {
      for (CyclicBarrier* barrier : barriers) {
        // One of the four threads gets index 1, so each barrier is deleted once.
        if (barrier->await() == 1) delete barrier;
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace
