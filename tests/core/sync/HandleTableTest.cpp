#include "core/sync/HandleTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using handles::CallScope;
using handles::Handle;
using handles::HandleTable;
using handles::StaleHandle;

// An owned object that counts how often it is freed.
struct Counted {
  std::atomic<int>* frees;
  int value;
};

void freeCounted(void* object) {
  auto* counted = static_cast<Counted*>(object);
  counted->frees->fetch_add(1);
  delete counted;
}

TEST(HandleTableTest, RemovedHandleIsStaleAndItsSlotComesBackWithANewGeneration) {
  HandleTable table;
  std::atomic<int> frees{0};
  const Handle first = table.add(new Counted{&frees, 1}, &freeCounted);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(static_cast<Counted*>(table.pin(first).get())->value, 1);

  EXPECT_TRUE(table.remove(first));
  EXPECT_EQ(frees.load(), 1);
  EXPECT_FALSE(table.live(first));
  EXPECT_THROW(table.pin(first), StaleHandle);
  EXPECT_FALSE(table.remove(first)) << "a second remove does nothing";
  EXPECT_EQ(frees.load(), 1);

  const Handle second = table.add(new Counted{&frees, 2}, &freeCounted);
  EXPECT_EQ(HandleTable::indexOf(second), HandleTable::indexOf(first)) << "the slot is reused";
  EXPECT_NE(HandleTable::generationOf(second), HandleTable::generationOf(first));
  EXPECT_THROW(table.pin(first), StaleHandle) << "the old handle stays stale after reuse";
  EXPECT_EQ(static_cast<Counted*>(table.pin(second).get())->value, 2);
  EXPECT_EQ(table.liveCount(), 1u);
}

TEST(HandleTableTest, NumbersThatWereNeverHandlesAreStale) {
  HandleTable table;
  const Handle real = table.add(nullptr, nullptr);
  for (Handle forged :
       {Handle{0}, Handle{1}, real + 1, real ^ (Handle{1} << 40), ~Handle{0}, Handle{0x1234}}) {
    EXPECT_THROW(table.pin(forged), StaleHandle) << forged;
    EXPECT_FALSE(table.remove(forged)) << forged;
  }
  EXPECT_TRUE(table.live(real));
}

TEST(HandleTableTest, APinnedObjectIsFreedWhenItsLastPinGoes) {
  HandleTable table;
  std::atomic<int> frees{0};
  const Handle h = table.add(new Counted{&frees, 7}, &freeCounted);
  {
    handles::Pin held = table.pin(h);
    EXPECT_TRUE(table.remove(h));
    EXPECT_THROW(table.pin(h), StaleHandle) << "stale at once";
    EXPECT_EQ(frees.load(), 0) << "but not freed under its pin";
    EXPECT_EQ(static_cast<Counted*>(held.get())->value, 7);
  }
  EXPECT_EQ(frees.load(), 1);
  {
    const Handle g = table.add(new Counted{&frees, 8}, &freeCounted);
    CallScope scope;
    EXPECT_EQ(static_cast<Counted*>(table.pinForCall(g))->value, 8);
    EXPECT_TRUE(table.remove(g));
    EXPECT_EQ(frees.load(), 1) << "a call's pins hold until its scope closes";
  }
  EXPECT_EQ(frees.load(), 2);
  {
    const Handle many = table.add(new Counted{&frees, 9}, &freeCounted);
    CallScope outer;
    table.pinForCall(many);
    {
      CallScope inner;  // a native called back from Java inside the outer one
      for (int i = 0; i < 9; ++i) table.pinForCall(many);
      EXPECT_TRUE(table.remove(many));
    }
    EXPECT_EQ(frees.load(), 2) << "the outer call still holds it";
  }
  EXPECT_EQ(frees.load(), 3);
  EXPECT_THROW(table.pinForCall(table.add(nullptr, nullptr)), std::logic_error)
      << "no scope is open";
  EXPECT_EQ(table.pinForCall(0), nullptr);
}

