#include "core/os/BlockPool.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <utility>

#include "core/os/PageMemory.h"

namespace {

constexpr size_t kSizes = BlockPool::kLargest / BlockPool::kGrain + 1;
constexpr size_t kSlabBytes = BlockPool::kChunkBytes * BlockPool::kSlabChunks;
// Room at the start of each chunk for its header; blocks follow it.
constexpr size_t kHeaderBytes = 64;

struct FreeBlock {
  FreeBlock* next;
};

// The header of a chunk: the blocks of one size, at an address that is a
// multiple of kChunkBytes, so that a block finds its chunk by masking.
struct Chunk {
  Chunk* prev = nullptr;  // in its size's list of chunks with room
  Chunk* next = nullptr;
  FreeBlock* freed = nullptr;  // blocks given back
  char* fresh = nullptr;       // blocks never handed out start here
  char* end = nullptr;
  // The first chunk of the chunk's slab; null for a lone chunk.
  Chunk* slab = nullptr;
  uint32_t taken = 0;  // blocks out in caches or in use
  // In a slab's first chunk: the chunks of the slab with blocks taken.
  uint32_t busy = 0;
  bool listed = false;
  // In a lone chunk: the bytes from the chunk's start whose pages are made
  // present already.
  uint32_t present = 0;
};
static_assert(sizeof(Chunk) <= kHeaderBytes);
static_assert(kHeaderBytes % BlockPool::kGrain == 0);

// The chunks of one block size, shared by every thread.
struct SizeChunks {
  std::mutex lock;
  Chunk* withRoom = nullptr;
  size_t loneChunks = 0;
};

std::atomic<int64_t> heldChunks{0};
std::atomic<int64_t> retainedChunks{0};
std::atomic<int64_t> bytesMadePresent{0};

// Empty lone chunks and slabs kept for reuse, newest first (their pages are
// the likeliest still to be in the cache), linked through their first bytes.
// A region kept whole keeps its pages: the ones made present before still
// are when it is reused, and need no second call.
struct KeptRegion {
  KeptRegion* next;
  // For a lone chunk: the bytes from its start whose pages are present.
  uint32_t present;
};

// Regions kept past kRetainedBytes, their pages advised free lazily. Their
// addresses live here and not in the regions: a write to a lazily freed page
// would make the system keep it (for a slab, its whole large page).
struct LazyRegions {
  static constexpr size_t kMostBytes = BlockPool::kMostLazyBytes;
  void* lone[kMostBytes / BlockPool::kChunkBytes];
  void* slabs[kMostBytes / kSlabBytes];
  size_t loneCount = 0;
  size_t slabCount = 0;
};

struct Kept {
  std::mutex lock;
  KeptRegion* lone = nullptr;
  KeptRegion* slabs = nullptr;
  size_t bytes = 0;
  LazyRegions lazy;
  size_t lazyBytes = 0;
  size_t lazyBound = BlockPool::kMostLazyBytes;
};

std::atomic<int64_t> lazyChunks{0};

// Never destroyed, like the sizes' chunks.
Kept& kept() {
  static Kept* const regions = [] {
    auto* made = new Kept;
    made->lazyBound = BlockPool::defaultLazyBound();
    return made;
  }();
  return *regions;
}

void countRetained(size_t bytes, bool lazy, bool add) {
  const auto chunks = static_cast<int64_t>(bytes / BlockPool::kChunkBytes);
  retainedChunks.fetch_add(add ? chunks : -chunks, std::memory_order_relaxed);
  if (lazy) lazyChunks.fetch_add(add ? chunks : -chunks, std::memory_order_relaxed);
}

// An empty region of bytes (a lone chunk or a slab, the first present bytes
// of it present) kept if the bounds allow, else given back to the system.
// Called under a size's lock.
void keepOrUnmap(void* region, size_t bytes, bool slab, uint32_t present) {
  Kept& store = kept();
  {
    std::lock_guard<std::mutex> hold(store.lock);
    if (store.bytes + bytes <= BlockPool::kRetainedBytes) {
      KeptRegion*& head = slab ? store.slabs : store.lone;
      head = new (region) KeptRegion{head, present};
      store.bytes += bytes;
      countRetained(bytes, false, true);
      return;
    }
    if (store.lazyBytes + bytes <= store.lazyBound && freePagesLazily(region, bytes)) {
      LazyRegions& lazy = store.lazy;
      if (slab)
        lazy.slabs[lazy.slabCount++] = region;
      else
        lazy.lone[lazy.loneCount++] = region;
      store.lazyBytes += bytes;
      countRetained(bytes, true, true);
      return;
    }
  }
  unmapPages(region, bytes);
  heldChunks.fetch_sub(static_cast<int64_t>(bytes / BlockPool::kChunkBytes),
                       std::memory_order_relaxed);
}

// Under the kept regions' lock: a kept region for a lone chunk (slab false)
// or a slab, null when none is kept. A kept slab also serves a lone chunk's
// turn (slab then becomes true): it holds no more memory than it already
// does. Regions kept whole come before lazily freed ones, whose pages the
// system may have taken. present is set to the bytes from the region's start
// whose pages are known present: none for a lazily freed region, as the
// system may have taken back any of its pages (they come back cleared on the
// next touch, a fault each).
char* takeKept(Kept& store, bool& slab, uint32_t& present) {
  present = 0;
  if (!slab && store.lone == nullptr && store.slabs != nullptr) slab = true;
  KeptRegion*& head = slab ? store.slabs : store.lone;
  const size_t bytes = slab ? kSlabBytes : BlockPool::kChunkBytes;
  if (head != nullptr) {
    KeptRegion* region = head;
    head = region->next;
    present = region->present;
    store.bytes -= bytes;
    countRetained(bytes, false, false);
    return reinterpret_cast<char*>(region);
  }
  LazyRegions& lazy = store.lazy;
  if (!slab && lazy.loneCount == 0 && lazy.slabCount != 0) slab = true;
  size_t& count = slab ? lazy.slabCount : lazy.loneCount;
  if (count == 0) return nullptr;
  void* region = slab ? lazy.slabs[--count] : lazy.lone[--count];
  const size_t lazyBytes = slab ? kSlabBytes : BlockPool::kChunkBytes;
  store.lazyBytes -= lazyBytes;
  countRetained(lazyBytes, true, false);
  return static_cast<char*>(region);
}

// Memory for a lone chunk (slab false) or a slab: a kept region, else a newly
// mapped one, of which present bytes are present (see takeKept). Throws
// std::bad_alloc when the system has no room.
char* reuseOrMap(bool& slab, uint32_t& present) {
  Kept& store = kept();
  {
    std::lock_guard<std::mutex> hold(store.lock);
    const bool wanted = slab;
    if (char* region = takeKept(store, slab, present)) return region;
    slab = wanted;
  }
  present = 0;
  const size_t bytes = slab ? kSlabBytes : BlockPool::kChunkBytes;
  auto* memory = static_cast<char*>(mapAlignedPages(bytes, bytes, slab));
  if (memory == nullptr) throw std::bad_alloc();
  heldChunks.fetch_add(static_cast<int64_t>(bytes / BlockPool::kChunkBytes),
                       std::memory_order_relaxed);
  return memory;
}

// Never destroyed: threads may free objects while the process ends.
SizeChunks& chunksOf(size_t size) {
  static SizeChunks* const sizes = new SizeChunks[kSizes];
  return sizes[size];
}

size_t sizeIndex(size_t bytes) {
  return (std::max(bytes, sizeof(FreeBlock)) + BlockPool::kGrain - 1) / BlockPool::kGrain;
}

size_t blockBytes(size_t size) {
  return size * BlockPool::kGrain;
}

// Blocks a cache takes from the chunks at once, and twice that is the most
// it keeps: about 8 KB each way, between 4 and 64 blocks. Worked out once
// for every size, as each refill and overflow asks for it.
constexpr auto kBatches = [] {
  std::array<uint32_t, kSizes> batches{};
  for (size_t size = 1; size < kSizes; ++size)
    batches[size] =
        static_cast<uint32_t>(std::clamp<size_t>(8192 / (size * BlockPool::kGrain), 4, 64));
  return batches;
}();
uint32_t batchOf(size_t size) {
  return kBatches[size];
}

Chunk* chunkOf(void* block) {
  return reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(block) &
                                  ~(uintptr_t{BlockPool::kChunkBytes} - 1));
}

