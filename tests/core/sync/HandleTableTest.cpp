#include "core/sync/HandleTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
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

// A grid of the element tests: its cells, found by position.
struct Cells {
  std::vector<int> values;
};

void* cellAt(void* owner, uint32_t position) noexcept {
  auto* cells = static_cast<Cells*>(owner);
  return position < cells->values.size() ? &cells->values[position] : nullptr;
}

void* otherWay(void* owner, uint32_t) noexcept {
  return owner;
}

void freeCells(void* cells) {
  delete static_cast<Cells*>(cells);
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

// The fault: with generations that come round, an add and remove loop gives
// one slot every object in turn (the last freed slot is taken first), and the
// first, removed handle named a later object again. With a few bits of
// generation each slot serves 2^bits - 1 objects and is then retired.
TEST(HandleTableTest, ASlotWhoseGenerationWouldComeRoundIsRetired) {
  for (uint32_t bits : {1u, 2u, 3u}) {
    SCOPED_TRACE(bits);
    HandleTable table(HandleTable::kMaxChunks, bits);
    const uint32_t perSlot = (1u << bits) - 1;
    std::atomic<int> frees{0};
    std::vector<Handle> made;
    for (int i = 0; i < 20; ++i) {
      const Handle h = table.add(new Counted{&frees, i}, &freeCounted);
      ASSERT_EQ(static_cast<Counted*>(table.pin(h).get())->value, i);
      for (Handle old : made) {
        ASSERT_NE(old, h);
        ASSERT_THROW(table.pin(old), StaleHandle) << "an old handle names a later object";
      }
      EXPECT_EQ(HandleTable::indexOf(h), 1 + i / perSlot);
      EXPECT_TRUE(table.remove(h));
      made.push_back(h);
    }
    EXPECT_EQ(frees.load(), 20);
    EXPECT_EQ(table.slotCount(), (20 + perSlot - 1) / perSlot);

    // An owner's element entries retire the same way: old cells stay stale.
    const Handle grid = table.add(new Cells{{5, 6}}, &freeCells);
    std::vector<Handle> cells;
    for (int edit = 0; edit < 20; ++edit) {
      const Handle cell = table.elementHandle(grid, &cellAt, 1);
      ASSERT_NE(cell, 0u);
      EXPECT_EQ(*static_cast<int*>(table.pin(cell).get()), 6);
      for (Handle old : cells) ASSERT_THROW(table.pin(old), StaleHandle);
      cells.push_back(cell);
      table.removeViews(grid);
    }
    EXPECT_TRUE(table.remove(grid));
    EXPECT_EQ(table.liveCount(), 0u);
  }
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

// A live handle shifted by up to 64 slots or with one bit flipped names no
// live object, among thousands of live slots of equal generations and the
// element handles of a grid: the check it carries does not match.
TEST(HandleTableTest, ShiftedAndBitFlippedHandlesNameNothing) {
  HandleTable table;
  std::vector<Handle> slots;
  for (int i = 0; i < 3000; ++i) slots.push_back(table.add(nullptr, nullptr));
  // Some slots a generation or two on, as reused slots are.
  for (int i = 0; i < 200; ++i) {
    table.remove(slots[static_cast<size_t>(i)]);
    slots[static_cast<size_t>(i)] = table.add(nullptr, nullptr);
  }
  const Handle grid = table.add(new Cells{std::vector<int>(5000, 7)}, &freeCells);
  std::vector<Handle> cells;
  for (uint32_t element : {0u, 1u, 255u, 256u, 4095u, 4999u})
    cells.push_back(table.elementHandle(grid, &cellAt, element));
  std::vector<Handle> all = slots;
  all.insert(all.end(), cells.begin(), cells.end());
  for (Handle handle : all) {
    std::vector<Handle> changed;
    for (Handle step = 1; step <= 64; ++step) {
      changed.push_back(handle + step);
      changed.push_back(handle - step);
    }
    for (int bit = 0; bit < 64; ++bit) changed.push_back(handle ^ (Handle{1} << bit));
    for (Handle other : changed)
      ASSERT_FALSE(table.live(other)) << std::hex << handle << " " << other;
  }
  EXPECT_THROW(table.pin(slots[5] + 1), StaleHandle);
  EXPECT_THROW(table.pin(cells[0] ^ (Handle{1} << 24)), StaleHandle) << "the next cell's number";

  // The reach of a slot's check holds for every shift and flip above: the
  // check of the same generation at the two slots differs by at least it.
  std::vector<uint32_t> moves;
  for (uint32_t step = 1; step <= 64; ++step) moves.push_back(step);
  for (uint32_t bit = 0; bit < 24; ++bit) moves.push_back(1u << bit);
  for (uint32_t move : moves) {
    const uint32_t apart = (move * HandleTable::kSlotCheck) & 0x7FFFFFFFu;
    EXPECT_GE(std::min(apart, 0x80000000u - apart), HandleTable::kSlotCheckReach) << move;
  }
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

// A view's free held in its deleter (a collector's thread slowed down there) until released.
struct HeldFree {
  std::mutex lock;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
};
HeldFree heldFree;

void freeHeld(void* object) {
  {
    std::unique_lock guard(heldFree.lock);
    heldFree.entered = true;
    heldFree.changed.notify_all();
    heldFree.changed.wait(guard, [] { return heldFree.released; });
  }
  delete static_cast<int*>(object);
}

// The thread that freed the owner of the loose-view test.
std::atomic<std::thread::id> ownerFreedOn;

void freeOwner(void* object) {
  ownerFreedOn = std::this_thread::get_id();
  delete static_cast<int*>(object);
}

TEST(HandleTableTest, ALooseViewGoesWithItsOwnerButNeverKeepsIt) {
  HandleTable table;
  std::atomic<int> frees{0};
  const Handle grid = table.add(new Counted{&frees, 0}, &freeCounted);
  const Handle walk = table.addLooseView(new Counted{&frees, 1}, &freeCounted, grid);
  table.removeViews(grid);
  EXPECT_FALSE(table.live(walk));
  EXPECT_EQ(frees.load(), 1) << "gone with the owner's edit";
  const Handle next = table.addLooseView(new Counted{&frees, 2}, &freeCounted, grid);
  {
    handles::Pin pinned = table.pin(next);
    EXPECT_TRUE(table.remove(grid));
    EXPECT_FALSE(table.live(next));
    EXPECT_EQ(frees.load(), 2) << "the owner freed at once, its view still pinned";
  }
  EXPECT_EQ(frees.load(), 3);
  EXPECT_THROW(table.addLooseView(nullptr, nullptr, grid), StaleHandle);
  EXPECT_EQ(table.liveCount(), 0u);
}

// A view removed on one thread (a collector's) while its owner is removed on another: a view's
// last pin frees its owner on the view's thread; a loose view's never does, and the owner is
// freed by its removal, on the removing thread.
TEST(HandleTableTest, ALooseViewFreedOnAnotherThreadLeavesItsOwnerToItsRemoval) {
  HandleTable table;
  for (const bool loose : {false, true}) {
    {
      std::lock_guard guard(heldFree.lock);
      heldFree.entered = false;
      heldFree.released = false;
    }
    ownerFreedOn = std::thread::id();
    const Handle owner = table.add(new int(0), &freeOwner);
    const Handle view = loose ? table.addLooseView(new int(1), &freeHeld, owner)
                              : table.add(new int(1), &freeHeld, owner);
    std::thread collector([&] { EXPECT_TRUE(table.remove(view)); });
    {
      // Bounded: a view whose free is never reached fails the test, and the
      // release below lets the collector end.
      std::unique_lock guard(heldFree.lock);
      EXPECT_TRUE(heldFree.changed.wait_for(guard, std::chrono::seconds(10), [] {
        return heldFree.entered;
      })) << "the view's free was never reached";
    }
    EXPECT_TRUE(table.remove(owner));
    const std::thread::id freedWhileHeld = ownerFreedOn.load();
    {
      std::lock_guard guard(heldFree.lock);
      heldFree.released = true;
      heldFree.changed.notify_all();
    }
    const std::thread::id collectorThread = collector.get_id();
    collector.join();
    if (loose) {
      EXPECT_EQ(freedWhileHeld, std::this_thread::get_id()) << "freed by its own removal";
    } else {
      EXPECT_EQ(freedWhileHeld, std::thread::id()) << "kept by the view's pin";
      EXPECT_EQ(ownerFreedOn.load(), collectorThread) << "freed by the view's last pin";
    }
  }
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

TEST(HandleTableTest, ElementHandlesTakeOneEntryPerOwnerAndGoStaleWithItsEdits) {
  HandleTable table;
  const Handle grid = table.add(new Cells{{10, 11, 12}}, &freeCells);
  const size_t entries = table.liveCount();
  const Handle cell = table.elementHandle(grid, &cellAt, 2);
  ASSERT_NE(cell, 0u);
  EXPECT_TRUE(HandleTable::isElement(cell));
  EXPECT_EQ(table.elementHandle(grid, &cellAt, 2), cell) << "one number per element";
  EXPECT_NE(table.elementHandle(grid, &cellAt, 1), cell);
  EXPECT_EQ(table.liveCount(), entries + 1) << "one entry for the owner's elements, none each";
  EXPECT_EQ(*static_cast<int*>(table.pin(cell).get()), 12);
  {
    CallScope scope;
    EXPECT_EQ(*static_cast<int*>(table.pinForCall(cell)), 12);
    EXPECT_EQ(*static_cast<int*>(table.peek(cell)), 12);
  }
  EXPECT_THROW(table.pin(table.elementHandle(grid, &cellAt, 3)), StaleHandle) << "past the last";
  EXPECT_EQ(table.elementHandle(grid, &otherWay, 0), 0u)
      << "the owner's elements resolve by cellAt";
  EXPECT_EQ(table.elementHandle(grid, &cellAt, 1u << HandleTable::kElementBits), 0u);
  EXPECT_EQ(table.elementHandle(cell, &cellAt, 0), 0u) << "an element owns no elements";
  EXPECT_EQ(table.elementHandle(grid, nullptr, 0), 0u) << "no resolver";
  EXPECT_FALSE(table.remove(cell)) << "an element goes only with its owner";
  EXPECT_THROW(table.setDeleter(cell, &freeCells), std::logic_error);

  // A view of an element is a view of its owner.
  const Handle attributes = table.add(nullptr, nullptr, cell);
  table.removeViews(cell);
  EXPECT_TRUE(table.live(attributes)) << "an element has no views of its own";

  // An edit: every element handle made before is stale, those made after are not.
  table.removeViews(grid);
  for (Handle gone : {cell, attributes}) {
    EXPECT_FALSE(table.live(gone));
    EXPECT_THROW(table.pin(gone), StaleHandle);
    EXPECT_EQ(table.peek(gone), nullptr);
  }
  const Handle after = table.elementHandle(grid, &cellAt, 2);
  EXPECT_NE(after, cell);
  EXPECT_EQ(*static_cast<int*>(table.pin(after).get()), 12);

  // The owner removed, and its slot given to an object of the same kind: the
  // old numbers name nothing in it.
  EXPECT_TRUE(table.remove(grid));
  EXPECT_THROW(table.elementHandle(grid, &cellAt, 0), StaleHandle);
  const Handle next = table.add(new Cells{{20, 21, 22}}, &freeCells);
  ASSERT_EQ(HandleTable::indexOf(next), HandleTable::indexOf(grid)) << "the slot is reused";
  for (Handle old : {cell, after}) EXPECT_THROW(table.pin(old), StaleHandle);
  EXPECT_EQ(*static_cast<int*>(table.pin(table.elementHandle(next, &cellAt, 2)).get()), 22);

  // Numbers with the element bit that were never made.
  for (Handle forged : {~Handle{0}, after | (Handle{0xFFF} << 51), after + 1,
                        Handle{1} << 63 | (HandleTable::kChunkSlots * 5)}) {
    EXPECT_THROW(table.pin(forged), StaleHandle) << forged;
  }
  EXPECT_TRUE(table.remove(next));
  EXPECT_EQ(table.liveCount(), 0u);
}

// The fault: an owner's epochs were spent after 4,096 edits with a walk in
// between, and from then on every element walked took a slot of its own. An
// owner edited far past that still walks with one slot, and a slot whose
// entries spent its epochs is retired, never used again.
TEST(HandleTableTest, AnOwnerEditedWithoutEndWalksWithoutASlotPerElement) {
  HandleTable table;
  Cells cells;
  for (int i = 0; i < 64; ++i) cells.values.push_back(i);
  const Handle grid = table.add(&cells, nullptr);
  std::vector<Handle> old;
  uint32_t entrySlot = 0;
  std::vector<uint32_t> retired;
  constexpr uint32_t kEdits = 5000;  // past the old limit of 4,096
  for (uint32_t edit = 0; edit < kEdits; ++edit) {
    // Edits that no element handle saw take nothing.
    if (edit % 7 == 0) table.removeViews(grid);
    for (uint32_t i = 0; i < cells.values.size(); ++i) {
      const Handle cell = table.elementHandle(grid, &cellAt, i);
      ASSERT_NE(cell, 0u) << "edit " << edit;
      ASSERT_EQ(*static_cast<int*>(table.pin(cell).get()), static_cast<int>(i));
      if (i == 0 && HandleTable::entryIndexOf(cell) != entrySlot) {
        if (entrySlot != 0) retired.push_back(entrySlot);
        entrySlot = HandleTable::entryIndexOf(cell);
      }
      if (i == 3 && edit % 97 == 0) old.push_back(cell);
    }
    EXPECT_EQ(table.liveCount(), 2u);
    table.removeViews(grid);
  }
  for (Handle h : old) EXPECT_THROW(table.pin(h), StaleHandle);
  // One entry slot per 2^kEpochBits walks after an edit, then the next.
  EXPECT_EQ(retired.size(), kEdits >> HandleTable::kEpochBits);
  EXPECT_LE(table.slotCount(), 2 + retired.size());
  for (uint32_t i = 0; i < 8; ++i) {
    const Handle plain = table.add(nullptr, nullptr);
    for (uint32_t slot : retired) EXPECT_NE(HandleTable::indexOf(plain), slot);
  }
}

// Element numbers take 31 bits: the last cell of a grid of 2^31 - 1 cells
// has a handle. A resolver that places a few cells far along stands in for
// such a grid.
struct FarCells {
  uint32_t first;
  std::vector<int> values;
};

void* farCellAt(void* owner, uint32_t position) noexcept {
  auto* cells = static_cast<FarCells*>(owner);
  if (position < cells->first || position - cells->first >= cells->values.size()) return nullptr;
  return &cells->values[position - cells->first];
}

TEST(HandleTableTest, ElementNumbersPastTwoToThe27thHaveHandles) {
  HandleTable table;
  constexpr uint32_t kLast = 0x7FFFFFFEu;  // the position of cell id 2^31 - 1
  FarCells cells{kLast - 2, {7, 8, 9}};
  const Handle grid = table.add(&cells, nullptr);
  for (uint32_t position : {kLast - 2, kLast - 1, kLast}) {
    const Handle cell = table.elementHandle(grid, &farCellAt, position);
    ASSERT_NE(cell, 0u) << position;
    EXPECT_EQ(HandleTable::elementOf(cell), position);
    EXPECT_EQ(*static_cast<int*>(table.pin(cell).get()),
              static_cast<int>(7 + position - (kLast - 2)));
  }
  EXPECT_NE(table.elementHandle(grid, &farCellAt, (1u << 27) + 1), 0u);
  EXPECT_THROW(table.pin(table.elementHandle(grid, &farCellAt, 1u << 27)), StaleHandle)
      << "no cell there";
  EXPECT_EQ(table.elementHandle(grid, &farCellAt, 0x80000000u), 0u) << "past 31 bits";
  EXPECT_EQ(table.elementHandle(grid, &farCellAt, UINT32_MAX), 0u);
}

TEST(HandleTableTest, AFullTableRaisesTableFullAndTakesNothing) {
  HandleTable table(1);
  std::atomic<int> frees{0};
  const Handle owner = table.add(new Counted{&frees, 0}, &freeCounted);
  std::vector<Handle> all;
  for (uint32_t i = 1; i < HandleTable::kChunkSlots; ++i)
    all.push_back(table.add(nullptr, nullptr));
  try {
    table.add(nullptr, nullptr, owner);
    FAIL() << "the table has no slot left";
  } catch (const handles::TableFull& full) {
    EXPECT_NE(std::string(full.what()).find("full"), std::string::npos);
    EXPECT_TRUE(dynamic_cast<const std::bad_alloc*>(&full) != nullptr) << "a lack of memory";
  }
  EXPECT_TRUE(table.remove(owner));
  EXPECT_EQ(frees.load(), 1) << "the failed view left no pin on its owner";
  EXPECT_NE(table.add(nullptr, nullptr), 0u) << "a freed slot serves again";
  EXPECT_THROW(table.add(nullptr, nullptr), handles::TableFull);
}

// Threads make and resolve element handles while another edits and removes
// the owner: each lookup answers the cell or StaleHandle, never after the
// owner is freed (the sanitizers watch the reads).
TEST(HandleTableTest, ElementLookupsRacingEditsAndRemovalsAnswerOrRaise) {
  HandleTable table;
  for (int round = 0; round < 100; ++round) {
    const Handle grid = table.add(new Cells{{round, round, round}}, &freeCells);
    const Handle cell = table.elementHandle(grid, &cellAt, 1);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([&] {
        while (!go.load()) {
        }
        for (int i = 0; i < 50; ++i) {
          try {
            CallScope scope;
            if (*static_cast<int*>(table.pinForCall(cell)) != round) std::abort();
          } catch (const StaleHandle&) {
          }
          // A walk that makes element handles while the grid's entry goes
          // and comes back.
          try {
            CallScope scope;
            table.pinForCall(grid);
            const Handle again = table.elementHandle(grid, &cellAt, 2);
            if (again == 0 || *static_cast<int*>(table.pinForCall(again)) != round) std::abort();
          } catch (const StaleHandle&) {
          }
        }
      });
    }
    threads.emplace_back([&] {
      while (!go.load()) {
      }
      for (int edit = 0; edit < round % 4; ++edit) table.removeViews(grid);
      table.remove(grid);
    });
    go.store(true);
    for (std::thread& thread : threads) thread.join();
    EXPECT_THROW(table.pin(cell), StaleHandle);
  }
  EXPECT_EQ(table.liveCount(), 0u);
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
