#pragma once

#include <cstddef>

// Allocation of the small persistent classes (attributes, attribute sets and
// their buffers, string buffers), of which an object file holds millions:
// sizes up to kLargestSmallObject come from pools of fixed-size blocks, larger
// ones (classes of higher layers derived from these) from the global
// allocator. The size given to freeSmallObject must be the one given to
// allocateSmallObject, as the sized delete of a class with a virtual
// destructor passes it.
inline constexpr std::size_t kLargestSmallObject = 64;

void* allocateSmallObject(std::size_t size);
void freeSmallObject(void* block, std::size_t size) noexcept;

// Base of a pooled class: its class-specific allocation functions, which the
// classes derived from it inherit.
struct SmallObject {
  static void* operator new(std::size_t size) { return allocateSmallObject(size); }
  static void operator delete(void* block, std::size_t size) noexcept {
    freeSmallObject(block, size);
  }
};
