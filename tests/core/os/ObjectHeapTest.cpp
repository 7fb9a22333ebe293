#include "core/os/ObjectHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Block {
  unsigned char* at;
  size_t bytes;
  unsigned char fill;
};

Block take(size_t bytes, unsigned char fill) {
  auto* at = static_cast<unsigned char*>(ObjectHeap::allocate(bytes));
  std::memset(at, fill, bytes);
  return {at, bytes, fill};
}

// The block still holds the bytes it was filled with: no other block
// overlaps it.
bool intact(const Block& b) {
  for (size_t i = 0; i < b.bytes; ++i)
    if (b.at[i] != b.fill) return false;
  return true;
}

// Blocks of every size the records and their sets use, and beyond: each
// aligned for any object, from the allocator's pages unless the build routes
// them to the global heap, and none overlapping another.
TEST(ObjectHeap, BlocksOfEverySizeAreAlignedAndDisjoint) {
  const size_t sizes[] = {1, 8, 12, 24, 40, 56, 72, 104, 136, 512, 1000, 4096, 70000, 3 << 20};
  std::vector<Block> blocks;
  unsigned char fill = 1;
  for (size_t bytes : sizes) {
    const int count = bytes > 100000 ? 2 : 300;
    for (int i = 0; i < count; ++i, ++fill) blocks.push_back(take(bytes, fill));
  }
  for (const Block& b : blocks) {
    SCOPED_TRACE(b.bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.at) % ObjectHeap::kAlignment, 0u);
    EXPECT_EQ(ObjectHeap::holds(b.at), !ObjectHeap::fromGlobalHeap());
    ASSERT_TRUE(intact(b));
  }
  for (const Block& b : blocks) ObjectHeap::release(b.at, b.bytes);
  ObjectHeap::collect();
}

// The allocator serves the object heap alone: the process's malloc and
// operator new stay the C library's, for the library's own code as for
// everything else in the process.
TEST(ObjectHeap, TheProcesssMallocAndOperatorNewStayTheCLibrarys) {
  if (ObjectHeap::kSanitized) {
    EXPECT_TRUE(ObjectHeap::fromGlobalHeap());
  } else {
    ASSERT_FALSE(ObjectHeap::fromGlobalHeap()) << "the allocator's library did not load";
  }
  void* fromMalloc = std::malloc(48);
  auto fromNew = std::make_unique<char[]>(48);
  std::vector<int> fromVector(12);
  void* ours = ObjectHeap::allocate(48);
  EXPECT_FALSE(ObjectHeap::holds(fromMalloc));
  EXPECT_FALSE(ObjectHeap::holds(fromNew.get()));
  EXPECT_FALSE(ObjectHeap::holds(fromVector.data()));
  EXPECT_EQ(ObjectHeap::holds(ours), !ObjectHeap::kSanitized);
  ObjectHeap::release(ours, 48);
  std::free(fromMalloc);
}

// A model may be freed on another thread than the one that built it: two
// threads take blocks and hand each other theirs to free, at once, while
// both keep taking. Every block keeps its bytes until it is freed.
TEST(ObjectHeap, ThreadsFreeEachOthersBlocksWhileTakingTheirOwn) {
  constexpr int kRounds = 200;
  constexpr int kPerRound = 200;
  std::mutex lock;
  std::vector<Block> handed[2];
  std::atomic<int> failures{0};
  auto work = [&](int self) {
    const int other = 1 - self;
    for (int round = 0; round < kRounds; ++round) {
      std::vector<Block> mine;
      for (int i = 0; i < kPerRound; ++i) {
        const size_t bytes = 8 + static_cast<size_t>((round * 7 + i * 13) % 300);
        mine.push_back(take(bytes, static_cast<unsigned char>(self * 100 + i % 90 + 1)));
      }
      std::vector<Block> theirs;
      {
        const std::lock_guard<std::mutex> guard(lock);
        handed[other].insert(handed[other].end(), mine.begin(), mine.end());
        theirs.swap(handed[self]);
      }
      for (const Block& b : theirs) {
        if (!intact(b)) failures.fetch_add(1);
        ObjectHeap::release(b.at, b.bytes);
      }
    }
  };
  std::thread first(work, 0);
  std::thread second(work, 1);
  first.join();
  second.join();
  for (const std::vector<Block>& left : handed)
    for (const Block& b : left) {
      if (!intact(b)) failures.fetch_add(1);
      ObjectHeap::release(b.at, b.bytes);
    }
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
