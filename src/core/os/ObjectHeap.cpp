#include "core/os/ObjectHeap.h"

#include <mimalloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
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
  decltype(&mi_option_set) setOption;
  decltype(&mi_option_get) getOption;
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

// Each range offered to the allocator for large pages starts at a multiple
// of this: of a large page (2 MiB), and of the allocator's segments (32 or
// 64 MiB by version), which it finds by masking a block's address.
constexpr std::uintptr_t kRangeAlignment = std::uintptr_t{64} << 20;
// Where the ranges are asked for: from 1 TiB up, below the end of what the
// allocator's table of its segments covers (ObjectHeap::kRangeLimit); a
// range above it would hold blocks that the table does not know.
constexpr std::uintptr_t kRangeHint = std::uintptr_t{1} << 40;
constexpr std::uintptr_t kRangeLimit = ObjectHeap::kRangeLimit;
// The first range: eight of the allocator's segments, enough for a model of
// some 2·10^5 faces (about 1.2 kB a face) before the heap takes more.
constexpr std::uintptr_t kFirstRangeBytes = std::uintptr_t{256} << 20;
constexpr std::uintptr_t kRangeMostBytes = std::uintptr_t{2} << 40;

constexpr std::uintptr_t alignedRange(std::uintptr_t size) noexcept {
  return (size + kRangeAlignment - 1) & ~(kRangeAlignment - 1);
}

// The ranges of address space the allocator places its segments in, advised
// to take large (2 MiB) pages. A large model's records are read in no order
// (a face's neighbours were made at any time before it), and with 4 KiB pages
// nearly every such read also misses the address translation cache: a model
// of 10^5 faces built in no order took a sixth less time in large pages.
//
// The allocator's own option for large pages is not used: it advises each
// range it maps and from then on counts that memory as pinned, which it never
// decommits, so the pages of freed models stayed resident for the process's
// life (2·10^6 freed blocks of 96 bytes held 210 MB where 19 MB remained
// without it). A range handed over as ordinary, not yet committed memory is
// committed and decommitted like any other (mprotect, then
// madvise(MADV_DONTNEED) once pages stay empty), and the advice stays with
// the range, so pages freed go back to the system and those used again come
// back as large pages. A range is address space only (no access, no reserved
// swap) until the allocator commits its parts.
//
// Address space is taken as the heap fills, not at once: a process under a
// limit on its address space (RLIMIT_AS, as batch systems set) keeps the
// room it has for everything else. The first range is kFirstRangeBytes;
// while ranges are open the allocator maps no memory of its own
// (mi_option_limit_os_alloc), so a block finds no room once they are full,
// and the heap then offers a range twice the size of the last one (or as
// large as the block asks, up to the machine's memory), next to the last
// where the address space is free. The heap's address space so stays within
// about twice what its segments take, plus the first range.
//
// The ranges stay open until none can be had (the address space is used up,
// or the allocator's table of ranges is full): from then on the allocator
// maps memory of its own, with ordinary pages, as it does where the system
// refuses the advice for large pages.
class LargePageRanges {
 public:
  // Offers the first range and keeps the allocator within the ranges; does
  // nothing when the system refuses the advice for large pages.
  void open(decltype(&mi_manage_os_memory) manage, decltype(&mi_option_set) setOption) noexcept {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return;
    const std::uintptr_t memory = static_cast<std::uintptr_t>(pages) * pageSize;
    manage_ = manage;
    setOption_ = setOption;
    mostBytes_ = alignedRange(memory < kRangeMostBytes ? memory : kRangeMostBytes);
    nextBytes_ = kFirstRangeBytes < mostBytes_ ? kFirstRangeBytes : mostBytes_;
    if (!offer(nextBytes_)) return;
    open_ = true;
    setOption_(mi_option_limit_os_alloc, 1);
  }

  // Takes a block of bytes after the allocator found no room for it: offers
  // a further range and takes the block again, or has the allocator map
  // memory of its own. Null when memory is out.
  template <typename Take>
  void* takeBeyond(std::size_t bytes, const Take& take) {
    const std::lock_guard<std::mutex> guard(lock_);
    // The allocator maps memory of its own already: memory is out.
    if (!open_) return nullptr;
    // Another thread may have offered a range, or freed segments, meanwhile.
    if (void* block = take()) return block;
    const std::uintptr_t least = alignedRange(bytes) + kRangeAlignment;
    if (least <= mostBytes_) {
      if (offer(least)) {
        if (void* block = take()) return block;
      } else {
        // No range can be had: the allocator maps memory of its own from
        // now on.
        open_ = false;
        setOption_(mi_option_limit_os_alloc, 0);
        return take();
      }
    }
    // A block larger than any range (or one that found no room even in a
    // fresh range): the allocator maps it with memory of its own.
    setOption_(mi_option_limit_os_alloc, 0);
    void* block = take();
    setOption_(mi_option_limit_os_alloc, 1);
    return block;
  }

 private:
  // Offers a range of nextBytes_, or of least bytes where that cannot be
  // had; the next range after it is twice its size.
  bool offer(std::uintptr_t least) noexcept {
    std::uintptr_t size = nextBytes_ > least ? nextBytes_ : least;
    if (!offerRange(size) && (size == least || !offerRange(size = least))) return false;
    nextBytes_ = size < mostBytes_ / 2 ? 2 * size : mostBytes_;
    return true;
  }

