#pragma once

// Memory for many small objects of a few classes, each made and freed on its
// own (topology records, attributes and attribute sets). Taking each from
// the general heap costs a call, a header per object and objects of one
// class scattered among everything else. The pool keeps each size (in steps
// of 8 bytes up to kLargest) in chunks of its own and hands blocks out
// through a cache per thread.
//
// The first kLoneChunks chunks of a size are mapped one by one, so that a
// small user holds little; past those, a size takes its chunks kSlabChunks
// at a time from a slab mapped with large pages, as a large model would
// otherwise spend much of its build on the first touch of each small page.
// A lone chunk has its pages made present a window at a time as its blocks
// are first handed out, one call per window in place of a fault per page;
// a small model then needs no slab, whose first touch clears a whole large
// page of which it would use a fraction. A lone chunk kept whole and reused
// remembers how far its pages are present and asks only past that.
//
// A lone chunk whose last block comes back, or a slab whose chunks all have
// none taken, is kept for the next size that needs a chunk (any size; a kept
// slab also serves a size's lone chunk when no lone chunk is kept), up to
// kRetainedBytes in all. Past that bound it is still kept, up to lazyBound
// more, but its pages are advised free lazily: the system takes them back
// only when it runs short of memory, and until then touching them again
// costs no fault. Past both bounds it goes back to the system at once. A
// program that frees a large model and makes another (a file read, freed and
// read again) then reuses pages already touched instead of faulting in fresh
// ones, while freeing a model of any size gives back all but kRetainedBytes
// whenever the system needs the memory. Regions kept whole are reused before
// lazily freed ones. trim gives back everything kept.
//
// Any thread may free a block any other thread took: a freed block goes to
// the freeing thread's cache, and a cache that grows past its bound, or
// whose thread ends, hands its blocks back to their chunks under the size's
// lock. Blocks a thread keeps cached hold their chunks; flushThreadCache
// hands them back (a model's deleteAll calls it once the model is gone).
//
// Built with the address sanitizer, objects bypass the pool (PoolAllocated
// takes them from the global heap), so that the sanitizer sees each object's
// lifetime.

#include <cstddef>
#include <cstdint>

class BlockPool {
 public:
  static constexpr size_t kGrain = 8;
  static constexpr size_t kLargest = 512;
  static constexpr size_t kChunkBytes = size_t{256} * 1024;
  static constexpr size_t kSlabChunks = 8;
  static constexpr size_t kLoneChunks = 2;
  // Emptied chunks kept for reuse, all sizes together: the most the system
  // heap itself keeps at its top before giving memory back.
  static constexpr size_t kRetainedBytes = size_t{64} * 1024 * 1024;
  // The most lazyBound may be. By default lazyBound is a quarter of the
  // physical memory up to this: lazily freed pages cost the system no write
  // to take back, so keeping them only makes the process look larger until
  // it does, and a model that took more than that is rare enough to pay for
  // its pages afresh.
  static constexpr size_t kMostLazyBytes = size_t{4} * 1024 * 1024 * 1024;

  // A block of at least size bytes aligned to 8; a size above kLargest comes
  // from the global heap. Throws std::bad_alloc when memory runs out.
  static void* allocate(size_t size);
  // Gives back a block from allocate with the size it was asked for.
  static void release(void* block, size_t size) noexcept;
  // Hands the calling thread's cached blocks back to their chunks; a chunk
  // left with no block taken is kept or given back as above.
  static void flushThreadCache() noexcept;
  // Gives every kept empty chunk back to the system.
  static void trim() noexcept;
  // Chunks the pool holds from the system now, all sizes together, kept
  // empty chunks included (a slab counts as kSlabChunks).
  static int64_t chunksHeld() noexcept;
  // Of those, the empty chunks kept for reuse, lazily freed ones included.
  static int64_t chunksRetained() noexcept;
  // Of those, the ones whose pages are advised free lazily.
  static int64_t chunksRetainedLazily() noexcept;
  // Bytes of lone chunks the pool has asked the system to make present so
  // far, all sizes together.
  static int64_t bytesAskedPresent() noexcept;
  // The most bytes of emptied chunks kept lazily freed, and the default of
  // it (a quarter of the physical memory, at most kMostLazyBytes). Setting a
  // smaller bound gives back nothing already kept; trim does.
  static size_t lazyBound() noexcept;
  static void setLazyBound(size_t bytes) noexcept;
  static size_t defaultLazyBound() noexcept;
};

// Base of a class whose objects come from the pool (delete of a derived
// object through a base pointer still names the right size: the deleting
// destructor passes the object's own).
struct PoolAllocated {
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
    if constexpr (kPooled) return BlockPool::allocate(size);
    return ::operator new(size);
  }
  static void operator delete(void* block, size_t size) noexcept {
    if constexpr (kPooled)
      BlockPool::release(block, size);
    else
      ::operator delete(block);
  }
};
