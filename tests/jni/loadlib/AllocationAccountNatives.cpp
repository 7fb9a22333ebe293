// The leak account of the call-sequence test: of every block the sanitizer's allocator hands to a
// thread that joined the account for the library (a frame of its allocation stack is the
// library's), its address and size, until it is freed on any thread. A thread's
// account is the bytes of its blocks still live; it comes back to where it was once everything the
// thread made in between is freed. The Java VM allocates on other threads all the time (its
// compilers, its collector, and on the thread itself for its own ends), so the process-wide count
// (__sanitizer_get_current_allocated_bytes) moves by itself; a thread's account
// moves only with what the library allocated for that thread's calls.
// A second count keeps the part the library's own code allocated (its frame is the nearest to the
// allocation, the run-times aside): the scene sequences draw, and the GL driver, X and the font
// libraries allocate caches of their own under the library's calls, which grow as they like.
// The allocator's hooks see every malloc and free of the process; the table they keep is mapped
// once and never allocates, so that the hooks do not call themselves.

#include "AllocationAccountNatives.h"

#include <dlfcn.h>
#include <jni.h>
#include <link.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "bridge/LegacyPeer.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALLOCATION_ACCOUNT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ALLOCATION_ACCOUNT_ASAN)
#define ALLOCATION_ACCOUNT_ASAN 1
#endif
#ifdef ALLOCATION_ACCOUNT_ASAN
#include <sanitizer/asan_interface.h>

// The allocator's interface (<sanitizer/allocator_interface.h>, which g++ 12 does not install),
// exported by the address sanitizer's run-time.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                              void (*freeHook)(const volatile void*));
}
#endif

namespace load_test_support {
namespace {

#ifdef ALLOCATION_ACCOUNT_ASAN

// Threads that may join (the test runs one or two sequence threads a VM, and a few runs one after
// the other); a slot stays its thread's for the life of the process.
constexpr int kThreads = 16;
// Live blocks the table follows at most (a power of two); at three quarters full the account says
// it overflowed rather than probe long runs.
constexpr size_t kCapacityBits = 20;
constexpr size_t kCapacity = size_t{1} << kCapacityBits;

struct Entry {
  uintptr_t address;  // 0: empty
  uint64_t size : 55;
  uint64_t own : 1;  // allocated by the library's own code, not by a library it called
  uint64_t slot : 8;
  uint64_t serial;  // the block's place in the order of allocations followed
};

struct Account {
  std::atomic<pthread_t> threads[kThreads] = {};
  std::atomic<int64_t> bytes[kThreads] = {};
  std::atomic<int64_t> ownBytes[kThreads] = {};
  std::atomic<int> joined{0};
  std::atomic<size_t> used{0};
  std::atomic<bool> overflowed{false};
  uint64_t serial = 0;  // under busy
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  Entry* table = nullptr;
};

Account account;

class Spin {
 public:
  Spin() {
    while (account.busy.test_and_set(std::memory_order_acquire)) sched_yield();
  }
  ~Spin() { account.busy.clear(std::memory_order_release); }
  Spin(const Spin&) = delete;
  Spin& operator=(const Spin&) = delete;
};

size_t home(uintptr_t address) {
  return static_cast<size_t>(((address >> 4) * 0x9E3779B97F4A7C15ULL) >> (64 - kCapacityBits));
}

int slotOfThisThread() {
  const int joined = account.joined.load(std::memory_order_acquire);
  if (joined == 0) return -1;
  const pthread_t self = pthread_self();
  for (int k = 0; k < joined; ++k)
    if (pthread_equal(account.threads[k].load(std::memory_order_relaxed), self)) return k;
  return -1;
}

// The address range of the library's code (the object that holds legacypeer::sweepStale).
struct Range {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};

// Widens the range to every loaded segment of the object.
void widenToLoaded(Range& range, const dl_phdr_info& object) {
  for (int k = 0; k < object.dlpi_phnum; ++k) {
    const ElfW(Phdr)& header = object.dlpi_phdr[k];
    if (header.p_type != PT_LOAD) continue;
    const uintptr_t begin = object.dlpi_addr + header.p_vaddr;
    const uintptr_t end = begin + header.p_memsz;
    if (range.begin == 0 || begin < range.begin) range.begin = begin;
    if (end > range.end) range.end = end;
  }
}

Range libraryRange() {
  static const Range range = [] {
    Dl_info info{};
    Range found;
    if (dladdr(reinterpret_cast<void*>(&legacypeer::sweepStale), &info) == 0) return found;
    struct Search {
      uintptr_t base;
      Range* range;
    } search{reinterpret_cast<uintptr_t>(info.dli_fbase), &found};
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data) {
          auto* search = static_cast<Search*>(data);
          if (object->dlpi_addr != search->base) return 0;
          widenToLoaded(*search->range, *object);
          return 1;
        },
        &search);
    return found;
  }();
  return range;
}

