/*
 * Runs small functions on real threads through Thread and checks what they recorded in an object
 * on the test's stack. One latch tells the test that the function has stored its results; another
 * holds the function back until the test has dropped its own pointer. Both tests that start a
 * thread end by waiting on a weak_ptr, so the stack object outlives its use.
 */
#include "core/sync/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

namespace {

struct Probe {
  std::atomic<int> calls{0};
  std::atomic<uint32_t> seenId{0};
  std::latch done{1};
};

// The Thread is released by its body only after its function has returned, so
// once it has expired nothing touches the test's objects any more.
bool waitUntilExpired(const std::weak_ptr<Thread>& thread) {
  // The deadline turns a Thread that is never released into a failed expectation instead of a
  // hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!thread.expired() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return thread.expired();
}

uint32_t recordCall(void* argument) {
  auto* probe = static_cast<Probe*>(argument);
  probe->seenId = currentThreadId();
  ++probe->calls;
  // Counted down last, so a test woken by done.wait() sees both seenId and calls.
  probe->done.count_down();
  return 7;
}

TEST(ThreadTest, RunsFunctionOnceOnItsOwnThreadAndStartsOnlyOnce) {
  Probe probe;
  auto thread = std::make_shared<Thread>(&recordCall, &probe, L"worker");
  EXPECT_EQ(thread->name(), L"worker");
  EXPECT_EQ(thread->threadId(), Thread::kNoThreadId);
  ASSERT_TRUE(thread->start());
  EXPECT_FALSE(thread->start());
  probe.done.wait();
  EXPECT_EQ(probe.calls, 1);
  EXPECT_NE(probe.seenId, currentThreadId());
  EXPECT_EQ(thread->threadId(), probe.seenId.load());
  std::weak_ptr<Thread> watch = thread;
  thread.reset();
  EXPECT_TRUE(waitUntilExpired(watch));
  EXPECT_EQ(probe.calls, 1);
}

TEST(ThreadTest, StartWithoutSharedOwnerThrowsBadWeakPtr) {
  Probe probe;
  // On the stack no shared_ptr owns the object, so start() throws before the function can run and
  // calls stays 0.
  Thread thread(&recordCall, &probe);
  EXPECT_THROW(thread.start(), std::bad_weak_ptr);
  EXPECT_EQ(probe.calls, 0);
}

struct KeepAlive {
  std::weak_ptr<Thread> self;
  std::latch released{1};
  std::atomic<bool> aliveInside{false};
};

uint32_t checkAlive(void* argument) {
  auto* keep = static_cast<KeepAlive*>(argument);
  keep->released.wait();
  keep->aliveInside = !keep->self.expired();
  return 0;
}

TEST(ThreadTest, RunningThreadKeepsItsObjectAliveUntilItsFunctionEnds) {
  KeepAlive keep;
  auto thread = std::make_shared<Thread>(&checkAlive, &keep);
  keep.self = thread;
  ASSERT_TRUE(thread->start());
  thread.reset();
  // The function is still blocked on released, so only the running thread can be holding the
  // object here.
  EXPECT_FALSE(keep.self.expired());
  keep.released.count_down();
  EXPECT_TRUE(waitUntilExpired(keep.self));
  EXPECT_TRUE(keep.aliveInside);
}

TEST(ThreadTest, ProcessorCountIsPositive) {
  EXPECT_GE(processorCount(), 1u);
}

}  // namespace
