#include "core/os/ObjectHeap.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <mimalloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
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
  auto* at = static_cast<unsigned char*>(ObjectHeap::allocate(bytes));
  std::memset(at, fill, bytes);
  return {at, bytes, fill};
}

// The block still holds the bytes it was filled with: no other block
// overlaps it.
bool intact(const Block& b) {
  for (size_t i = 0; i < b.bytes; ++i)
    if (b.at[i] != b.fill) return false;
  return true;
}

// Blocks of every size the records and their sets use, and beyond: each
// aligned for any object, from the allocator's pages unless the build routes
// them to the global heap, and none overlapping another.
TEST(ObjectHeap, BlocksOfEverySizeAreAlignedAndDisjoint) {
  const size_t sizes[] = {1, 8, 12, 24, 40, 56, 72, 104, 136, 512, 1000, 4096, 70000, 3 << 20};
  std::vector<Block> blocks;
  unsigned char fill = 1;
  for (size_t bytes : sizes) {
    const int count = bytes > 100000 ? 2 : 300;
    for (int i = 0; i < count; ++i, ++fill) blocks.push_back(take(bytes, fill));
  }
  for (const Block& b : blocks) {
    SCOPED_TRACE(b.bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.at) % ObjectHeap::kAlignment, 0u);
    EXPECT_EQ(ObjectHeap::holds(b.at), !ObjectHeap::fromGlobalHeap());
    ASSERT_TRUE(intact(b));
  }
  for (const Block& b : blocks) ObjectHeap::release(b.at, b.bytes);
  ObjectHeap::collect();
}

// The allocator serves the object heap alone: the process's malloc and
// operator new stay the C library's, for the library's own code as for
// everything else in the process.
TEST(ObjectHeap, TheProcesssMallocAndOperatorNewStayTheCLibrarys) {
  if (ObjectHeap::kSanitized) {
    EXPECT_TRUE(ObjectHeap::fromGlobalHeap());
  } else {
    ASSERT_FALSE(ObjectHeap::fromGlobalHeap()) << "the allocator's library did not load";
  }
  void* fromMalloc = std::malloc(48);
  auto fromNew = std::make_unique<char[]>(48);
  std::vector<int> fromVector(12);
  void* ours = ObjectHeap::allocate(48);
  EXPECT_FALSE(ObjectHeap::holds(fromMalloc));
  EXPECT_FALSE(ObjectHeap::holds(fromNew.get()));
  EXPECT_FALSE(ObjectHeap::holds(fromVector.data()));
  EXPECT_EQ(ObjectHeap::holds(ours), !ObjectHeap::kSanitized);
  ObjectHeap::release(ours, 48);
  std::free(fromMalloc);
}

// A model may be freed on another thread than the one that built it: two
// threads take blocks and hand each other theirs to free, at once, while
// both keep taking. Every block keeps its bytes until it is freed.
TEST(ObjectHeap, ThreadsFreeEachOthersBlocksWhileTakingTheirOwn) {
  constexpr int kRounds = 200;
  constexpr int kPerRound = 200;
  std::mutex lock;
  std::vector<Block> handed[2];
  std::atomic<int> failures{0};
  auto work = [&](int self) {
    const int other = 1 - self;
    for (int round = 0; round < kRounds; ++round) {
      std::vector<Block> mine;
      for (int i = 0; i < kPerRound; ++i) {
        const size_t bytes = 8 + static_cast<size_t>((round * 7 + i * 13) % 300);
        mine.push_back(take(bytes, static_cast<unsigned char>(self * 100 + i % 90 + 1)));
      }
      std::vector<Block> theirs;
      {
        const std::lock_guard<std::mutex> guard(lock);
        handed[other].insert(handed[other].end(), mine.begin(), mine.end());
        theirs.swap(handed[self]);
      }
      for (const Block& b : theirs) {
        if (!intact(b)) failures.fetch_add(1);
        ObjectHeap::release(b.at, b.bytes);
      }
    }
  };
  std::thread first(work, 0);
  std::thread second(work, 1);
  first.join();
  second.join();
  for (const std::vector<Block>& left : handed)
    for (const Block& b : left) {
      if (!intact(b)) failures.fetch_add(1);
      ObjectHeap::release(b.at, b.bytes);
    }
  EXPECT_EQ(failures.load(), 0);
}

