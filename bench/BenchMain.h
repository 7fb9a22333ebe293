#pragma once

// The common main of the benchmarks that compare us with a peer. The machines
// are shared and their load changes from second to second, so the
// repetitions of all cases run in a random interleaved order, and a peer's
// case sees the same load as ours; pass
// --benchmark_enable_random_interleaving=false to run them in order.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <vector>

// Frees what the allocator may free, so that whatever ran before (the other
// side's repetition, say) leaves the same state for both sides.
inline void settleAllocator() {
  malloc_trim(0);
}

inline int runBenchmarks(int argc, char** argv) {
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  // Before the caller's own flags: a later flag wins, so the caller may still
  // turn it off.
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
