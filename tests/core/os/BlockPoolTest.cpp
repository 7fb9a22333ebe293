#include "core/os/BlockPool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Block {
  unsigned char* at;
  size_t bytes;
  unsigned char fill;
};

Block take(size_t bytes, unsigned char fill) {
  auto* at = static_cast<unsigned char*>(BlockPool::allocate(bytes));
  std::memset(at, fill, bytes);
  return {at, bytes, fill};
}

// Whether every byte of the block still holds its fill: blocks handed out
// twice, or overlapping, overwrite each other's.
bool intact(const Block& b) {
  return std::all_of(b.at, b.at + b.bytes, [&b](unsigned char c) { return c == b.fill; });
}

// Chunks with blocks taken (held, less the empty ones kept for reuse).
int64_t chunksInUse() {
  return BlockPool::chunksHeld() - BlockPool::chunksRetained();
}

// Chunks held once the calling thread's cache is handed back and the kept
// chunks are given back.
int64_t settledChunks() {
  BlockPool::flushThreadCache();
  BlockPool::trim();
  return BlockPool::chunksHeld();
}

// Whether page faults tell what the pool touches: built with the address or
// thread sanitizer, the sanitizer's own shadow memory takes faults as well.
#if defined(__SANITIZE_THREAD__)
constexpr bool kFaultsAreThePools = false;
#else
constexpr bool kFaultsAreThePools = PoolAllocated::kPooled;
#endif

// Page faults the calling thread has taken so far that needed no read from
// disk: the first touch of a page the system has yet to provide.
long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Lazily freed pages the system has taken back so far, all processes
// together; -1 when it does not say.
long lazyPagesReclaimed() {
  std::ifstream stats("/proc/vmstat");
  std::string name;
  long value = 0;
  while (stats >> name >> value) {
    if (name == "pglazyfreed") return value;
  }
  return -1;
}

constexpr int64_t kRetainedChunks =
    static_cast<int64_t>(BlockPool::kRetainedBytes / BlockPool::kChunkBytes);

// For each size: enough blocks for the lone chunks and two slabs, each
// filled with its own byte; all intact and 8-aligned, then freed in a random
// order, which empties every chunk; the first round asks the system to make
// the pages of the size's lone chunks present, a second round runs the same
// on the chunks kept from the first, maps none, asks for no page again and
// takes no page fault (their pages stay present), and trim gives them all
// back.
TEST(BlockPool, BlocksAreDisjointAlignedAndEveryChunkEmptiesOnceAllAreFree) {
  const int64_t before = settledChunks();
  std::mt19937 rng(18);
  for (size_t bytes : {size_t{1}, size_t{8}, size_t{24}, size_t{64}, size_t{88}, size_t{152},
                       BlockPool::kLargest}) {
    SCOPED_TRACE(bytes);
    const size_t perChunk = BlockPool::kChunkBytes / ((bytes + 7) / 8 * 8);
    const size_t count =
        perChunk * (BlockPool::kLoneChunks + 2 * BlockPool::kSlabChunks) + perChunk / 2;
    int64_t heldAfterFirst = 0;
    // One list for both rounds, so that the second touches no fresh heap.
    std::vector<Block> blocks;
    blocks.reserve(count);
    for (int round = 0; round < 2; ++round) {
      blocks.clear();
      const int64_t askedBefore = BlockPool::bytesAskedPresent();
      const long faultsBefore = minorFaults();
      for (size_t i = 0; i < count; ++i) {
        blocks.push_back(take(bytes, static_cast<unsigned char>(i * 7 + 1)));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(blocks.back().at) % 8, 0u);
      }
      const long faults = minorFaults() - faultsBefore;
      const int64_t asked = BlockPool::bytesAskedPresent() - askedBefore;
      EXPECT_EQ(asked, round == 0
                           ? static_cast<int64_t>(BlockPool::kLoneChunks * BlockPool::kChunkBytes)
                           : 0)
          << "round " << round;
      EXPECT_GE(chunksInUse(),
                before + static_cast<int64_t>(BlockPool::kLoneChunks + BlockPool::kSlabChunks));
      if (round == 0) {
        heldAfterFirst = BlockPool::chunksHeld();
      } else {
        EXPECT_EQ(BlockPool::chunksHeld(), heldAfterFirst) << "the second round mapped chunks";
        if (kFaultsAreThePools) {
          EXPECT_EQ(faults, 0) << "the second round faulted pages in";
        }
      }
      for (const Block& b : blocks) ASSERT_TRUE(intact(b)) << static_cast<const void*>(b.at);
      std::shuffle(blocks.begin(), blocks.end(), rng);
      // Half freed: the other half stays untouched by the blocks given back.
      for (size_t i = 0; i < count / 2; ++i) BlockPool::release(blocks[i].at, bytes);
      BlockPool::flushThreadCache();
      for (size_t i = count / 2; i < count; ++i) ASSERT_TRUE(intact(blocks[i]));
      for (size_t i = count / 2; i < count; ++i) BlockPool::release(blocks[i].at, bytes);
      BlockPool::flushThreadCache();
      EXPECT_EQ(chunksInUse(), before) << "round " << round;
      EXPECT_EQ(BlockPool::chunksHeld(), heldAfterFirst) << "round " << round;
    }
    EXPECT_EQ(settledChunks(), before);
  }
}

