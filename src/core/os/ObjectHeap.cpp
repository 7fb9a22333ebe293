#include "core/os/ObjectHeap.h"

#include <mimalloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "core/os/SharedLibrary.h"

// VANDRILE_MIMALLOC_LIBRARY, the allocator's library as the loader finds it
// (its soname), comes from the build (src/core/os/CMakeLists.txt).

namespace {

// Sizes go up to a multiple of the alignment: blocks of such a size start at
// such a multiple in the allocator's pages, so an aligned request never
// takes its slow path.
constexpr std::size_t alignedSize(std::size_t size) noexcept {
  return (size + ObjectHeap::kAlignment - 1) & ~(ObjectHeap::kAlignment - 1);
}

// The entry points blocks are taken and given back through: the allocator's
// own, or the C library's in their place.
struct Entries {
  // Blocks of at most kSmallBlock bytes, their size a multiple of the
  // alignment: the allocator's pages hold such blocks at such multiples
  // (every size class up to 64 bytes is exact, every larger one a multiple
  // of 16), so its plain entry point gives aligned blocks without the
  // aligned one's checks.
  decltype(&mi_malloc) allocateSmall;
  decltype(&mi_malloc_aligned) allocate;
  decltype(&mi_free) release;
  decltype(&mi_collect) collect;
  decltype(&mi_is_in_heap_region) holds;
  bool fromAllocator;
};

// The largest block the plain entry point serves (the allocator's own
// small-object bound).
constexpr std::size_t kSmallBlock = 1024;

void* heapAllocateSmall(std::size_t size) noexcept {
  return std::aligned_alloc(ObjectHeap::kAlignment, size);
}
void* heapAllocate(std::size_t size, std::size_t alignment) noexcept {
  return std::aligned_alloc(alignment, size);
}
void heapRelease(void* block) noexcept {
  std::free(block);
}
void heapCollect(bool) noexcept {}
bool heapHolds(const void*) noexcept {
  return false;
}

// How long empty pages stay with the allocator before going back (ms).
constexpr long kKeepEmptyMs = 10000;

template <typename Entry>
bool find(const SharedLibrary& library, const char* name, Entry& entry) {
  std::string error;
  entry = reinterpret_cast<Entry>(library.symbol(name, error));
  return entry != nullptr;
}

// Loads the allocator's library, keeping its symbols (its malloc among them)
// to itself, and stays with the C library when it is missing or incomplete.
Entries load() {
  const Entries heap{&heapAllocateSmall, &heapAllocate, &heapRelease,
                     &heapCollect,       &heapHolds,    false};
  std::string error;
  SharedLibrary library = SharedLibrary::load(VANDRILE_MIMALLOC_LIBRARY, error);
  if (!library.isLoaded()) return heap;
  Entries found{};
  if (!find(library, "mi_malloc", found.allocateSmall) ||
      !find(library, "mi_malloc_aligned", found.allocate) ||
      !find(library, "mi_free", found.release) || !find(library, "mi_collect", found.collect) ||
      !find(library, "mi_is_in_heap_region", found.holds))
    return heap;
  // Empty pages and segments go back to the system ten seconds after they
  // empty, not after the allocator's default of a few milliseconds: a
  // program that frees a model and builds or reads the next one (a document
  // closed and another opened, a file read again) then reuses pages already
  // touched. A fresh page costs a fault, and a model of 10^5 faces built in
  // fresh pages took 1.5 to 2 times as long as in reused ones.
  decltype(&mi_option_set) setOption = nullptr;
  if (find(library, "mi_option_set", setOption)) {
    setOption(mi_option_decommit_delay, kKeepEmptyMs);
    setOption(mi_option_segment_decommit_delay, kKeepEmptyMs);
    // The allocator asks the system for large (2 MiB) pages where it can
    // (transparent huge pages, which the system grants on request): a large
    // model's records are read in no order (a face's neighbours were made
    // at any time before it), and with 4 KiB pages nearly every such read
    // also misses the address translation cache. A model of 10^5 faces built
    // in no order took a sixth less time; the resident size of a small
    // process grows by about 1 MB.
    setOption(mi_option_large_os_pages, 1);
  }
  found.fromAllocator = true;
  // Blocks outlive any owner here: the library stays until the process ends.
  library.keepLoaded();
  return found;
}

// Every allocation asks for the entries: once loaded, a plain load of this
// pointer answers, without the guard of a function's static.
std::atomic<const Entries*> loadedEntries{nullptr};

[[gnu::noinline]] const Entries& loadEntries() {
  static const Entries loaded = load();
  loadedEntries.store(&loaded, std::memory_order_release);
  return loaded;
}

inline const Entries& entries() {
  const Entries* loaded = loadedEntries.load(std::memory_order_acquire);
  return loaded != nullptr ? *loaded : loadEntries();
}

}  // namespace

void* ObjectHeap::allocate(std::size_t size) {
  if constexpr (kSanitized) return ::operator new(size);
  const std::size_t bytes = alignedSize(size);
  const Entries& heap = entries();
  void* block = bytes <= kSmallBlock ? heap.allocateSmall(bytes) : heap.allocate(bytes, kAlignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void ObjectHeap::release(void* block, std::size_t size) noexcept {
  if constexpr (kSanitized) {
    ::operator delete(block, size);
  } else {
    (void)size;
    entries().release(block);
  }
}

void ObjectHeap::collect() noexcept {
  if constexpr (!kSanitized) entries().collect(false);
}

bool ObjectHeap::fromGlobalHeap() noexcept {
  if constexpr (kSanitized) return true;
  return !entries().fromAllocator;
}

bool ObjectHeap::holds(const void* block) noexcept {
  if constexpr (kSanitized) return false;
  return entries().holds(block);
}
