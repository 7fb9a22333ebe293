#include "core/sync/SpreadCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Made once, as the library's counts are; each test measures from the total
// it finds (the tests are repeated in one process).
constinit coresync::SpreadCount holds;
constinit coresync::SpreadCount others;

// Threads that start together step the count and end at different times:
// the total is every thread's steps, those of ended threads, of threads still
// running and of steps given back on another thread than took them.
TEST(SpreadCountTest, TheTotalIsTheStepsOfEveryThreadWhereverItIs) {
  constexpr int kThreads = 4;
  constexpr int64_t kTaken = 1000;
  constexpr int64_t kGivenBack = 300;
  const int64_t before = holds.total();
  const int64_t othersBefore = others.total();
  std::barrier<> start(kThreads);
  std::barrier<> stepped(kThreads / 2 + 1);
  std::barrier<> finish(kThreads / 2 + 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int64_t i = 0; i < kTaken; ++i) holds.add(1);
      for (int64_t i = 0; i < kGivenBack; ++i) holds.add(-1);
      others.add(t);
      // Half the threads stay until the totals below were read.
      if (t % 2 == 0) {
        stepped.arrive_and_wait();
        finish.arrive_and_wait();
      }
    });
  }
  threads[1].join();
  threads[3].join();
  stepped.arrive_and_wait();
  EXPECT_EQ(holds.total(), before + kThreads * (kTaken - kGivenBack));
  EXPECT_EQ(others.total(), othersBefore + 0 + 1 + 2 + 3);
  // The holds of an ended thread given back here.
  holds.add(-(kTaken - kGivenBack));
  finish.arrive_and_wait();
  threads[0].join();
  threads[2].join();
  EXPECT_EQ(holds.total(), before + (kThreads - 1) * (kTaken - kGivenBack));
  holds.add(-(kThreads - 1) * (kTaken - kGivenBack));
  EXPECT_EQ(holds.total(), before);
  EXPECT_EQ(others.total(), othersBefore + 6);
  others.add(-6);
}

// A destructor that runs in a thread's end after the thread's parts were
// given back (made before them, so destroyed after them) still counts.
struct LateStep {
  bool armed = false;
  ~LateStep() {
    if (armed) holds.add(-2);
  }
};

TEST(SpreadCountTest, AStepLateInAThreadsEndCounts) {
  const int64_t before = holds.total();
  std::thread([] {
    static thread_local LateStep late;
    late.armed = true;
    holds.add(5);
  }).join();
  EXPECT_EQ(holds.total(), before + 3);
  holds.add(-3);
}

// Totals read while threads step, start and end (under the thread
// sanitizer in CI): each lies between the least and the most the steps
// reach, and the last one sees every step.
TEST(SpreadCountTest, TotalsReadWhileThreadsStepLieWithinTheSteps) {
  constexpr int kThreads = 3;
  constexpr int kRounds = 2000;
  const int64_t before = holds.total();
  std::barrier<> start(kThreads + 1);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        holds.add(1);
        holds.add(-1);
        // A short-lived thread of its own joins and gives back its parts.
        if (i % 500 == 0) std::thread([] { holds.add(1); }).join();
      }
    });
  }
  start.arrive_and_wait();
  int64_t reads = 0;
  while (!stop.load()) {
    const int64_t total = holds.total();
    EXPECT_GE(total, before);
    EXPECT_LE(total, before + kThreads + kThreads * (kRounds / 500));
    if (++reads == 2000) stop = true;
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(holds.total(), before + kThreads * (kRounds / 500));
  holds.add(-kThreads * (kRounds / 500));
}

}  // namespace