  // Maps size bytes (a multiple of kRangeAlignment) of address space, at the
  // hint or near it, advises them to take large pages and hands them to the
  // allocator.
  bool offerRange(std::uintptr_t size) noexcept {
    void* mapped = mmap(reinterpret_cast<void*>(hint_), size + kRangeAlignment, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return false;
    const auto first = reinterpret_cast<std::uintptr_t>(mapped);
    if (first + size + kRangeAlignment > kRangeLimit) {
      munmap(mapped, size + kRangeAlignment);
      return false;
    }
    const std::uintptr_t start = (first + kRangeAlignment - 1) & ~(kRangeAlignment - 1);
    if (start > first) munmap(mapped, start - first);
    if (first + kRangeAlignment > start)
      munmap(reinterpret_cast<void*>(start + size), first + kRangeAlignment - start);
    void* range = reinterpret_cast<void*>(start);
    if (madvise(range, size, MADV_HUGEPAGE) != 0 ||
        !manage_(range, size, /*is_committed=*/false, /*is_large=*/false, /*is_zero=*/true, -1)) {
      munmap(range, size);
      return false;
    }
    hint_ = start + size;
    return true;
  }

  std::mutex lock_;
  decltype(&mi_manage_os_memory) manage_ = nullptr;
  decltype(&mi_option_set) setOption_ = nullptr;
  std::uintptr_t mostBytes_ = 0;
  std::uintptr_t nextBytes_ = 0;
  std::uintptr_t hint_ = kRangeHint;
  // The allocator takes its segments from the ranges alone.
  bool open_ = false;
};

// Constant-initialised: blocks may be taken while other statics are made.
constinit LargePageRanges largePageRanges;

template <typename Entry>
bool find(const SharedLibrary& library, const char* name, Entry& entry) {
  std::string error;
  entry = reinterpret_cast<Entry>(library.symbol(name, error));
  return entry != nullptr;
}

// Loads the allocator's library, keeping its symbols (its malloc among them)
// to itself, and stays with the C library when it is missing or incomplete.
Entries load() {
  const Entries heap{&heapAllocateSmall, &heapAllocate, &heapRelease, &heapCollect,
                     &heapHolds,         nullptr,       nullptr,      false};
  std::string error;
  const bool loadedBefore = SharedLibrary::isInProcess(VANDRILE_MIMALLOC_LIBRARY);
  SharedLibrary library = SharedLibrary::load(VANDRILE_MIMALLOC_LIBRARY, error);
  if (!library.isLoaded()) return heap;
  Entries found{};
  if (!find(library, "mi_malloc", found.allocateSmall) ||
      !find(library, "mi_malloc_aligned", found.allocate) ||
      !find(library, "mi_free", found.release) || !find(library, "mi_collect", found.collect) ||
      !find(library, "mi_is_in_heap_region", found.holds) ||
      !find(library, "mi_option_set", found.setOption) ||
      !find(library, "mi_option_get", found.getOption))
    return heap;
  // Empty pages and segments go back to the system ten seconds after they
  // empty, not after the allocator's default of a few milliseconds: a
  // program that frees a model and builds or reads the next one (a document
  // closed and another opened, a file read again) then reuses pages already
  // touched. A fresh page costs a fault, and a model of 10^5 faces built in
  // fresh pages took 1.5 to 2 times as long as in reused ones.
  found.setOption(mi_option_decommit_delay, kKeepEmptyMs);
  found.setOption(mi_option_segment_decommit_delay, kKeepEmptyMs);
  // The option that keeps the allocator within the ranges holds for every
  // user of its library in the process: they are offered only where this
  // heap is the library's one user (none loaded it before, as a preloaded
  // malloc would have).
  decltype(&mi_manage_os_memory) manage = nullptr;
  if (!loadedBefore && find(library, "mi_manage_os_memory", manage))
    largePageRanges.open(manage, found.setOption);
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

inline void* take(const Entries& heap, std::size_t bytes) noexcept {
  return bytes <= kSmallBlock ? heap.allocateSmall(bytes)
                              : heap.allocate(bytes, ObjectHeap::kAlignment);
}

// The allocator found no room for the block.
[[gnu::noinline, gnu::cold]] void* takeBeyondRanges(const Entries& heap, std::size_t bytes) {
  void* block = largePageRanges.takeBeyond(bytes, [&] { return take(heap, bytes); });
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* ObjectHeap::allocate(std::size_t size) {
  if constexpr (kSanitized) return ::operator new(size);
  const std::size_t bytes = alignedSize(size);
  const Entries& heap = entries();
  void* block = take(heap, bytes);
  return block != nullptr ? block : takeBeyondRanges(heap, bytes);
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

long ObjectHeap::setEmptyPageDelay(long milliseconds) noexcept {
  if constexpr (kSanitized) return 0;
  const Entries& heap = entries();
  if (heap.setOption == nullptr) return 0;
  const long replaced = heap.getOption(mi_option_decommit_delay);
  heap.setOption(mi_option_decommit_delay, milliseconds);
  heap.setOption(mi_option_segment_decommit_delay, milliseconds);
  return replaced;
}

bool ObjectHeap::fromGlobalHeap() noexcept {
  if constexpr (kSanitized) return true;
  return !entries().fromAllocator;
}

bool ObjectHeap::holds(const void* block) noexcept {
  if constexpr (kSanitized) return false;
  return entries().holds(block);
}