// The address range of the VM's code (libjvm.so), empty when it is not loaded.
Range vmRange() {
  static const Range range = [] {
    Range found;
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data) {
          auto* range = static_cast<Range*>(data);
          const char* name = object->dlpi_name;
          if (name == nullptr || std::strstr(name, "/libjvm.so") == nullptr) return 0;
          widenToLoaded(*range, *object);
          return 1;
        },
        &found);
    return found;
  }();
  return range;
}

// The address ranges of the run-times every object calls for its memory (the sanitizers', C and
// C++ libraries', the loader's), found when the hooks are set: all of them are loaded by then.
constexpr int kRuntimes = 12;
struct Runtimes {
  Range ranges[kRuntimes];
  int count = 0;
};

const Runtimes& runtimes() {
  static const Runtimes found = [] {
    Runtimes all;
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data) {
          auto* all = static_cast<Runtimes*>(data);
          const char* name = object->dlpi_name;
          if (name == nullptr || all->count == kRuntimes) return 0;
          static const char* const kNames[] = {"/libasan.so", "/libubsan.so", "/libstdc++.so",
                                               "/libc.so",    "/libm.so",     "/libgcc_s.so",
                                               "/ld-linux"};
          bool runtime = false;
          for (const char* known : kNames) runtime = runtime || std::strstr(name, known) != nullptr;
          if (!runtime) return 0;
          widenToLoaded(all->ranges[all->count++], *object);
          return 0;
        },
        &all);
    return all;
  }();
  return found;
}

bool inRuntime(uintptr_t pc) {
  const Runtimes& all = runtimes();
  for (int k = 0; k < all.count; ++k)
    if (pc >= all.ranges[k].begin && pc < all.ranges[k].end) return true;
  return false;
}

enum class Origin {
  kNone,    // not the library's
  kOwn,     // the library's own code allocated it
  kCalled,  // a library the library called allocated it (a GL driver, X, fonts)
};

// Who allocated the block. The library: a frame of its stack is the library's (not the VM's
// alone, which allocates on the thread for its own ends), and no frame of the VM's lies between
// the allocation and the library's call (the VM's pools that a native call makes it fill, such
// as the stack trace of an exception the library raises, are the VM's, kept for reuse). The
// library's own when the frame nearest the allocation, the run-times aside, is the library's:
// the direct caller is always right, while frames beyond code built without frame pointers (the
// GL driver's) may be missing.
Origin allocatedByLibrary(uintptr_t address) {
  void* trace[64];
  int thread = 0;
  const size_t frames =
      __asan_get_alloc_stack(reinterpret_cast<void*>(address), trace, 64, &thread);
  const Range library = libraryRange();
  const Range vm = vmRange();
  bool called = false;
  for (size_t k = 0; k < frames; ++k) {
    const auto pc = reinterpret_cast<uintptr_t>(trace[k]);
    if (pc >= library.begin && pc < library.end) return called ? Origin::kCalled : Origin::kOwn;
    if (pc >= vm.begin && pc < vm.end) return Origin::kNone;
    if (!inRuntime(pc)) called = true;
  }
  return Origin::kNone;
}

void onMalloc(const volatile void* block, size_t size) {
  const int slot = slotOfThisThread();
  if (slot < 0 || block == nullptr) return;
  const auto address = reinterpret_cast<uintptr_t>(block);
  const Origin origin = allocatedByLibrary(address);
  if (origin == Origin::kNone) return;
  const bool own = origin == Origin::kOwn;
  Spin guard;
  if (account.used.load(std::memory_order_relaxed) >= kCapacity / 4 * 3) {
    account.overflowed.store(true, std::memory_order_relaxed);
    return;
  }
  size_t at = home(address);
  while (account.table[at].address != 0) at = (at + 1) & (kCapacity - 1);
  account.table[at] =
      Entry{address, size, own ? 1u : 0u, static_cast<uint64_t>(slot), ++account.serial};
  account.used.fetch_add(1, std::memory_order_relaxed);
  account.bytes[slot].fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  if (own) account.ownBytes[slot].fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
}

void onFree(const volatile void* block) {
  if (account.used.load(std::memory_order_relaxed) == 0 || block == nullptr) return;
  const auto address = reinterpret_cast<uintptr_t>(block);
  Spin guard;
  size_t at = home(address);
  while (account.table[at].address != address) {
    if (account.table[at].address == 0) return;
    at = (at + 1) & (kCapacity - 1);
  }
  const Entry gone = account.table[at];
  account.bytes[gone.slot].fetch_sub(static_cast<int64_t>(gone.size), std::memory_order_relaxed);
  if (gone.own != 0)
    account.ownBytes[gone.slot].fetch_sub(static_cast<int64_t>(gone.size),
                                          std::memory_order_relaxed);
  account.used.fetch_sub(1, std::memory_order_relaxed);
  // Linear probing without tombstones: the entries after the hole that probed past it move up.
  size_t hole = at;
  for (size_t next = (hole + 1) & (kCapacity - 1); account.table[next].address != 0;
       next = (next + 1) & (kCapacity - 1)) {
    const size_t want = home(account.table[next].address);
    const bool reachesHole =
        hole <= next ? (want <= hole || want > next) : (want <= hole && want > next);
    if (!reachesHole) continue;
    account.table[hole] = account.table[next];
    hole = next;
  }
  account.table[hole] = Entry{0, 0, 0, 0, 0};
}