// The process's resident bytes (/proc/self/statm).
int64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t total = 0;
  int64_t resident = 0;
  statm >> total >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Of the pages that hold the blocks, the share resident now (mincore).
double residentShare(const std::vector<void*>& blocks, size_t blockSize) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  std::vector<uintptr_t> pages;
  for (void* block : blocks) {
    const auto at = reinterpret_cast<uintptr_t>(block);
    for (uintptr_t p = at & ~(page - 1); p < at + blockSize; p += page) pages.push_back(p);
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  size_t resident = 0;
  for (uintptr_t p : pages) {
    unsigned char state = 0;
    if (mincore(reinterpret_cast<void*>(p), page, &state) == 0 && (state & 1) != 0) ++resident;
  }
  return static_cast<double>(resident) / static_cast<double>(pages.size());
}

// The flags of the mapping that holds the address (/proc/self/smaps's
// VmFlags line), empty when no mapping holds it.
std::string mappingFlags(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t from = 0;
    uintptr_t to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
      inside = from <= at && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return {};
}

// The bytes of the mappings advised to take large pages (those whose
// VmFlags in /proc/self/smaps show hg).
int64_t advisedBytes() {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  int64_t size = 0;
  int64_t total = 0;
  while (std::getline(smaps, line)) {
    uintptr_t from = 0;
    uintptr_t to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
      size = static_cast<int64_t>(to - from);
    } else if (line.rfind("VmFlags:", 0) == 0 && line.find(" hg") != std::string::npos) {
      total += size;
    }
  }
  return total;
}

// The fault: with the allocator's own large-page option its memory counted
// as pinned, and the pages of freed blocks stayed resident for the process's
// life. Blocks in large pages, freed and collected once the (shortened) delay
// passed, give their pages back (none of the pages that held them stays
// resident, and the process is no larger than before them); a second round
// takes memory again and gives it back again.
TEST(ObjectHeap, FreedPagesGoBackToTheSystemAndLargePagesStay) {
  if (ObjectHeap::fromGlobalHeap()) GTEST_SKIP() << "the blocks come from the global heap";
  struct DelayKept {
    long kept = ObjectHeap::setEmptyPageDelay(0);
    ~DelayKept() { ObjectHeap::setEmptyPageDelay(kept); }
  } delay;
  EXPECT_EQ(delay.kept, 10000) << "the product's delay";
  constexpr size_t kBlocks = 1'000'000;
  constexpr size_t kSize = 96;
  constexpr int64_t kBytes = kBlocks * kSize;
  std::vector<void*> blocks(kBlocks, nullptr);  // touched before the first reading
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ObjectHeap::collect();
    const int64_t before = residentBytes();
    for (void*& block : blocks) {
      block = ObjectHeap::allocate(kSize);
      std::memset(block, round + 1, kSize);
    }
    const int64_t full = residentBytes();
    EXPECT_GT(residentShare(blocks, kSize), 0.99);
    // The heap's memory is still advised to take large pages, where the
    // system has them.
    if (std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled")) {
      const std::string flags = mappingFlags(blocks[kBlocks / 2]);
      EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
    }
    for (void* block : blocks) ObjectHeap::release(block, kSize);
    ObjectHeap::collect();
    EXPECT_LT(residentShare(blocks, kSize), 0.01);
    const int64_t after = residentBytes();
    EXPECT_LT(after - before, kBytes / 10)
        << "resident before " << before << ", full " << full << ", after " << after;
  }
}