void list(SizeChunks& chunks, Chunk* chunk) {
  chunk->prev = nullptr;
  chunk->next = chunks.withRoom;
  if (chunks.withRoom != nullptr) chunks.withRoom->prev = chunk;
  chunks.withRoom = chunk;
  chunk->listed = true;
}

void unlist(SizeChunks& chunks, Chunk* chunk) {
  if (chunk->prev != nullptr)
    chunk->prev->next = chunk->next;
  else
    chunks.withRoom = chunk->next;
  if (chunk->next != nullptr) chunk->next->prev = chunk->prev;
  chunk->prev = chunk->next = nullptr;
  chunk->listed = false;
}

// Every block of chunk fresh again.
void refresh(Chunk* chunk) {
  chunk->freed = nullptr;
  chunk->fresh = reinterpret_cast<char*>(chunk) + kHeaderBytes;
}

Chunk* makeChunk(char* memory) {
  Chunk* chunk = new (memory) Chunk;
  refresh(chunk);
  chunk->end = memory + BlockPool::kChunkBytes;
  return chunk;
}

// A lone chunk, or a slab's worth of chunks, every block fresh, listed. Only
// the headers are written, so that the pages of the blocks are touched first
// when a block is handed out.
void addChunks(SizeChunks& chunks) {
  bool slab = chunks.loneChunks >= BlockPool::kLoneChunks;
  uint32_t present = 0;
  char* memory = reuseOrMap(slab, present);
  if (!slab) {
    Chunk* chunk = makeChunk(memory);
    chunk->present = present;
    list(chunks, chunk);
    ++chunks.loneChunks;
    return;
  }
  Chunk* first = makeChunk(memory);
  first->slab = first;
  // Listed last to first, so that blocks are handed out in address order.
  for (size_t i = BlockPool::kSlabChunks; i-- > 1;) {
    Chunk* chunk = makeChunk(memory + i * BlockPool::kChunkBytes);
    chunk->slab = first;
    list(chunks, chunk);
  }
  list(chunks, first);
}

