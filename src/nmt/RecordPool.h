#pragma once

// Memory for the topology records. A model is tens of small records per
// face, each made and freed on its own; taking each from the general heap
// costs a call, a header per record and records of one kind scattered among
// everything else. The pool keeps each size (in steps of 8 bytes up to
// kLargest) in chunks of its own, hands blocks out through a cache per
// thread, and gives memory back to the system as soon as the last block
// taken from it comes back.
//
// The first kLoneChunks chunks of a size are mapped one by one, so that a
// small model holds little; past those, a size takes its chunks kSlabChunks
// at a time from a slab mapped with large pages, as a large model would
// otherwise spend much of its build on the first touch of each small page.
// A lone chunk has its pages made present a window at a time as its blocks
// are first handed out, one call per window in place of a fault per page;
// a small model then needs no slab, whose first touch clears a whole large
// page of which it would use a fraction.
// A lone chunk goes back to the system when its last block does; a slab
// when the last block of all its chunks does.
//
// Any thread may free a block any other thread took: a freed block goes to
// the freeing thread's cache, and a cache that grows past its bound, or
// whose thread ends, hands its blocks back to their chunks under the size's
// lock. Blocks a thread keeps cached hold their chunks; flushThreadCache
// hands them back (TopModel::deleteAll calls it once a model is gone).
//
// Built with the address sanitizer, records bypass the pool (PooledRecord
// takes them from the global heap), so that the sanitizer sees each record's
// lifetime.

#include <cstddef>
#include <cstdint>

namespace nmt {

class RecordPool {
 public:
  static constexpr size_t kGrain = 8;
  static constexpr size_t kLargest = 512;
  static constexpr size_t kChunkBytes = size_t{256} * 1024;
  static constexpr size_t kSlabChunks = 8;
  static constexpr size_t kLoneChunks = 2;

  // A block of at least size bytes aligned to 8; a size above kLargest comes
  // from the global heap. Throws std::bad_alloc when memory runs out.
  static void* allocate(size_t size);
  // Gives back a block from allocate with the size it was asked for.
  static void release(void* block, size_t size) noexcept;
  // Hands the calling thread's cached blocks back to their chunks, freeing
  // each chunk left with no block taken.
  static void flushThreadCache() noexcept;
  // Chunks the pool holds from the system now, all sizes together (a slab
  // counts as kSlabChunks).
  static int64_t chunksHeld() noexcept;
};

// Base of a record class whose objects come from the pool (delete of a
// derived record through a base pointer still names the right size: the
// deleting destructor passes the object's own).
struct PooledRecord {
#if defined(__SANITIZE_ADDRESS__)
  static constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  static constexpr bool kPooled = false;
#else
  static constexpr bool kPooled = true;
#endif
#else
  static constexpr bool kPooled = true;
#endif

  static void* operator new(size_t size) {
    if constexpr (kPooled) return RecordPool::allocate(size);
    return ::operator new(size);
  }
  static void operator delete(void* block, size_t size) noexcept {
    if constexpr (kPooled)
      RecordPool::release(block, size);
    else
      ::operator delete(block);
  }
};

}  // namespace nmt
