#pragma once

// The requests a test program makes of its failing operator new, which one
// of its source files defines by including FailingAllocation.h. The requests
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

// What one call made under FailNth came to.
struct FailedRun {
  // The call threw std::bad_alloc.
  bool threw = false;
  // The nth allocation came (and failed).
  bool failed = false;
};
// Makes call with the nth allocation on this thread failing, and catches the
// std::bad_alloc it may throw.
template <class F>
FailedRun runFailingAt(long n, F&& call) {
  FailedRun run;
  FailNth failing(n);
  try {
    call();
  } catch (const std::bad_alloc&) {
    run.threw = true;
  }
  run.failed = failing.failed();
  return run;
}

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
