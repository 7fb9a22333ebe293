#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/os/SystemInfo.h"
#include "core/sync/MTProcessor.h"
#include "support/LogCapture.h"
#include "support/ThreadState.h"

namespace {

// Test caches stop their workers when destroyed, unlike the process-wide one.
MTProcessorCache makeCache(MTThreadStarter starter = &startWorkerThread) {
  return MTProcessorCache(false, starter);
}

using Range = std::pair<int64_t, int64_t>;

// Records the ranges the processor hands to the body, and the thread of each.
struct RangeRecorder {
  std::mutex mutex;
  std::map<Range, int64_t> threadOfRange;

  MTRangeBody body() {
    return {this, [](void* context, int64_t thread, int64_t first, int64_t last) {
              auto* self = static_cast<RangeRecorder*>(context);
              std::lock_guard guard(self->mutex);
              self->threadOfRange[{first, last}] = thread;
            }};
  }
  std::vector<Range> ranges() const {
    std::vector<Range> result;
    for (const auto& entry : threadOfRange) result.push_back(entry.first);
    return result;
  }
};

TEST(ParallelForTest, StaticGivesOneContiguousBlockPerThreadLargerBlocksFirst) {
  auto cache = makeCache();
  for (int64_t begin : {0, 5}) {
    RangeRecorder recorder;
    cache.parallelForRange(begin, begin + 10, recorder.body(), kScheduleStatic, 4);
    const std::map<Range, int64_t> expected = {{{begin, begin + 3}, 0},
                                               {{begin + 3, begin + 6}, 1},
                                               {{begin + 6, begin + 8}, 2},
                                               {{begin + 8, begin + 10}, 3}};
    EXPECT_EQ(recorder.threadOfRange, expected) << "begin " << begin;
  }
}

TEST(ParallelForTest, StaticWithFewerIndicesThanThreadsLeavesTheLastThreadsIdle) {
  auto cache = makeCache();
  std::mutex mutex;
  std::map<int64_t, int64_t> threadOfIndex;
  cache.parallelFor(
      0, 2,
      [&](int64_t thread, int64_t i) {
        std::lock_guard guard(mutex);
        threadOfIndex[i] = thread;
      },
      kScheduleStatic, 4);
  EXPECT_EQ(threadOfIndex, (std::map<int64_t, int64_t>{{0, 0}, {1, 1}}));
}

TEST(ParallelForTest, GuidedChunksShrinkWithWhatIsLeft) {
  auto cache = makeCache();
  for (int64_t begin : {0, -3}) {
    RangeRecorder recorder;
    cache.parallelForRange(begin, begin + 10, recorder.body(), kScheduleGuided, 4);
    // Sizes 3, 2, 2, 1, 1, 1 in the order they are claimed.
    const std::vector<Range> expected = {{begin, begin + 3},     {begin + 3, begin + 5},
                                         {begin + 5, begin + 7}, {begin + 7, begin + 8},
                                         {begin + 8, begin + 9}, {begin + 9, begin + 10}};
    EXPECT_EQ(recorder.ranges(), expected) << "begin " << begin;
  }
}

// Every schedule and thread count passes each index to fn exactly once, with a
// thread index below the thread count, and fn's effects are all visible when
// parallelFor returns.
TEST(ParallelForTest, EveryScheduleCoversEachIndexExactlyOnce) {
  auto cache = makeCache();
  constexpr int64_t kBegin = 7;
  constexpr int64_t kCount = 5000;
  for (int32_t mode : {kScheduleDynamic, kScheduleGuided, kScheduleStatic}) {
    for (uint64_t threads : {1u, 2u, 3u, 8u}) {
      std::vector<std::atomic<int>> hits(kCount);
      std::atomic<bool> badThread{false};
      cache.parallelFor(
          kBegin, kBegin + kCount,
          [&](int64_t thread, int64_t i) {
            if (thread < 0 || static_cast<uint64_t>(thread) >= threads) badThread = true;
            hits[i - kBegin].fetch_add(1, std::memory_order_relaxed);
          },
          mode, threads);
      EXPECT_FALSE(badThread) << "mode " << mode << " threads " << threads;
      const auto wrong = std::count_if(hits.begin(), hits.end(), [](auto& h) { return h != 1; });
      EXPECT_EQ(wrong, 0) << "mode " << mode << " threads " << threads;
    }
  }
}

TEST(ParallelForTest, OneThreadRunsEverythingOnTheCaller) {
  auto cache = makeCache();
  std::vector<int64_t> seen;
  const auto caller = std::this_thread::get_id();
  bool elsewhere = false;
  cache.parallelFor(
      0, 5,
      [&](int64_t thread, int64_t i) {
        EXPECT_EQ(thread, 0);
        elsewhere |= std::this_thread::get_id() != caller;
        seen.push_back(i);
      },
      kScheduleGuided, 1);
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(cache.idleWorkerCount(0), 0u);
}

TEST(ParallelForTest, UnknownScheduleProcessesNothing) {
  auto cache = makeCache();
  std::atomic<int> calls{0};
  cache.parallelFor(
      0, 100, [&](int64_t, int64_t) { ++calls; }, 3, 4);
  EXPECT_EQ(calls, 0);
}

TEST(ParallelForTest, EmptyOrReversedRangeReturnsAtOnceWithoutAProcessor) {
  auto cache = makeCache();
  LogCapture capture;
  int calls = 0;
  cache.parallelFor(
      5, 5, [&](int64_t, int64_t) { ++calls; }, kScheduleGuided, 4);
  cache.parallelFor(
      5, 2, [&](int64_t, int64_t) { ++calls; }, kScheduleDynamic, 4);
  EXPECT_EQ(capture.messages(), "");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(cache.idleCount(), 0u);
}

TEST(ParallelForTest, ZeroThreadsIsRejected) {
  auto cache = makeCache();
  EXPECT_THROW(cache.parallelFor(
                   0, 3, [](int64_t, int64_t) {}, kScheduleGuided, 0),
               std::invalid_argument);
}

TEST(ParallelForTest, NewProcessorIsAnnouncedOnceAndReused) {
  auto cache = makeCache();
  LogCapture capture;
  cache.parallelFor(
      0, 10, [](int64_t, int64_t) {}, kScheduleGuided, 3);
  const std::string first = capture.messages();
  EXPECT_EQ(first.rfind("creating new MTProcessor ", 0), 0u) << first;
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1);
  LogCapture again;
  cache.parallelFor(
      0, 10, [](int64_t, int64_t) {}, kScheduleDynamic, 3);
  EXPECT_EQ(again.messages(), "");
  EXPECT_EQ(cache.idleCount(), 1u);
}