TEST(HandleTableTest, ViewsGoStaleWithTheirOwnerAndAfterAnEdit) {
  HandleTable table;
  std::atomic<int> frees{0};
  const Handle grid = table.add(new Counted{&frees, 0}, &freeCounted);
  const Handle cell = table.add(nullptr, nullptr, grid);
  const Handle iterator = table.add(new Counted{&frees, 1}, &freeCounted, grid);
  const Handle cellAttr = table.add(nullptr, nullptr, cell);  // a view of a view

  table.removeViews(grid);
  EXPECT_TRUE(table.live(grid));
  for (Handle gone : {cell, iterator, cellAttr}) EXPECT_FALSE(table.live(gone));
  EXPECT_EQ(frees.load(), 1) << "the owned view was freed, the grid kept";

  const Handle newCell = table.add(nullptr, nullptr, grid);
  const Handle held = table.add(new Counted{&frees, 2}, &freeCounted, newCell);
  {
    handles::Pin pinned = table.pin(held);
    EXPECT_TRUE(table.remove(grid));
    EXPECT_FALSE(table.live(newCell));
    EXPECT_FALSE(table.live(held));
    EXPECT_EQ(frees.load(), 1) << "the grid waits for the call on its view";
  }
  EXPECT_EQ(frees.load(), 3);
  EXPECT_THROW(table.add(nullptr, nullptr, grid), StaleHandle) << "no view of a removed owner";
  EXPECT_EQ(table.liveCount(), 0u);
}

TEST(HandleTableTest, TheTableFreesWhatIsStillOwnedWhenDestroyed) {
  std::atomic<int> frees{0};
  {
    HandleTable table;
    const Handle owner = table.add(new Counted{&frees, 0}, &freeCounted);
    table.add(new Counted{&frees, 1}, &freeCounted, owner);
    table.add(new Counted{&frees, 2}, &freeCounted);
    table.add(nullptr, nullptr);
  }
  EXPECT_EQ(frees.load(), 3);
}

TEST(HandleTableTest, ManySlotsSpanChunksAndComeBack) {
  HandleTable table;
  std::vector<Handle> all;
  for (uint32_t i = 0; i < 3 * HandleTable::kChunkSlots; ++i) {
    all.push_back(table.add(reinterpret_cast<void*>(uintptr_t{i} + 1), nullptr));
  }
  for (uint32_t i = 0; i < all.size(); ++i) {
    ASSERT_EQ(reinterpret_cast<uintptr_t>(table.pin(all[i]).get()), uintptr_t{i} + 1);
  }
  for (Handle h : all) table.remove(h);
  for (uint32_t i = 0; i < all.size(); ++i) {
    const Handle again = table.add(nullptr, nullptr);
    EXPECT_LE(HandleTable::indexOf(again), all.size()) << "freed slots are used first";
  }
}

// Threads that call into one object while others delete it: every call sees
// the live object or StaleHandle, the object is freed exactly once, and never
// under a call (the sanitizers watch the reads).
TEST(HandleTableTest, DeletesRacingCallsAndEachOtherFreeOnce) {
  constexpr int kRounds = 100;
  constexpr int kCallers = 3;
  constexpr int kDeleters = 2;
  HandleTable table;
  std::atomic<int> frees{0};
  for (int round = 0; round < kRounds; ++round) {
    const Handle owner = table.add(new Counted{&frees, round}, &freeCounted);
    const Handle view = table.add(new Counted{&frees, -round}, &freeCounted, owner);
    std::atomic<bool> go{false};
    std::atomic<int> removed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kCallers; ++t) {
      threads.emplace_back([&, t] {
        while (!go.load()) {
        }
        for (int i = 0; i < 50; ++i) {
          try {
            CallScope scope;
            auto* object = static_cast<Counted*>(table.pinForCall(t == 0 ? view : owner));
            const int value = object->value;
            if (value != round && value != -round) std::abort();
          } catch (const StaleHandle&) {
          }
        }
      });
    }
    for (int t = 0; t < kDeleters; ++t) {
      threads.emplace_back([&, t] {
        while (!go.load()) {
        }
        if (table.remove(t == 0 ? owner : view)) removed.fetch_add(1);
        if (table.remove(owner)) removed.fetch_add(1);
      });
    }
    go.store(true);
    for (std::thread& thread : threads) thread.join();
    EXPECT_GE(removed.load(), 1);
    EXPECT_EQ(frees.load(), 2 * (round + 1)) << "round " << round;
  }
  EXPECT_EQ(table.liveCount(), 0u);
}

}  // namespace
