#include "objdb/SmallObjects.h"

#include <new>

#include "objdb/detail/BlockPool.h"

namespace {

constexpr std::size_t kSizeClasses = kLargestSmallObject / 16;

// Pools of 16, 32, 48 and 64 bytes; process-wide, never destroyed.
BlockPool& poolFor(std::size_t size) {
  static BlockPool* const pools[kSizeClasses] = {new BlockPool(16), new BlockPool(32),
                                                 new BlockPool(48), new BlockPool(64)};
  return *pools[(size - 1) / 16];
}

// Under the address sanitizer every object gets an allocation of its own, so
// that overruns and uses after free of these objects are still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

}  // namespace

void* allocateSmallObject(std::size_t size) {
  if (!kPooled || size == 0 || size > kLargestSmallObject) return ::operator new(size);
  return poolFor(size).allocate();
}

void freeSmallObject(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (!kPooled || size == 0 || size > kLargestSmallObject) {
    ::operator delete(block, size);
    return;
  }
  poolFor(size).deallocate(block);
}
