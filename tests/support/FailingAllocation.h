#pragma once

// The test program's global operator new and operator delete, which fail on
// request as when memory runs out. Include this header in exactly one source
// file of a test program: it defines the replacement functions. Its other
// files make their requests through FailingAllocationControl.h.

#include <cstddef>
#include <cstdlib>
#include <new>

#include "support/FailingAllocationControl.h"

// The operators below pair allocations from failalloc::allocate (malloc) with
// free; with optimisation g++ sees free called on what operator new returned
// and warns of a mismatch that is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  return failalloc::allocate(size);
}
void* operator new[](std::size_t size) {
  return failalloc::allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return failalloc::allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

#pragma GCC diagnostic pop