// Freeing more than the pool keeps: kRetainedBytes is kept whole, up to the
// lazy bound more is kept lazily freed, and the rest goes back to the system
// at once. What is kept serves blocks of another size without mapping more
// or faulting pages in, whole chunks first, then the lazily freed ones (whose
// blocks hold what is written to them like any other); trim gives back both.
TEST(BlockPool, EmptiedChunksPastBothBoundsGoBackAndKeptOnesServeAnySize) {
  const int64_t before = settledChunks();
  const size_t lazyBound = size_t{16} * 1024 * 1024;
  const size_t savedBound = BlockPool::lazyBound();
  BlockPool::setLazyBound(lazyBound);
  const auto lazyChunks = static_cast<int64_t>(lazyBound / BlockPool::kChunkBytes);
  const size_t bytes = 64;
  const size_t count = (BlockPool::kRetainedBytes + lazyBound +
                        4 * BlockPool::kSlabChunks * BlockPool::kChunkBytes) /
                       bytes;
  std::vector<Block> blocks;
  blocks.reserve(count);
  for (size_t i = 0; i < count; ++i) blocks.push_back(take(bytes, static_cast<unsigned char>(i)));
  EXPECT_GT(chunksInUse(), before + kRetainedChunks + lazyChunks);
  for (const Block& b : blocks) BlockPool::release(b.at, b.bytes);
  blocks.clear();
  BlockPool::flushThreadCache();
  EXPECT_EQ(chunksInUse(), before);
  const int64_t lazy = BlockPool::chunksRetainedLazily();
  const int64_t whole = BlockPool::chunksRetained() - lazy;
  EXPECT_LE(whole, kRetainedChunks);
  EXPECT_GT(whole, kRetainedChunks / 2);
  EXPECT_LE(lazy, lazyChunks);
  EXPECT_GT(lazy, lazyChunks / 2);
  EXPECT_EQ(BlockPool::chunksHeld(), before + BlockPool::chunksRetained());

  // All the whole chunks and half the lazily freed ones, in blocks of
  // another size: no chunk mapped.
  const int64_t held = BlockPool::chunksHeld();
  const size_t other = 200;
  const size_t perChunk = (BlockPool::kChunkBytes - 64) / other;
  const auto otherCount = static_cast<size_t>(whole + lazy / 2) * perChunk;
  const long reclaimedBefore = lazyPagesReclaimed();
  const long faultsBefore = minorFaults();
  for (size_t i = 0; i < otherCount; ++i)
    blocks.push_back(take(other, static_cast<unsigned char>(i)));
  const long faults = minorFaults() - faultsBefore;
  EXPECT_EQ(BlockPool::chunksHeld(), held);
  // Their pages are still present, the lazily freed ones too unless the
  // system ran short of memory meanwhile and took some back.
  if (kFaultsAreThePools && reclaimedBefore >= 0 && lazyPagesReclaimed() == reclaimedBefore) {
    EXPECT_EQ(faults, 0) << "reused chunks faulted pages in";
  }
  EXPECT_LT(BlockPool::chunksRetainedLazily(), lazy);
  EXPECT_GT(BlockPool::chunksRetainedLazily(), 0);
  EXPECT_EQ(BlockPool::chunksRetained(), BlockPool::chunksRetainedLazily());
  for (const Block& b : blocks) ASSERT_TRUE(intact(b));
  for (const Block& b : blocks) BlockPool::release(b.at, b.bytes);
  blocks.clear();
  BlockPool::flushThreadCache();
  EXPECT_EQ(chunksInUse(), before);
  BlockPool::trim();
  EXPECT_EQ(BlockPool::chunksRetained(), 0);
  EXPECT_EQ(BlockPool::chunksRetainedLazily(), 0);
  EXPECT_EQ(BlockPool::chunksHeld(), before);
  BlockPool::setLazyBound(savedBound);
}