// Under the size's lock: a block of the first chunk with room.
FreeBlock* takeBlock(SizeChunks& chunks, size_t size) {
  if (chunks.withRoom == nullptr) addChunks(chunks);
  Chunk* chunk = chunks.withRoom;
  FreeBlock* block = chunk->freed;
  if (block != nullptr) {
    chunk->freed = block->next;
  } else {
    block = reinterpret_cast<FreeBlock*>(chunk->fresh);
    chunk->fresh += blockBytes(size);
  }
  if (chunk->taken++ == 0 && chunk->slab != nullptr) ++chunk->slab->busy;
  if (chunk->freed == nullptr &&
      chunk->end - chunk->fresh < static_cast<ptrdiff_t>(blockBytes(size)))
    unlist(chunks, chunk);
  return block;
}

// Under the size's lock, for a chunk of which nothing is taken any more: the
// chunk (or its slab, once all of its chunks are empty) kept or given back.
void dropEmpty(SizeChunks& chunks, Chunk* chunk) {
  Chunk* slab = chunk->slab;
  if (slab == nullptr) {
    unlist(chunks, chunk);
    const uint32_t present = chunk->present;
    chunk->~Chunk();
    --chunks.loneChunks;
    keepOrUnmap(chunk, BlockPool::kChunkBytes, false, present);
    return;
  }
  // An empty chunk of a slab still in use stays, fresh, for the size's next
  // blocks.
  refresh(chunk);
  if (--slab->busy != 0) return;
  for (size_t i = 0; i < BlockPool::kSlabChunks; ++i) {
    auto* part =
        reinterpret_cast<Chunk*>(reinterpret_cast<char*>(slab) + i * BlockPool::kChunkBytes);
    if (part->listed) unlist(chunks, part);
    part->~Chunk();
  }
  keepOrUnmap(slab, kSlabBytes, true, 0);
}

// Under the size's lock: block back to its chunk.
void returnBlock(SizeChunks& chunks, FreeBlock* block) {
  Chunk* chunk = chunkOf(block);
  block->next = chunk->freed;
  chunk->freed = block;
  if (!chunk->listed) list(chunks, chunk);
  if (--chunk->taken == 0) dropEmpty(chunks, chunk);
}

// A thread's cached blocks of each size: a list of blocks given back, and a
// run of fresh blocks of one chunk, which no one has written yet (handing
// them out through the list would touch each one early, a page fault and a
// cache miss more). Trivially destructible, so that the hot path reaches it
// without a guard; CacheOwner hands it back when the thread ends, and
// cacheGone sends the frees that come later (from other thread-local
// destructors) straight to the chunks.
struct CachedBlocks {
  FreeBlock* head;
  char* fresh;
  char* freshEnd;
  uint32_t count;  // in the list
  // The most blocks the list holds before part of it goes back. Nothing
  // until the thread's first release of the size, and again once the cache
  // is gone: a release past it takes the slow path, which owns the cache
  // first, or sends the blocks straight back once the cache is gone, so that
  // the fast path checks nothing else.
  uint32_t most;
};
thread_local CachedBlocks cache[kSizes];
thread_local bool cacheGone = false;

