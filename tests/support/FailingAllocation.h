#pragma once

// The test program's global operator new and operator delete, which fail on
// request as when memory runs out. Include this header in exactly one source
// file of a test program: it defines the replacement functions. The requests
// are per thread, so other threads allocate as usual.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace failalloc {

struct State {
  // Every allocation fails while set.
  bool all = false;
  // Allocations left before the one that fails; 0 for none to fail, -1 once
  // it has failed.
  long countdown = 0;
};
inline thread_local State state;

// Every allocation on this thread fails from now until allowAll.
inline void failAll() {
  state.all = true;
}
inline void allowAll() {
  state = State{};
}

// While it lives, the nth allocation on this thread from its start fails
// (n from 1), and only that one.
class FailNth {
 public:
  explicit FailNth(long n) { state.countdown = n; }
  ~FailNth() { state.countdown = 0; }
  FailNth(const FailNth&) = delete;
  FailNth& operator=(const FailNth&) = delete;
  // Whether the nth allocation came (and failed).
  bool failed() const { return state.countdown < 0; }
};

inline void* allocate(std::size_t size) {
  State& s = state;
  if (s.all) throw std::bad_alloc();
  if (s.countdown > 0 && --s.countdown == 0) {
    s.countdown = -1;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace failalloc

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