// True when the address space has a hard limit, which a test cannot raise.
bool hardAddressLimit() {
  rlimit limit{};
  return getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_max != RLIM_INFINITY;
}

// The process's address space now and `extra` bytes more.
rlim_t sizeNowPlus(int64_t extra) {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0;
  statm >> size;
  return static_cast<rlim_t>(size * sysconf(_SC_PAGESIZE) + extra);
}

// Sets the process's limit on address space: 0, else the code a death test's
// process exits with (10 unread, 12 unset).
int limitAddressSpace(rlim_t room) {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return 10;
  limit.rlim_cur = room;
  return setrlimit(RLIMIT_AS, &limit) != 0 ? 12 : 0;
}

// The fault: the heap's first use took address space as large as the
// machine's memory, so under a limit on address space with that much room
// and 2 GiB more, as batch systems set, a 4 GiB malloc after one heap block
// failed. Runs in a process of its own (the heap is first used there, after
// the limit is set).
int firstBlockThenLargeMallocUnderALimit() {
  const int64_t memory = static_cast<int64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
  if (const int failed = limitAddressSpace(sizeNowPlus(memory + (int64_t{2} << 30)))) {
    return failed;
  }
  void* block = ObjectHeap::allocate(96);
  void* volatile large = std::malloc(size_t{4} << 30);
  if (large == nullptr) return 1;
  std::free(large);
  ObjectHeap::release(block, 96);
  return 0;
}

TEST(ObjectHeapDeathTest, AFirstBlockLeavesALimitedAddressSpaceItsRoom) {
  if (ObjectHeap::kSanitized) GTEST_SKIP() << "a sanitizer reserves address space of its own";
  if (hardAddressLimit()) GTEST_SKIP() << "the process's address space has a hard limit already";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(firstBlockThenLargeMallocUnderALimit()), ::testing::ExitedWithCode(0), "");
}

// Under a tight limit on address space the heap serves blocks until the room
// is used up, past its first range, and then throws std::bad_alloc: it
// neither ends the process nor stops short while room is left.
int fillALimitedAddressSpace() {
  constexpr size_t kSize = 64 << 10;
  const rlim_t room = sizeNowPlus(int64_t{768} << 20);
  std::vector<void*> blocks;
  blocks.reserve(room / kSize);  // no growth of its own under the limit
  if (const int failed = limitAddressSpace(room)) return failed;
  try {
    for (;;) blocks.push_back(ObjectHeap::allocate(kSize));
  } catch (const std::bad_alloc&) {
  }
  const size_t held = blocks.size() * kSize;
  for (void* block : blocks) ObjectHeap::release(block, kSize);
  return held >= (size_t{448} << 20) ? 0 : 1;
}

TEST(ObjectHeapDeathTest, UnderATightAddressLimitTheHeapFillsTheRoomThenThrows) {
  if (ObjectHeap::kSanitized) GTEST_SKIP() << "a sanitizer reserves address space of its own";
  if (hardAddressLimit()) GTEST_SKIP() << "the process's address space has a hard limit already";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(fillALimitedAddressSpace()), ::testing::ExitedWithCode(0), "");
}

// Where the allocator's library is in the process before the heap loads it
// (a malloc preloaded for the whole process), its other users keep the
// memory it maps of its own: the heap then keeps it to no ranges of its own.
int anotherUserTakesALargeBlock() {
  void* library = dlopen(VANDRILE_MIMALLOC_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) return 10;
  auto* allocate = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
  auto* release = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
  if (allocate == nullptr || release == nullptr) return 11;
  void* block = ObjectHeap::allocate(96);
  void* large = allocate(size_t{1} << 30);
  if (large == nullptr) return 1;
  release(large);
  ObjectHeap::release(block, 96);
  return 0;
}

TEST(ObjectHeapDeathTest, AnAllocatorAlreadyInTheProcessKeepsMappingMemoryOfItsOwn) {
  if (ObjectHeap::kSanitized) GTEST_SKIP() << "the blocks come from the global heap";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(anotherUserTakesALargeBlock()), ::testing::ExitedWithCode(0), "");
}

