#pragma once

// Memory for the many small objects that are made and freed one by one:
// topology records, their list nodes and use sets, attributes and attribute
// sets. They come from mimalloc, used through its own interface: blocks of
// one size share pages of their own, each thread takes blocks from its own
// heap without a lock, any thread may free a block any other thread took,
// and pages left empty go back to the system at the first collect (or the
// allocator's own work) ten seconds after they empty. The allocator places
// its pages in large (2 MiB) pages where the system grants them, and those
// go back as well (ObjectHeap.cpp says how).
//
// The process's malloc and operator new stay the C library's. The
// allocator's library also defines malloc, free and operator new; linked
// like any other library it would stand in front of the C library for every
// caller in the process (the Java virtual machine, the test programs, the
// peers of the benchmarks). It is therefore loaded on first use with its
// symbols kept to itself, and only its own entry points are called.
//
// Built with a sanitizer (address or thread), every block comes from the
// global operator new and goes back through the sized operator delete, so
// that the sanitizer sees each object's lifetime: a use after free of a
// record, a double free, a release with another size than the object's and
// a leak are reported as for any heap object. A sanitizer cannot see inside
// the allocator's pages, so routing around it there would leave the product's
// allocation path unchecked. When the allocator's library cannot be loaded,
// blocks come from the C library (fromGlobalHeap()).

#include <cstddef>

class ObjectHeap {
 public:
  // Every block is aligned for any object, as operator new's are.
  static constexpr std::size_t kAlignment = 16;
  // The end of the address space in which the heap offers the allocator
  // ranges of its own: the allocator's table of its segments covers the
  // first 20 TiB (mimalloc 2.0; later versions cover more), and it knows
  // no block beyond (mi_is_in_heap_region answers false for it).
  static constexpr std::size_t kRangeLimit = std::size_t{20} << 40;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  static constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  static constexpr bool kSanitized = true;
#else
  static constexpr bool kSanitized = false;
#endif
#else
  static constexpr bool kSanitized = false;
#endif

  // A block of at least size bytes aligned to kAlignment. Throws
  // std::bad_alloc when memory runs out.
  static void* allocate(std::size_t size);
  // Gives back a block from allocate, on any thread; size is the size it was
  // asked for.
  static void release(void* block, std::size_t size) noexcept;
  // Gives the calling thread's empty pages back to the allocator's store,
  // and the pages empty for longer than the delay back to the system (a
  // model's deleteAll calls it).
  static void collect() noexcept;
  // Sets how long pages left empty stay with the allocator before a collect
  // gives them back (10,000 ms unless set; tests set it short) and returns
  // the delay it replaces; does nothing where the allocator is not loaded.
  static long setEmptyPageDelay(long milliseconds) noexcept;
  // True when the blocks come from the global heap: a sanitizer build, or a
  // process where the allocator's library could not be loaded.
  static bool fromGlobalHeap() noexcept;
  // True when block lies in the allocator's pages (never in a build whose
  // blocks come from the global heap).
  static bool holds(const void* block) noexcept;
};

// Base of a class whose objects come from the object heap (delete of a
// derived object through a base pointer still names the right size: the
// deleting destructor passes the object's own).
struct PoolAllocated {
  static void* operator new(std::size_t size) { return ObjectHeap::allocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept {
    ObjectHeap::release(block, size);
  }
};
