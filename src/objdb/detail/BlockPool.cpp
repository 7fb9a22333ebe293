#include "objdb/detail/BlockPool.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace {

// Pools with a thread cache; a pool made after these are used up works from
// its depot alone.
constexpr std::size_t kMaxCachedPools = 8;

std::atomic<std::size_t> poolCount{0};
std::atomic<BlockPool*> poolsById[kMaxCachedPools];

// One thread's caches. Trivially destructible, so it stays usable while the
// thread ends: once its caches were handed back (ended), an object destroyed
// later by the same thread goes straight to the depot.
struct ThreadState {
  BlockPool::Cache caches[kMaxCachedPools];
  bool registered;
  bool ended;
};
thread_local ThreadState threadState{};

// The next `count` blocks from head form a list of their own; returns its last
// block, whose `next` is what follows them.
BlockPool::FreeBlock* lastOf(BlockPool::FreeBlock* head, std::size_t count) {
  for (std::size_t i = 1; i < count; ++i) head = head->next;
  return head;
}

}  // namespace

// Hands every cache of the ending thread back to its pool.
struct BlockPoolThreadCaches {
  ~BlockPoolThreadCaches() {
    ThreadState& state = threadState;
    state.ended = true;
    const std::size_t pools = std::min(poolCount.load(), kMaxCachedPools);
    for (std::size_t id = 0; id < pools; ++id) {
      BlockPool::Cache& cache = state.caches[id];
      if (cache.count != 0) poolsById[id].load()->takeAll(cache);
    }
  }
};

namespace {

// Registers the hand-back at the thread's end; the first use on each thread
// runs it.
void registerThreadCaches() {
  static thread_local BlockPoolThreadCaches caches;
  (void)caches;
}

}  // namespace

BlockPool::BlockPool(std::size_t blockSize)
    : blockSize_((std::max<std::size_t>(blockSize, sizeof(FreeBlock)) + 15) / 16 * 16),
      id_(poolCount.fetch_add(1)) {
  if (id_ < kMaxCachedPools) poolsById[id_].store(this);
}

BlockPool::Cache* BlockPool::threadCache() noexcept {
  ThreadState& state = threadState;
  if (id_ >= kMaxCachedPools || state.ended) return nullptr;
  if (!state.registered) {
    state.registered = true;
    registerThreadCaches();
  }
  return &state.caches[id_];
}

void* BlockPool::allocate() {
  Cache* cache = threadCache();
  if (cache == nullptr) {
    std::lock_guard guard(mutex_);
    if (depotCount_ == 0) carve();
    FreeBlock* block = depot_;
    depot_ = block->next;
    --depotCount_;
    return block;
  }
  if (cache->head == nullptr) refill(*cache);
  FreeBlock* block = cache->head;
  cache->head = block->next;
  --cache->count;
  return block;
}

void BlockPool::deallocate(void* pointer) noexcept {
  auto* block = static_cast<FreeBlock*>(pointer);
  Cache* cache = threadCache();
  if (cache == nullptr) {
    block->next = nullptr;
    giveBack(block, 1);
    return;
  }
  block->next = cache->head;
  cache->head = block;
  // A thread that frees what others made keeps at most two batches.
  if (++cache->count >= 2 * kBatch) {
    giveBack(cache->head, kBatch);
    cache->count -= kBatch;
  }
}

void BlockPool::carve() {
  chunks_.reserve(chunks_.size() + 1);
  auto* chunk = static_cast<unsigned char*>(::operator new(kChunkBytes));
  chunks_.push_back(chunk);
  // Carved from the end, so the depot hands the blocks out in address order.
  for (std::size_t at = kChunkBytes / blockSize_; at-- > 0;) {
    auto* block = reinterpret_cast<FreeBlock*>(chunk + at * blockSize_);
    block->next = depot_;
    depot_ = block;
  }
  depotCount_ += kChunkBytes / blockSize_;
}

void BlockPool::refill(Cache& cache) {
  std::lock_guard guard(mutex_);
  if (depotCount_ == 0) carve();
  const std::size_t count = std::min(kBatch, depotCount_);
  FreeBlock* last = lastOf(depot_, count);
  cache.head = depot_;
  cache.count = count;
  depot_ = last->next;
  last->next = nullptr;
  depotCount_ -= count;
}

void BlockPool::giveBack(FreeBlock*& head, std::size_t count) noexcept {
  FreeBlock* first = head;
  FreeBlock* last = lastOf(first, count);
  head = last->next;
  std::lock_guard guard(mutex_);
  last->next = depot_;
  depot_ = first;
  depotCount_ += count;
}

void BlockPool::takeAll(Cache& cache) noexcept {
  giveBack(cache.head, cache.count);
  cache.count = 0;
}

std::size_t BlockPool::chunkCount() {
  std::lock_guard guard(mutex_);
  return chunks_.size();
}