// A lone chunk kept lazily freed may have had its pages taken back by the
// system, so unlike one kept whole it has its pages made present again when
// it is reused. One size's slabs fill what is kept whole, then its two lone
// chunks are kept lazily freed; another size then takes every kept chunk:
// the whole slabs first, asking for no page, then the two lazily freed lone
// chunks, asking for all their pages, all without mapping.
TEST(BlockPool, ReusedLazilyFreedLoneChunksHaveTheirPagesMadePresentAgain) {
  const int64_t before = settledChunks();
  const size_t savedBound = BlockPool::lazyBound();
  BlockPool::setLazyBound(size_t{16} * 1024 * 1024);
  const auto wholeSlabs = static_cast<int64_t>(BlockPool::kRetainedBytes /
                                               (BlockPool::kSlabChunks * BlockPool::kChunkBytes));
  const auto slabBlocks = [](size_t bytes, int64_t slabs) {
    const size_t perChunk = (BlockPool::kChunkBytes - 64) / bytes;
    return static_cast<size_t>(slabs) * BlockPool::kSlabChunks * perChunk;
  };
  const auto loneBlocks = [](size_t bytes) {
    return BlockPool::kLoneChunks * ((BlockPool::kChunkBytes - 64) / bytes);
  };

  // The lone chunks' blocks come first, then the slabs'; the slabs are
  // emptied first.
  const size_t first = 136;
  std::vector<Block> blocks;
  const size_t lone = loneBlocks(first);
  const size_t count = lone + slabBlocks(first, wholeSlabs + 2);
  blocks.reserve(count);
  for (size_t i = 0; i < count; ++i) blocks.push_back(take(first, static_cast<unsigned char>(i)));
  for (size_t i = lone; i < count; ++i) BlockPool::release(blocks[i].at, first);
  BlockPool::flushThreadCache();
  for (size_t i = 0; i < lone; ++i) BlockPool::release(blocks[i].at, first);
  BlockPool::flushThreadCache();
  blocks.clear();
  ASSERT_EQ(chunksInUse(), before);
  ASSERT_EQ(BlockPool::chunksRetained() - BlockPool::chunksRetainedLazily(),
            wholeSlabs * static_cast<int64_t>(BlockPool::kSlabChunks));
  ASSERT_EQ(BlockPool::chunksRetainedLazily(),
            static_cast<int64_t>(2 * BlockPool::kSlabChunks + BlockPool::kLoneChunks));

  const size_t other = 168;
  const int64_t held = BlockPool::chunksHeld();
  const int64_t askedBefore = BlockPool::bytesAskedPresent();
  const size_t otherCount = slabBlocks(other, wholeSlabs) + loneBlocks(other);
  for (size_t i = 0; i < otherCount; ++i)
    blocks.push_back(take(other, static_cast<unsigned char>(i * 3)));
  EXPECT_EQ(BlockPool::chunksHeld(), held);
  EXPECT_EQ(BlockPool::chunksRetainedLazily(), static_cast<int64_t>(2 * BlockPool::kSlabChunks));
  EXPECT_EQ(BlockPool::bytesAskedPresent() - askedBefore,
            static_cast<int64_t>(BlockPool::kLoneChunks * BlockPool::kChunkBytes));
  for (const Block& b : blocks) ASSERT_TRUE(intact(b));
  for (const Block& b : blocks) BlockPool::release(b.at, b.bytes);
  BlockPool::setLazyBound(savedBound);
  EXPECT_EQ(settledChunks(), before);
}