// The heap takes address space as it fills: threads holding blocks well past
// its first range still get them in memory advised to take large pages, and
// the advised address space stays within a small multiple of what they hold.
TEST(ObjectHeap, GrowsPastItsFirstRangeInLargePageAdvisedMemory) {
  if (ObjectHeap::fromGlobalHeap()) GTEST_SKIP() << "the blocks come from the global heap";
  constexpr size_t kSize = 8 << 20;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 24;
  constexpr int64_t kHeld = int64_t{kSize} * kThreads * kPerThread;
  std::vector<void*> blocks[kThreads];
  std::vector<std::thread> threads;
  for (auto& mine : blocks)
    threads.emplace_back([&mine] {
      for (int i = 0; i < kPerThread; ++i) mine.push_back(ObjectHeap::allocate(kSize));
    });
  for (std::thread& thread : threads) thread.join();
  const bool advice = std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled");
  for (const auto& mine : blocks)
    for (void* block : mine) {
      EXPECT_TRUE(ObjectHeap::holds(block));
      if (advice) {
        const std::string flags = mappingFlags(block);
        EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
      }
    }
  if (advice) {
    const int64_t advised = advisedBytes();
    EXPECT_GE(advised, kHeld);
    EXPECT_LE(advised, 4 * kHeld) << "bytes advised for large pages";
  }
  for (const auto& mine : blocks)
    for (void* block : mine) ObjectHeap::release(block, kSize);
  ObjectHeap::collect();
}

// The heap offers the allocator ranges only below kRangeLimit, as the
// allocator's table of its segments ends there: a range handed to the
// allocator just below that end serves blocks that the allocator knows as
// its own (mi_is_in_heap_region). Runs in a process of its own, where the
// allocator is loaded here and takes its blocks from that range alone.
int aRangeJustBelowTheLimitIsTheAllocators() {
  void* library = dlopen(VANDRILE_MIMALLOC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return 10;
  auto* manage = reinterpret_cast<bool (*)(void*, size_t, bool, bool, bool, int)>(
      dlsym(library, "mi_manage_os_memory"));
  auto* setOption = reinterpret_cast<void (*)(int, long)>(dlsym(library, "mi_option_set"));
  auto* allocate = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
  auto* release = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
  auto* holds = reinterpret_cast<bool (*)(const void*)>(dlsym(library, "mi_is_in_heap_region"));
  if (!manage || !setOption || !allocate || !release || !holds) return 11;
  constexpr uintptr_t kAligned = uintptr_t{64} << 20;
  constexpr uintptr_t kSize = uintptr_t{256} << 20;
  const uintptr_t start = ObjectHeap::kRangeLimit - kSize;
  void* mapped = mmap(reinterpret_cast<void*>(start), kSize, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
  if (mapped != reinterpret_cast<void*>(start) || start % kAligned != 0) return 12;
  if (!manage(mapped, kSize, /*is_committed=*/false, /*is_large=*/false, /*is_zero=*/true, -1)) {
    return 13;
  }
  // mi_option_limit_os_alloc: the allocator maps no memory of its own.
  setOption(mi_option_limit_os_alloc, 1);
  void* block = allocate(1 << 20);
  if (block == nullptr) return 14;
  const auto at = reinterpret_cast<uintptr_t>(block);
  if (at < start || at >= start + kSize) return 15;
  const bool known = holds(block);
  release(block);
  return known ? 0 : 1;
}

TEST(ObjectHeapDeathTest, TheRangesLieWhereTheAllocatorKnowsItsBlocks) {
  if (ObjectHeap::kSanitized) GTEST_SKIP() << "the blocks come from the global heap";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(aRangeJustBelowTheLimitIsTheAllocators()), ::testing::ExitedWithCode(0),
              "");
}

}  // namespace
