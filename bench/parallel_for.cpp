// parallelFor against OpenMP's parallel for on the same loops: per-call
// overhead with one index per thread, a cheap body over 10^6 indices and a
// compute-bound body. Threads: processorCount(). The OpenMP cases are built
// when this file is compiled with -fopenmp.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/sync/MTProcessor.h"
#include "core/sync/Thread.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

const int kThreads = static_cast<int>(processorCount());
constexpr int64_t kCheapCount = 1000000;
constexpr int64_t kComputeCount = 20000;

// Cheap: one multiply-add per index over buffers reused across iterations.
struct CheapData {
  std::vector<float> in = std::vector<float>(kCheapCount, 1.5f);
  std::vector<float> out = std::vector<float>(kCheapCount, 0.0f);
};
CheapData& cheapData() {
  static CheapData data;
  return data;
}

// Compute-bound: a few thousand dependent floating-point operations per index.
inline double compute(int64_t i) {
  double x = 1.0 + static_cast<double>(i % 97) * 1e-3;
  for (int k = 0; k < 250; ++k) x = x * 0.999 + std::sqrt(x) * 1e-3;
  return x;
}
std::vector<double>& computeOut() {
  static std::vector<double> out(kComputeCount);
  return out;
}

void parallelForOverhead(benchmark::State& state) {
  std::vector<int64_t> sink(kThreads);
  for (auto _ : state) {
    parallelFor(
        0, kThreads, [&](int64_t, int64_t i) { sink[i] += i; }, kScheduleGuided, kThreads);
  }
  benchmark::DoNotOptimize(sink.data());
}

void parallelForCheap(benchmark::State& state) {
  CheapData& data = cheapData();
  const int32_t mode = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    parallelFor(
        0, kCheapCount, [&](int64_t, int64_t i) { data.out[i] = data.in[i] * 2.0f + 1.0f; }, mode,
        kThreads);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCheapCount);
}

void serialCompute(benchmark::State& state) {
  std::vector<double>& out = computeOut();
  for (auto _ : state) {
    for (int64_t i = 0; i < kComputeCount; ++i) out[i] = compute(i);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kComputeCount);
}

void parallelForCompute(benchmark::State& state) {
  std::vector<double>& out = computeOut();
  const int32_t mode = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    parallelFor(
        0, kComputeCount, [&](int64_t, int64_t i) { out[i] = compute(i); }, mode, kThreads);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kComputeCount);
}

BENCHMARK(parallelForOverhead)->UseRealTime();
BENCHMARK(parallelForCheap)->Arg(kScheduleGuided)->Arg(kScheduleStatic)->UseRealTime();
BENCHMARK(serialCompute)->UseRealTime();
BENCHMARK(parallelForCompute)->Arg(kScheduleGuided)->Arg(kScheduleDynamic)->UseRealTime();

#ifdef _OPENMP
void openmpOverhead(benchmark::State& state) {
  std::vector<int64_t> sink(kThreads);
  for (auto _ : state) {
#pragma omp parallel for schedule(guided) num_threads(kThreads)
    for (int64_t i = 0; i < kThreads; ++i) sink[i] += i;
  }
  benchmark::DoNotOptimize(sink.data());
}

void openmpCheap(benchmark::State& state) {
  CheapData& data = cheapData();
  const bool guided = state.range(0) == kScheduleGuided;
  for (auto _ : state) {
    if (guided) {
#pragma omp parallel for schedule(guided) num_threads(kThreads)
      for (int64_t i = 0; i < kCheapCount; ++i) data.out[i] = data.in[i] * 2.0f + 1.0f;
    } else {
#pragma omp parallel for schedule(static) num_threads(kThreads)
      for (int64_t i = 0; i < kCheapCount; ++i) data.out[i] = data.in[i] * 2.0f + 1.0f;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCheapCount);
}

void openmpCompute(benchmark::State& state) {
  std::vector<double>& out = computeOut();
  const bool guided = state.range(0) == kScheduleGuided;
  for (auto _ : state) {
    if (guided) {
#pragma omp parallel for schedule(guided) num_threads(kThreads)
      for (int64_t i = 0; i < kComputeCount; ++i) out[i] = compute(i);
    } else {
#pragma omp parallel for schedule(dynamic) num_threads(kThreads)
      for (int64_t i = 0; i < kComputeCount; ++i) out[i] = compute(i);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kComputeCount);
}

BENCHMARK(openmpOverhead)->UseRealTime();
BENCHMARK(openmpCheap)->Arg(kScheduleGuided)->Arg(kScheduleStatic)->UseRealTime();
BENCHMARK(openmpCompute)->Arg(kScheduleGuided)->Arg(kScheduleDynamic)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
