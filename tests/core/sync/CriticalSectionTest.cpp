#include "core/sync/CriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/os/SystemInfo.h"
#include "support/ThreadState.h"

namespace {

// Both implementations must behave the same for every operation.
class CriticalSectionTest : public ::testing::TestWithParam<CriticalSectionKind> {
 protected:
  CriticalSection section{CriticalSection::kDefaultSpinCount, GetParam()};
};

TEST_P(CriticalSectionTest, ExcludesOtherThreads) {
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        std::lock_guard guard(section);
        ++counter;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 80000);
}

// The other thread enters only after the holder's last unlock: it records
// whether the holder still held the section when it got in. The holder lets
// go only once the kernel shows the other thread blocked (in its lock) or
// ended (it got in while the section was held).
TEST_P(CriticalSectionTest, HolderMayEnterAgainAndOthersWaitForTheLastUnlock) {
  std::atomic<bool> holderHolds{true};
  std::atomic<bool> enteredWhileHeld{false};
  std::atomic<bool> entered{false};
  std::atomic<std::uint32_t> otherId{0};
  section.lock();
  section.lock();
  std::thread other([&] {
    otherId = systemThreadId();
    std::lock_guard guard(section);
    enteredWhileHeld = holderHolds.load();
    entered = true;
  });
  section.unlock();
  while (otherId == 0) std::this_thread::yield();
  const char state = testsupport::waitUntilBlockedOrGone(otherId);
  EXPECT_TRUE(state == 'S' || state == 'D' || state == '\0') << "state " << state;
  holderHolds = false;
  section.unlock();
  other.join();
  EXPECT_TRUE(entered);
  EXPECT_FALSE(enteredWhileHeld);
}

TEST_P(CriticalSectionTest, WaitAndNotifyAllPassItemsInOrder) {
  std::deque<int> queue;
  std::vector<int> received;
  std::thread consumer([&] {
    std::unique_lock guard(section);
    while (received.size() < 1000) {
      while (queue.empty()) section.wait();
      received.push_back(queue.front());
      queue.pop_front();
    }
  });
  for (int i = 0; i < 1000; ++i) {
    std::lock_guard guard(section);
    queue.push_back(i);
    section.notifyAll();
  }
  consumer.join();
  ASSERT_EQ(received.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(received[i], i);
}

// Three waiters each take one token; each notify hands out one more.
TEST_P(CriticalSectionTest, NotifyReleasesWaitersOneTokenAtATime) {
  int tokens = 0;
  int waiting = 0;
  int served = 0;
  std::vector<std::thread> waiters;
  for (int t = 0; t < 3; ++t) {
    waiters.emplace_back([&] {
      std::unique_lock guard(section);
      ++waiting;
      section.notifyAll();
      while (tokens == 0) section.wait();
      --tokens;
      ++served;
      section.notifyAll();
    });
  }
  std::unique_lock guard(section);
  while (waiting < 3) section.wait();
  for (int round = 1; round <= 3; ++round) {
    tokens = 1;
    section.notify();
    while (served < round) {
      // The main thread shares the condition with the waiters: keep poking
      // until the token has been taken, since a notify may wake any waiter.
      guard.unlock();
      std::this_thread::yield();
      guard.lock();
      if (tokens == 1) section.notify();
    }
  }
  guard.unlock();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(served, 3);
  EXPECT_EQ(tokens, 0);
}

TEST_P(CriticalSectionTest, NotifyAllWakesEveryWaiter) {
  bool go = false;
  int waiting = 0;
  int woken = 0;
  std::vector<std::thread> waiters;
  for (int t = 0; t < 3; ++t) {
    waiters.emplace_back([&] {
      std::unique_lock guard(section);
      ++waiting;
      while (!go) section.wait();
      ++woken;
    });
  }
  for (;;) {
    std::lock_guard guard(section);
    if (waiting == 3) {
      go = true;
      section.notifyAll();
      break;
    }
  }
  // One notifyAll must be enough; give the waiters a generous while to run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int seen = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard guard(section);
      seen = woken;
    }
    if (seen == 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(seen, 3) << "waiters left asleep after notifyAll";
  // Wake whoever was missed, so that a failure ends here instead of hanging
  // in join.
  for (;;) {
    std::lock_guard guard(section);
    if (woken == 3) break;
    section.notify();
    section.notifyAll();
  }
  for (auto& waiter : waiters) waiter.join();
}

// A notify made while nobody waits is not remembered for a later waiter. The
// waiter counts its returns from wait() and those that came before the real
// notify. The emulation returns only for a notify: a remembered one would show
// as an early return, or would use up the release of the real notify and
// leave the waiter hanging. The native condition may wake spuriously, so for
// it only the end after the real notify is checked.
TEST_P(CriticalSectionTest, NotifyWithoutWaitersIsForgotten) {
  section.notify();
  section.notifyAll();
  int wakeUps = 0;
  int earlyWakeUps = 0;
  bool go = false;
  bool waiting = false;
  std::thread waiter([&] {
    std::unique_lock guard(section);
    waiting = true;
    while (!go) {
      section.wait();
      ++wakeUps;
      if (!go) ++earlyWakeUps;
    }
  });
  for (bool ready = false; !ready;) {
    std::lock_guard guard(section);
    ready = waiting;
  }
  {
    std::lock_guard guard(section);
    go = true;
    section.notify();
  }
  waiter.join();
  if (GetParam() == CriticalSectionKind::Emulated) {
    EXPECT_EQ(earlyWakeUps, 0);
    EXPECT_EQ(wakeUps, 1);
  } else {
    EXPECT_GE(wakeUps, 1);
  }
}

// Each waiter waits once, with no predicate, so every return from wait() shows.
TEST_P(CriticalSectionTest, NotifyWithThreeWaitersReleasesOneAndNotifyAllTheRest) {
  int waiting = 0;
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int t = 0; t < 3; ++t) {
    waiters.emplace_back([&] {
      std::unique_lock guard(section);
      ++waiting;
      section.wait();
      ++woken;
    });
  }
  for (bool ready = false; !ready;) {
    std::lock_guard guard(section);
    ready = waiting == 3;
  }
  {
    std::lock_guard guard(section);
    section.notify();
  }
  while (woken == 0) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The emulation hands out exactly one release per notify.
  if (GetParam() == CriticalSectionKind::Emulated) {
    EXPECT_EQ(woken, 1);
  }
  {
    std::lock_guard guard(section);
    section.notifyAll();
  }
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(woken, 3);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, CriticalSectionTest,
                         ::testing::Values(CriticalSectionKind::Native,
                                           CriticalSectionKind::Emulated),
                         [](const auto& info) {
                           return info.param == CriticalSectionKind::Native ? "Native" : "Emulated";
                         });

TEST(CriticalSectionKindTest, DefaultIsNative) {
  EXPECT_EQ(CriticalSection().kind(), CriticalSectionKind::Native);
  EXPECT_EQ(CriticalSection(2000, CriticalSectionKind::Emulated).kind(),
            CriticalSectionKind::Emulated);
}

}  // namespace