// Maps the table and sets the hooks, once.
bool installed() {
  static const bool ready = [] {
    void* table = mmap(nullptr, kCapacity * sizeof(Entry), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (table == MAP_FAILED) return false;
    account.table = static_cast<Entry*>(table);
    // Found before the hooks run: they must not take the loader's lock.
    if (libraryRange().end == 0 || runtimes().count == 0) return false;
    return __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
  }();
  return ready;
}

std::mutex joining;

// Joins the calling thread to the account (once); false without a slot or hooks.
jboolean join(JNIEnv*, jclass) {
  if (!installed()) return JNI_FALSE;
  if (slotOfThisThread() >= 0) return JNI_TRUE;
  std::lock_guard guard(joining);
  const int joined = account.joined.load(std::memory_order_relaxed);
  if (joined == kThreads) return JNI_FALSE;
  account.threads[joined].store(pthread_self(), std::memory_order_relaxed);
  account.joined.store(joined + 1, std::memory_order_release);
  return JNI_TRUE;
}

// The bytes of the blocks the calling thread allocated since it joined that are still live, of
// the counters given; Long.MIN_VALUE when the thread has not joined or the table overflowed. What
// the peers keep of stale handles until their tables grow is freed first: it is no object of the
// caller's.
jlong liveBytes(JNIEnv* env, const std::atomic<int64_t> (&counters)[kThreads]) {
  legacypeer::sweepStale(env);
  const int slot = slotOfThisThread();
  if (slot < 0 || account.overflowed.load(std::memory_order_relaxed))
    return std::numeric_limits<jlong>::min();
  return counters[slot].load(std::memory_order_relaxed);
}

// Every block the library allocated, its own code or a library it called.
jlong threadBytes(JNIEnv* env, jclass) {
  return liveBytes(env, account.bytes);
}

// The blocks the library's own code allocated.
jlong threadOwnBytes(JNIEnv* env, jclass) {
  return liveBytes(env, account.ownBytes);
}

// The serial of the last block followed: blocks allocated later have greater ones.
jlong serialNow(JNIEnv*, jclass) {
  Spin guard;
  return static_cast<jlong>(account.serial);
}

// How many of the calling thread's blocks allocated after serial are still live (of the library's
// own code alone, or all); where up to `most` of them were allocated (the oldest first) goes to
// standard error, through the sanitizer.
jlong liveBlocksSince(jlong serial, jint most, bool ownOnly) {
  const int slot = slotOfThisThread();
  if (slot < 0) return 0;
  // Room for every entry, made before the walk: the hooks take the lock too.
  std::vector<Entry> live;
  size_t count = 0;
  {
    Spin guard;
    count = account.used.load(std::memory_order_relaxed);
  }
  live.reserve(count + 16);
  {
    Spin guard;
    for (size_t at = 0; at < kCapacity && live.size() < live.capacity(); ++at) {
      const Entry& entry = account.table[at];
      if (entry.address != 0 && static_cast<int>(entry.slot) == slot &&
          entry.serial > static_cast<uint64_t>(serial) && (entry.own != 0 || !ownOnly))
        live.push_back(entry);
    }
  }
  std::sort(live.begin(), live.end(),
            [](const Entry& a, const Entry& b) { return a.serial < b.serial; });
  int shown = 0;
  for (const Entry& entry : live)
    if (shown++ < most) __asan_describe_address(reinterpret_cast<void*>(entry.address));
  return static_cast<jlong>(live.size());
}

jlong blocksSince(JNIEnv*, jclass, jlong serial, jint most) {
  return liveBlocksSince(serial, most, false);
}

jlong ownBlocksSince(JNIEnv*, jclass, jlong serial, jint most) {
  return liveBlocksSince(serial, most, true);
}

#else

jboolean join(JNIEnv*, jclass) {
  return JNI_FALSE;
}

jlong threadBytes(JNIEnv*, jclass) {
  return std::numeric_limits<jlong>::min();
}

jlong threadOwnBytes(JNIEnv*, jclass) {
  return std::numeric_limits<jlong>::min();
}

jlong serialNow(JNIEnv*, jclass) {
  return 0;
}

jlong blocksSince(JNIEnv*, jclass, jlong, jint) {
  return 0;
}

jlong ownBlocksSince(JNIEnv*, jclass, jlong, jint) {
  return 0;
}

#endif

}  // namespace

jnitable::JavaClassNatives allocationAccountNatives() {
  using N = jnitable::NativesOf<"vandrile/core/NativeAllocations">;
  static const jnitable::Native natives[] = {
      N::native<"join", "()Z", &join>(),
      N::native<"threadBytes", "()J", &threadBytes>(),
      N::native<"serialNow", "()J", &serialNow>(),
      N::native<"blocksSince", "(JI)J", &blocksSince>(),
      N::native<"threadOwnBytes", "()J", &threadOwnBytes>(),
      N::native<"ownBlocksSince", "(JI)J", &ownBlocksSince>(),
  };
  return N::table(natives);
}

}  // namespace load_test_support