// Makes the pages of a lone chunk present up to a window past its fresh
// blocks: one call in place of a page fault on the first touch of each page.
// Slabs have large pages and need none.
constexpr size_t kPresentWindow = size_t{64} * 1024;
void makePresent(Chunk* chunk) {
  if (chunk->slab != nullptr) return;
  auto* base = reinterpret_cast<char*>(chunk);
  const auto used = static_cast<size_t>(chunk->fresh - base);
  if (used <= chunk->present) return;
  const size_t upTo = std::min(BlockPool::kChunkBytes,
                               (used + kPresentWindow - 1) / kPresentWindow * kPresentWindow);
  makePagesPresent(base + chunk->present, upTo - chunk->present);
  bytesMadePresent.fetch_add(static_cast<int64_t>(upTo - chunk->present),
                             std::memory_order_relaxed);
  chunk->present = static_cast<uint32_t>(upTo);
}

// Under the size's lock: fills an empty cache with the given-back blocks of
// the first chunks with room, up to a batch, or else with a run of a batch
// of fresh blocks.
void refill(SizeChunks& chunks, CachedBlocks& cached, size_t size) {
  const uint32_t batch = batchOf(size);
  const size_t bytes = blockBytes(size);
  while (cached.count < batch) {
    if (chunks.withRoom == nullptr) {
      if (cached.count > 0) return;
      addChunks(chunks);
    }
    Chunk* chunk = chunks.withRoom;
    if (chunk->freed == nullptr) {
      if (cached.count > 0) return;
      const auto left = static_cast<size_t>(chunk->end - chunk->fresh);
      const auto run = left >= batch * bytes ? batch : static_cast<uint32_t>(left / bytes);
      cached.fresh = chunk->fresh;
      chunk->fresh += run * bytes;
      cached.freshEnd = chunk->fresh;
      makePresent(chunk);
      if (chunk->taken == 0 && chunk->slab != nullptr) ++chunk->slab->busy;
      chunk->taken += run;
      if (static_cast<size_t>(chunk->end - chunk->fresh) < bytes) unlist(chunks, chunk);
      return;
    }
    FreeBlock* block = takeBlock(chunks, size);
    block->next = cached.head;
    cached.head = block;
    ++cached.count;
  }
}

// Under the size's lock: the cache's unused fresh run back to its chunk;
// untouched unless another run was taken from the chunk since.
void returnRun(SizeChunks& chunks, CachedBlocks& cached, size_t size) {
  if (cached.fresh == cached.freshEnd) return;
  Chunk* chunk = chunkOf(cached.fresh);
  if (chunk->fresh == cached.freshEnd) {
    const size_t bytes = blockBytes(size);
    chunk->taken -=
        static_cast<uint32_t>(static_cast<size_t>(cached.freshEnd - cached.fresh) / bytes);
    chunk->fresh = cached.fresh;
    if (!chunk->listed) list(chunks, chunk);
    if (chunk->taken == 0) dropEmpty(chunks, chunk);
  } else {
    for (char* at = cached.fresh; at != cached.freshEnd; at += blockBytes(size))
      returnBlock(chunks, reinterpret_cast<FreeBlock*>(at));
  }
  cached.fresh = cached.freshEnd = nullptr;
}

// Hands back count blocks of the list, and with all the fresh run too.
void handBack(size_t size, uint32_t count, bool all) {
  CachedBlocks& cached = cache[size];
  SizeChunks& chunks = chunksOf(size);
  std::lock_guard<std::mutex> hold(chunks.lock);
  for (uint32_t i = 0; i < count && cached.head != nullptr; ++i) {
    FreeBlock* block = cached.head;
    cached.head = block->next;
    --cached.count;
    returnBlock(chunks, block);
  }
  if (all) returnRun(chunks, cached, size);
}

struct CacheOwner {
  CacheOwner() = default;
  CacheOwner(const CacheOwner&) = delete;
  CacheOwner& operator=(const CacheOwner&) = delete;
  ~CacheOwner() {
    BlockPool::flushThreadCache();
    cacheGone = true;
    for (CachedBlocks& cached : cache) cached.most = 0;
  }
};

// Makes sure that the thread's cache is handed back when the thread ends;
// called on each refill and on a size's first release, before the cache
// holds the blocks.
void ownCache() {
  thread_local CacheOwner owner;
  (void)owner;
}

// The slow paths, out of line so that the fast ones stay a few
// instructions with no registers to save.

// The cache of size is empty: refilled from the chunks, or once the thread's
// cache is gone, a block taken straight from them.
[[gnu::noinline]] void* takeRefilling(size_t size) {
  SizeChunks& chunks = chunksOf(size);
  if (cacheGone) {
    std::lock_guard<std::mutex> hold(chunks.lock);
    return takeBlock(chunks, size);
  }
  ownCache();
  CachedBlocks& cached = cache[size];
  {
    std::lock_guard<std::mutex> hold(chunks.lock);
    refill(chunks, cached, size);
  }
  if (FreeBlock* block = cached.head) {
    cached.head = block->next;
    --cached.count;
    return block;
  }
  void* block = cached.fresh;
  cached.fresh += blockBytes(size);
  return block;
}

