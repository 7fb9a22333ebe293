#include "core/os/ObjectHeap.h"

#include <mimalloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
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

// The range offered to the allocator for large pages starts at a multiple of
// this: of a large page (2 MiB), and of the allocator's segments (32 or 64
// MiB by version), which it finds by masking a block's address.
constexpr std::uintptr_t kRangeAlignment = std::uintptr_t{64} << 20;
// Where the range is asked for: the allocator's table of its segments covers
// the first 40 TiB of the address space (its own mappings start at 4 TiB),
// and a range above it would hold blocks that the table does not know.
constexpr std::uintptr_t kRangeHint = std::uintptr_t{1} << 40;
constexpr std::uintptr_t kRangeLimit = std::uintptr_t{40} << 40;
constexpr std::uintptr_t kRangeMostBytes = std::uintptr_t{2} << 40;

// Gives the allocator a range of address space as large as the machine's
// memory, advised to take large (2 MiB) pages, in which it places its
// segments before it asks the system for more. A large model's records are
// read in no order (a face's neighbours were made at any time before it),
// and with 4 KiB pages nearly every such read also misses the address
// translation cache: a model of 10^5 faces built in no order took a sixth
// less time in large pages.
//
// The allocator's own option for large pages is not used: it advises each
// range it maps and from then on counts that memory as pinned, which it never
// decommits, so the pages of freed models stayed resident for the process's
// life (2·10^6 freed blocks of 96 bytes held 210 MB where 19 MB remained
// without it). A range handed over as ordinary, not yet committed memory is
// committed and decommitted like any other (mprotect, then
// madvise(MADV_DONTNEED) once pages stay empty), and the advice stays with
// the range, so pages freed go back to the system and those used again come
// back as large pages. The range is address space only (no access, no
// reserved swap) until the allocator commits its parts; beyond it the
// allocator maps memory of its own with ordinary pages.
void offerLargePages(decltype(&mi_manage_os_memory) manage) noexcept {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return;
  const std::uintptr_t memory = static_cast<std::uintptr_t>(pages) * pageSize;
  const std::uintptr_t size =
      ((memory < kRangeMostBytes ? memory : kRangeMostBytes) + kRangeAlignment - 1) &
      ~(kRangeAlignment - 1);
  void* mapped = mmap(reinterpret_cast<void*>(kRangeHint), size + kRangeAlignment, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return;
  const auto first = reinterpret_cast<std::uintptr_t>(mapped);
  if (first + size + kRangeAlignment > kRangeLimit) {
    munmap(mapped, size + kRangeAlignment);
    return;
  }
  const std::uintptr_t start = (first + kRangeAlignment - 1) & ~(kRangeAlignment - 1);
  if (start > first) munmap(mapped, start - first);
  if (first + kRangeAlignment > start)
    munmap(reinterpret_cast<void*>(start + size), first + kRangeAlignment - start);
  void* range = reinterpret_cast<void*>(start);
  // Without large pages in the system (advice refused), the allocator's own
  // mappings serve as well.
  if (madvise(range, size, MADV_HUGEPAGE) != 0 ||
      !manage(range, size, /*is_committed=*/false, /*is_large=*/false, /*is_zero=*/true, -1)) {
    munmap(range, size);
  }
}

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
  decltype(&mi_manage_os_memory) manage = nullptr;
  if (find(library, "mi_manage_os_memory", manage)) offerLargePages(manage);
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
