// The cost the handle table adds to a native call: a call through the JNI
// boundary that resolves one handle (the call scope, a pin and its release)
// against the boundary as it was before the table, reading a raw address.
// BM_PinnedKind resolves it as the natives do, for the kind they read
// (legacypeer::pinAs: the pin, then the handle's kind compared).
// One thread, and four threads calling on one object (its slot's pin count is
// then one cache line that every call writes). For instruction counts, run a
// case alone under callgrind:
//
//   valgrind --tool=callgrind build/bench/bench/bench_handles \
//            --benchmark_filter=BM_Pinned/threads:1 --benchmark_min_time=0.2
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include "bridge/LegacyPeer.h"
#include "core/sync/HandleTable.h"
#include "jni/JniBoundary.h"

namespace {

struct Native {
  int value = 42;
};

Native object;

// The boundary as it was: catch everything, read through the address.
template <class Body>
auto oldBoundary(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
  }
  return decltype(body())();
}

void BM_RawAddress(benchmark::State& state) {
  Native* address = &object;
  benchmark::DoNotOptimize(address);
  for (auto _ : state) {
    int value = oldBoundary([&] { return address->value; });
    benchmark::DoNotOptimize(value);
  }
}

void BM_Pinned(benchmark::State& state) {
  static const handles::Handle handle = handles::processHandles().add(&object, nullptr);
  for (auto _ : state) {
    int value = jniBoundary(nullptr, "bench", [&] {
      return static_cast<Native*>(handles::processHandles().pinForCall(handle))->value;
    });
    benchmark::DoNotOptimize(value);
  }
}

void BM_PinnedKind(benchmark::State& state) {
  constexpr legacypeer::Kind kKind = 3;
  static const handles::Handle handle = [] {
    const handles::Handle made = handles::processHandles().add(&object, nullptr);
    legacypeer::tag(made, kKind);
    return made;
  }();
  for (auto _ : state) {
    int value = jniBoundary(nullptr, "bench", [&] {
      return static_cast<Native*>(legacypeer::pinAs(nullptr, handle, kKind))->value;
    });
    benchmark::DoNotOptimize(value);
  }
}

BENCHMARK(BM_RawAddress)->Threads(1)->Threads(4);
BENCHMARK(BM_Pinned)->Threads(1)->Threads(4);
BENCHMARK(BM_PinnedKind)->Threads(1)->Threads(4);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