// Each thread index is one thread; larger counts grow the pool, smaller ones
// dispatch only the first workers.
TEST(ParallelForTest, PoolGrowsForMoreThreadsAndSmallerRunsUseTheFirstWorkers) {
  auto cache = makeCache();
  auto run = [&](uint64_t threads) {
    std::mutex mutex;
    std::map<int64_t, std::set<std::thread::id>> threadsOfIndex;
    cache.parallelFor(
        0, 200,
        [&](int64_t thread, int64_t) {
          std::lock_guard guard(mutex);
          threadsOfIndex[thread].insert(std::this_thread::get_id());
        },
        kScheduleStatic, threads);
    std::set<std::thread::id> distinct;
    for (const auto& [thread, ids] : threadsOfIndex) {
      EXPECT_EQ(ids.size(), 1u) << "thread index " << thread;
      distinct.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(threadsOfIndex.size(), threads);
    EXPECT_EQ(distinct.size(), threads);
    return threadsOfIndex;
  };
  run(4);
  EXPECT_EQ(cache.idleWorkerCount(0), 3u);
  run(8);
  EXPECT_EQ(cache.idleWorkerCount(0), 7u);
  const auto small = run(2);
  EXPECT_EQ(small.count(0), 1u);
  EXPECT_EQ(small.count(1), 1u);
  EXPECT_EQ(cache.idleWorkerCount(0), 7u);
  EXPECT_EQ(cache.idleCount(), 1u);
}

TEST(ParallelForTest, FirstExceptionIsRethrownOnceAndTheProcessorIsReused) {
  auto cache = makeCache();
  for (int32_t mode : {kScheduleDynamic, kScheduleGuided, kScheduleStatic}) {
    std::atomic<int> calls{0};
    int caught = 0;
    try {
      cache.parallelFor(
          0, 1000,
          [&](int64_t, int64_t i) {
            ++calls;
            if (i == 500) throw std::runtime_error("index 500");
          },
          mode, 4);
    } catch (const std::runtime_error& error) {
      ++caught;
      EXPECT_STREQ(error.what(), "index 500");
    }
    EXPECT_EQ(caught, 1) << "mode " << mode;
    EXPECT_GE(calls, 1);
    EXPECT_EQ(cache.idleCount(), 1u);

    std::atomic<int> after{0};
    LogCapture capture;
    cache.parallelFor(
        0, 1000, [&](int64_t, int64_t) { ++after; }, mode, 4);
    EXPECT_EQ(capture.messages(), "");
    EXPECT_EQ(after, 1000) << "mode " << mode;
  }
}

// Several throwing indices on several threads: exactly one exception reaches
// the caller, and the others' work still ends before parallelFor returns.
TEST(ParallelForTest, ManyThrowingThreadsGiveOneException) {
  auto cache = makeCache();
  std::atomic<int> running{0};
  std::atomic<bool> overlap{false};
  EXPECT_THROW(cache.parallelFor(
                   0, 64,
                   [&](int64_t, int64_t i) {
                     ++running;
                     std::this_thread::yield();
                     --running;
                     if (i % 3 == 0) throw std::logic_error("thrown");
                   },
                   kScheduleDynamic, 4),
               std::logic_error);
  overlap = running != 0;
  EXPECT_FALSE(overlap);
}

// Calls from several threads at once, and calls made from inside the body,
// each take a processor of their own.
TEST(ParallelForTest, ConcurrentAndNestedCallsEachGetAProcessor) {
  auto cache = makeCache();
  std::atomic<int64_t> sum{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 3; ++c) {
    callers.emplace_back([&] {
      cache.parallelFor(
          0, 20,
          [&](int64_t, int64_t) {
            cache.parallelFor(
                0, 10, [&](int64_t, int64_t j) { sum += j; }, kScheduleGuided, 2);
          },
          kScheduleGuided, 3);
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(sum, 3 * 20 * 45);
  EXPECT_GE(cache.idleCount(), 3u);
}

// Workers whose threads cannot be started take no part; the run goes on with
// the workers that exist, or with the caller alone.
bool startOnlyFirstWorker(Thread& thread, uint64_t index) {
  return index == 0 && thread.start();
}
bool startNoWorker(Thread&, uint64_t) {
  return false;
}

TEST(ParallelForTest, RunFinishesWithTheWorkersThatCouldBeStarted) {
  const std::pair<MTThreadStarter, int64_t> cases[] = {{&startOnlyFirstWorker, 2},
                                                       {&startNoWorker, 1}};
  for (const auto& [starter, participants] : cases) {
    auto cache = makeCache(starter);
    for (int32_t mode : {kScheduleDynamic, kScheduleGuided, kScheduleStatic}) {
      std::vector<std::atomic<int>> hits(100);
      std::atomic<int64_t> maxThread{-1};
      cache.parallelFor(
          0, 100,
          [&](int64_t thread, int64_t i) {
            ++hits[i];
            int64_t seen = maxThread;
            while (thread > seen && !maxThread.compare_exchange_weak(seen, thread)) {
            }
          },
          mode, 4);
      EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](auto& h) { return h != 1; }), 0);
      // Only the static schedule is sure to give every participant a share.
      EXPECT_LE(maxThread, participants - 1);
      if (mode == kScheduleStatic) {
        EXPECT_EQ(maxThread, participants - 1);
      }
    }
    EXPECT_EQ(cache.idleWorkerCount(0), static_cast<size_t>(participants - 1));
  }
}

// Many short runs back to back, with changing schedules and thread counts: a
// worker still finishing one run must pick up the next, and no run may end
// before all of its indices are done.
TEST(ParallelForTest, BackToBackRunsEachCoverTheirRange) {
  auto cache = makeCache();
  const int32_t modes[] = {kScheduleDynamic, kScheduleGuided, kScheduleStatic};
  const uint64_t threadCounts[] = {4, 2, 3};
  int64_t wrongRuns = 0;
  for (int run = 0; run < 1000; ++run) {
    const int64_t count = 1 + run % 17;
    std::atomic<int64_t> sum{0};
    cache.parallelFor(
        0, count, [&](int64_t, int64_t i) { sum += i + 1; }, modes[run % 3], threadCounts[run % 3]);
    wrongRuns += sum != count * (count + 1) / 2 ? 1 : 0;
  }
  EXPECT_EQ(wrongRuns, 0);
  EXPECT_EQ(cache.idleCount(), 1u);
}

// Once a run has ended the workers go to sleep on their locks instead of
// spinning: each says so, the kernel shows each one blocked, and the next run
// wakes them.
TEST(ParallelForTest, WorkersSleepAfterARunAndWakeForTheNext) {
  auto cache = makeCache();
  const std::uint32_t caller = systemThreadId();
  std::mutex mutex;
  std::set<std::uint32_t> workers;
  auto sum = [&] {
    std::atomic<int64_t> total{0};
    cache.parallelFor(
        0, 1000,
        [&](int64_t, int64_t i) {
          total += i;
          if (systemThreadId() == caller) return;
          std::lock_guard guard(mutex);
          workers.insert(systemThreadId());
        },
        kScheduleStatic, 4);
    return total.load();
  };
  auto waitUntilAllAsleep = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cache.idleSleepingWorkerCount(0) != 3 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return cache.idleSleepingWorkerCount(0);
  };
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(sum(), 999 * 1000 / 2);
    ASSERT_EQ(waitUntilAllAsleep(), 3u) << "round " << round;
  }
  // The same three workers served every run, and a worker that says it
  // sleeps is blocked in the kernel, not spinning.
  ASSERT_EQ(workers.size(), 3u);
  for (std::uint32_t worker : workers) {
    EXPECT_EQ(testsupport::waitUntilBlockedOrGone(worker), 'S') << "worker " << worker;
  }
  EXPECT_EQ(cache.idleSleepingWorkerCount(0), 3u);
}

TEST(ParallelForTest, ProcessWideCacheRunsTheUsualCall) {
  std::vector<std::atomic<int>> hits(1000);
  parallelFor(
      0, 1000, [&](int64_t, int64_t i) { ++hits[i]; }, kScheduleGuided, processorCount());
  EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](auto& h) { return h != 1; }), 0);
}

}  // namespace
