#include "objdb/detail/BlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "objdb/SmallObjects.h"

namespace {

// Pools are never destroyed (threads' caches refer to them); each test keeps
// its own for the life of the process.
BlockPool& newPool(std::size_t blockSize) {
  return *new BlockPool(blockSize);
}

TEST(BlockPool, BlocksAreDistinctAlignedAndReused) {
  static BlockPool& pool = newPool(40);
  EXPECT_EQ(pool.blockSize(), 48u);
  std::set<void*> seen;
  std::vector<void*> blocks;
  for (int i = 0; i < 3000; ++i) {
    void* block = pool.allocate();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    std::memset(block, i & 0xFF, pool.blockSize());
    seen.insert(block);
    blocks.push_back(block);
  }
  EXPECT_EQ(seen.size(), blocks.size());
  // A freed block is the next one handed out: its memory is already in use.
  pool.deallocate(blocks.back());
  EXPECT_EQ(pool.allocate(), blocks.back());
  const std::size_t chunks = pool.chunkCount();
  for (void* block : blocks) pool.deallocate(block);
  for (void*& block : blocks) block = pool.allocate();
  EXPECT_EQ(pool.chunkCount(), chunks);
  EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
  for (void* block : blocks) pool.deallocate(block);
}

// Threads take blocks, tag them, and free the blocks another thread took, in
// several rounds: no block is handed out twice while it is held (its tag
// would be overwritten).
TEST(BlockPool, BlocksMoveBetweenThreads) {
  static BlockPool& pool = newPool(32);
  constexpr int kThreads = 4;
  constexpr std::size_t kBlocks = 3 * BlockPool::kBatch + 17;
  std::vector<std::vector<std::uint64_t*>> held(kThreads);
  std::vector<int> damaged(kThreads, 0);
  auto tag = [](int thread, std::size_t i) { return std::uint64_t(thread) << 32 | i; };
  for (int round = 0; round < 4; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // Free what the previous thread took in the last round.
        const int from = (t + 1) % kThreads;
        for (std::size_t i = 0; i < held[t].size(); ++i) {
          if (*held[t][i] != tag(from, i)) ++damaged[t];
          pool.deallocate(held[t][i]);
        }
        held[t].clear();
        for (std::size_t i = 0; i < kBlocks; ++i) {
          auto* block = static_cast<std::uint64_t*>(pool.allocate());
          *block = tag(t, i);
          held[t].push_back(block);
        }
      });
    }
    for (auto& thread : threads) thread.join();
    // Hand each thread's blocks to the one before it for the next round.
    std::vector<std::vector<std::uint64_t*>> next(kThreads);
    for (int t = 0; t < kThreads; ++t) next[(t + kThreads - 1) % kThreads] = std::move(held[t]);
    held = std::move(next);
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(damaged[t], 0) << "thread " << t;
  for (auto& blocks : held) {
    for (auto* block : blocks) pool.deallocate(block);
  }
}

// A thread that frees blocks keeps some in its cache; when it ends they go
// back to the pool, and taking as many again needs no new memory.
TEST(BlockPool, AnEndingThreadHandsItsCachedBlocksBack) {
  static BlockPool& pool = newPool(2048);
  const std::size_t perChunk = BlockPool::kChunkBytes / pool.blockSize();
  const std::size_t count = 8 * perChunk;
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < count; ++i) blocks.push_back(pool.allocate());
  ASSERT_EQ(pool.chunkCount(), 8u);
  std::thread([&] {
    for (void* block : blocks) pool.deallocate(block);
  }).join();
  for (void*& block : blocks) block = pool.allocate();
  EXPECT_EQ(pool.chunkCount(), 8u);
  EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), count);
  for (void* block : blocks) pool.deallocate(block);
}

TEST(SmallObjects, EverySizeRoundTrips) {
  std::vector<std::pair<void*, std::size_t>> blocks;
  for (std::size_t size = 1; size <= kLargestSmallObject + 40; ++size) {
    void* block = allocateSmallObject(size);
    std::memset(block, 0x5A, size);
    blocks.emplace_back(block, size);
  }
  for (auto [block, size] : blocks) freeSmallObject(block, size);
  freeSmallObject(nullptr, 8);
}

}  // namespace