// The lazy bound: a quarter of the physical memory by default, never past
// kMostLazyBytes; a bound of nothing keeps nothing lazily.
TEST(BlockPool, NothingIsKeptLazilyUnderABoundOfNothing) {
  EXPECT_LE(BlockPool::defaultLazyBound(), BlockPool::kMostLazyBytes);
  EXPECT_GE(BlockPool::defaultLazyBound(), BlockPool::kRetainedBytes);
  const int64_t before = settledChunks();
  const size_t savedBound = BlockPool::lazyBound();
  BlockPool::setLazyBound(0);
  const size_t bytes = 128;
  const size_t count =
      (BlockPool::kRetainedBytes + 4 * BlockPool::kSlabChunks * BlockPool::kChunkBytes) / bytes;
  std::vector<Block> blocks;
  blocks.reserve(count);
  for (size_t i = 0; i < count; ++i) blocks.push_back(take(bytes, static_cast<unsigned char>(i)));
  for (const Block& b : blocks) BlockPool::release(b.at, b.bytes);
  BlockPool::flushThreadCache();
  EXPECT_EQ(BlockPool::chunksRetainedLazily(), 0);
  EXPECT_LE(BlockPool::chunksRetained(), kRetainedChunks);
  EXPECT_EQ(BlockPool::chunksHeld(), before + BlockPool::chunksRetained());
  BlockPool::setLazyBound(savedBound);
  EXPECT_EQ(settledChunks(), before);
}

// Sizes above kLargest come from the heap and hold no chunk.
TEST(BlockPool, LargeBlocksComeFromTheHeap) {
  const int64_t before = settledChunks();
  std::vector<Block> blocks;
  for (unsigned char i = 0; i < 50; ++i) blocks.push_back(take(BlockPool::kLargest + 1 + i, i));
  EXPECT_EQ(BlockPool::chunksHeld(), before);
  for (const Block& b : blocks) EXPECT_TRUE(intact(b));
  for (const Block& b : blocks) BlockPool::release(b.at, b.bytes);
  EXPECT_EQ(settledChunks(), before);
}

// Blocks taken by one thread and freed by another: the freeing thread's
// cache goes back to the chunks when that thread ends, without a flush, and
// the taking thread's leftover cache when it ends.
TEST(BlockPool, BlocksFreedByAnotherThreadGoBackWhenThatThreadEnds) {
  const int64_t before = settledChunks();
  std::vector<Block> blocks;
  std::thread maker([&blocks] {
    for (int i = 0; i < 20000; ++i) blocks.push_back(take(64, static_cast<unsigned char>(i)));
  });
  maker.join();
  EXPECT_GT(BlockPool::chunksHeld(), before);
  for (const Block& b : blocks) ASSERT_TRUE(intact(b));
  std::thread freer([&blocks] {
    for (const Block& b : blocks) BlockPool::release(b.at, b.bytes);
  });
  freer.join();
  EXPECT_EQ(chunksInUse(), before);
}

// Results of LateFreer's destructor, which runs as its thread ends.
std::atomic<int> lateBlocksBroken{0};
std::atomic<int> lateBlocksFreed{0};

// Blocks held by a thread-local object, which frees them and takes and frees
// more as its thread ends.
struct LateFreer {
  std::vector<Block> blocks;
  LateFreer() = default;
  LateFreer(const LateFreer&) = delete;
  LateFreer& operator=(const LateFreer&) = delete;
  ~LateFreer() {
    for (int i = 0; i < 300; ++i) blocks.push_back(take(40, static_cast<unsigned char>(i)));
    for (const Block& b : blocks) {
      if (!intact(b)) ++lateBlocksBroken;
      BlockPool::release(b.at, b.bytes);
      ++lateBlocksFreed;
    }
  }
};