// The list of size has passed its most: the thread's first release of the
// size owns the cache and sets the most, a full list hands all but a batch
// back, and once the cache is gone every block goes back at once.
[[gnu::noinline]] void overflow(size_t size) noexcept {
  CachedBlocks& cached = cache[size];
  if (cacheGone) {
    handBack(size, cached.count, false);
    return;
  }
  const uint32_t batch = batchOf(size);
  if (cached.most == 0) {
    ownCache();
    cached.most = 2 * batch;
    if (cached.count <= cached.most) return;
  }
  handBack(size, cached.count - batch, false);
}

}  // namespace

void* BlockPool::allocate(size_t bytes) {
  if (bytes > kLargest) return ::operator new(bytes);
  const size_t size = sizeIndex(bytes);
  CachedBlocks& cached = cache[size];
  if (FreeBlock* block = cached.head) {
    cached.head = block->next;
    --cached.count;
    return block;
  }
  if (cached.fresh != cached.freshEnd) {
    void* block = cached.fresh;
    cached.fresh += blockBytes(size);
    return block;
  }
  return takeRefilling(size);
}

void BlockPool::release(void* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes > kLargest) {
    ::operator delete(block);
    return;
  }
  const size_t size = sizeIndex(bytes);
  CachedBlocks& cached = cache[size];
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = cached.head;
  cached.head = freed;
  if (++cached.count > cached.most) overflow(size);
}

void BlockPool::flushThreadCache() noexcept {
  if (cacheGone) return;
  for (size_t size = 0; size < kSizes; ++size) {
    if (cache[size].count > 0 || cache[size].fresh != cache[size].freshEnd)
      handBack(size, cache[size].count, true);
  }
}

void BlockPool::trim() noexcept {
  Kept& store = kept();
  std::lock_guard<std::mutex> hold(store.lock);
  KeptRegion* const lone = std::exchange(store.lone, nullptr);
  KeptRegion* const slabs = std::exchange(store.slabs, nullptr);
  const size_t held = store.bytes + store.lazyBytes;
  countRetained(store.bytes, false, false);
  countRetained(store.lazyBytes, true, false);
  heldChunks.fetch_sub(static_cast<int64_t>(held / kChunkBytes), std::memory_order_relaxed);
  store.bytes = 0;
  store.lazyBytes = 0;
  // Unmapped under the lock: the lazily kept addresses are in the store, and
  // trim is rare.
  for (const auto& [region, bytes] : {std::pair{lone, kChunkBytes}, std::pair{slabs, kSlabBytes}}) {
    for (KeptRegion* at = region; at != nullptr;) {
      KeptRegion* next = at->next;
      unmapPages(at, bytes);
      at = next;
    }
  }
  LazyRegions& lazy = store.lazy;
  for (size_t i = 0; i < lazy.loneCount; ++i) unmapPages(lazy.lone[i], kChunkBytes);
  for (size_t i = 0; i < lazy.slabCount; ++i) unmapPages(lazy.slabs[i], kSlabBytes);
  lazy.loneCount = lazy.slabCount = 0;
}

int64_t BlockPool::chunksHeld() noexcept {
  return heldChunks.load(std::memory_order_relaxed);
}

int64_t BlockPool::chunksRetained() noexcept {
  return retainedChunks.load(std::memory_order_relaxed);
}

int64_t BlockPool::chunksRetainedLazily() noexcept {
  return lazyChunks.load(std::memory_order_relaxed);
}

int64_t BlockPool::bytesAskedPresent() noexcept {
  return bytesMadePresent.load(std::memory_order_relaxed);
}

size_t BlockPool::defaultLazyBound() noexcept {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageBytes = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageBytes <= 0) return kRetainedBytes;
  const size_t quarter = static_cast<size_t>(pages) / 4 * static_cast<size_t>(pageBytes);
  return std::min(kMostLazyBytes, quarter) / kSlabBytes * kSlabBytes;
}

size_t BlockPool::lazyBound() noexcept {
  Kept& store = kept();
  std::lock_guard<std::mutex> hold(store.lock);
  return store.lazyBound;
}

void BlockPool::setLazyBound(size_t bytes) noexcept {
  Kept& store = kept();
  std::lock_guard<std::mutex> hold(store.lock);
  store.lazyBound = std::min(bytes, kMostLazyBytes);
}
