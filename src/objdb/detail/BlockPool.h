#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

// Blocks of one size for the millions of small objects an object file is made
// of. Each thread keeps a cache of free blocks per pool, so taking and giving
// back a block is a few instructions without a lock; caches trade whole
// batches with the pool's shared depot under its lock, and a thread that ends
// hands its cached blocks back. A block may be freed on another thread than
// the one that took it.
//
// Memory is taken from the system in chunks and kept for the life of the
// process: freed blocks are reused by the next objects of their size, so a
// file read after another finds its memory already in use instead of
// touching fresh pages. Pools are process-wide objects and never destroyed.
class BlockPool {
 public:
  // Blocks of blockSize bytes (rounded up to a multiple of 16), aligned to
  // 16 bytes.
  explicit BlockPool(std::size_t blockSize);
  // Threads' caches refer to the pool until they end.
  ~BlockPool() = delete;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  void* allocate();
  void deallocate(void* block) noexcept;

  std::size_t blockSize() const { return blockSize_; }
  // Chunks taken from the system so far.
  std::size_t chunkCount();

  // Blocks moved between a thread's cache and the depot at once.
  static constexpr std::size_t kBatch = 256;
  static constexpr std::size_t kChunkBytes = 256 * 1024;

  struct FreeBlock {
    FreeBlock* next;
  };
  struct Cache {
    FreeBlock* head;
    std::size_t count;
  };

 private:
  // Fills an empty cache with up to one batch from the depot, carving a new
  // chunk when the depot is empty.
  void refill(Cache& cache);
  // Adds a new chunk's blocks to the depot; the caller holds the lock.
  void carve();
  // Moves count blocks from the front of the list at head to the depot.
  void giveBack(FreeBlock*& head, std::size_t count) noexcept;
  // A cache's whole list back to the depot (its thread is ending).
  void takeAll(Cache& cache) noexcept;
  Cache* threadCache() noexcept;
  friend struct BlockPoolThreadCaches;

  std::size_t blockSize_;
  std::size_t id_;
  std::mutex mutex_;
  FreeBlock* depot_ = nullptr;
  std::size_t depotCount_ = 0;
  std::vector<void*> chunks_;
};