// A thread-local object made before the thread's first block is destroyed
// after the thread's cache is handed back for good: the blocks it frees then,
// and those it takes and frees then, go straight back to their chunks, and
// nothing stays held once the thread has ended.
TEST(BlockPool, BlocksFreedAndTakenAfterTheThreadsCacheIsGoneGoStraightBack) {
  const int64_t before = settledChunks();
  std::thread([] {
    thread_local LateFreer late;
    for (int i = 0; i < 5000; ++i) late.blocks.push_back(take(40, static_cast<unsigned char>(i)));
    // Some freed while the cache lives, so that it has held blocks of the
    // size.
    for (int i = 0; i < 100; ++i) BlockPool::release(take(40, 0).at, 40);
  }).join();
  EXPECT_EQ(lateBlocksFreed, 5300);
  EXPECT_EQ(lateBlocksBroken, 0);
  EXPECT_EQ(chunksInUse(), before);
}

// Each thread takes its blocks from a run of fresh blocks of a shared chunk
// (no record has this size, so the chunk is new); a thread that ends hands
// back the unused part of its run, also when another thread's run follows
// it in the chunk (its blocks then go back one by one).
TEST(BlockPool, UnusedRunsOfFreshBlocksGoBackWhicheverThreadEndsFirst) {
  const int64_t before = settledChunks();
  for (int firstToEnd : {0, 1}) {
    SCOPED_TRACE(firstToEnd);
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Block> taken;
    int turn = 0;  // the thread that may take its block
    bool mayEnd[2] = {false, false};
    auto runner = [&](int mine) {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return turn == mine; });
      taken.push_back(take(72, static_cast<unsigned char>(mine + 1)));
      ++turn;
      changed.notify_all();
      changed.wait(hold, [&] { return mayEnd[mine]; });
    };
    std::thread threads[2] = {std::thread(runner, 0), std::thread(runner, 1)};
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return turn == 2; });
    }
    EXPECT_GT(BlockPool::chunksHeld(), before);
    for (int k : {firstToEnd, 1 - firstToEnd}) {
      {
        std::lock_guard<std::mutex> hold(lock);
        mayEnd[k] = true;
      }
      changed.notify_all();
      threads[k].join();
    }
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_NE(taken[0].at, taken[1].at);
    for (const Block& b : taken) EXPECT_TRUE(intact(b));
    for (const Block& b : taken) BlockPool::release(b.at, b.bytes);
    BlockPool::flushThreadCache();
    EXPECT_EQ(chunksInUse(), before);
  }
}

// Threads taking and freeing at once, each freeing blocks the others took
// through a shared exchange: no block is handed out twice while taken, and
// all memory goes back at the end.
TEST(BlockPool, ThreadsTakingAndFreeingEachOthersBlocksAtOnce) {
  const int64_t before = settledChunks();
  std::mutex exchangeLock;
  std::vector<Block> exchange;
  bool broken = false;
  auto work = [&](unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Block> mine;
    for (int step = 0; step < 40000; ++step) {
      const int action = static_cast<int>(rng() % 4);
      if (action < 2) {
        const size_t bytes = 8 + 8 * (rng() % 24);
        mine.push_back(take(bytes, static_cast<unsigned char>(rng())));
      } else if (action == 2 && !mine.empty()) {
        std::lock_guard<std::mutex> hold(exchangeLock);
        exchange.push_back(mine.back());
        mine.pop_back();
      } else {
        Block b{};
        {
          std::lock_guard<std::mutex> hold(exchangeLock);
          if (exchange.empty()) continue;
          b = exchange.back();
          exchange.pop_back();
        }
        if (!intact(b)) {
          std::lock_guard<std::mutex> hold(exchangeLock);
          broken = true;
        }
        BlockPool::release(b.at, b.bytes);
      }
    }
    for (const Block& b : mine) {
      if (!intact(b)) {
        std::lock_guard<std::mutex> hold(exchangeLock);
        broken = true;
      }
      BlockPool::release(b.at, b.bytes);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t) threads.emplace_back(work, 100 + t);
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(broken);
  for (const Block& b : exchange) {
    EXPECT_TRUE(intact(b));
    BlockPool::release(b.at, b.bytes);
  }
  EXPECT_EQ(settledChunks(), before);
}

}  // namespace
