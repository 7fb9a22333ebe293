#pragma once

// The common main of the benchmarks that compare us with a peer. The machines
// are shared and their load changes from second to second, so the
// repetitions of all cases run in a random interleaved order, and a peer's
// case sees the same load as ours; pass
// --benchmark_enable_random_interleaving=false to run them in order.

#include <benchmark/benchmark.h>

#include <vector>

// Memory policy, the same for both sides: nothing asks an allocator to give
// memory back between repetitions (no malloc_trim, nothing of our own either).
// Each side's allocator keeps what it keeps in a running program, so after the
// first repetition both work in memory they have touched before; take the
// best of the repetitions. Run each comparison twice, with the C library's
// default settings and with
// GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=1073741824
// (which makes the C library keep large freed blocks as well).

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
