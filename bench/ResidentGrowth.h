#pragma once

// The resident growth per call of a repeated call, for benchmarks that show
// that what a call makes goes again.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "ResidentMemory.h"

// Runs call `calls` times per iteration and reports the resident growth per
// call as the counter bytes_per_call.
template <class Call>
void measureResidentGrowth(benchmark::State& state, int calls, Call&& call) {
  // One round first, so that the heap holds what one call's work needs.
  for (int i = 0; i < 1000; ++i) call(i);
  const int64_t before = residentKb("VmRSS:");
  int64_t made = 0;
  for (auto _ : state) {
    for (int i = 0; i < calls; ++i) call(i);
    made += calls;
  }
  const int64_t after = residentKb("VmRSS:");
  state.counters["bytes_per_call"] =
      static_cast<double>(after - before) * 1024.0 / static_cast<double>(made);
}
