// parallelFor against OpenMP's parallel for on the same loops: per-call
// overhead with one index per thread, a cheap body over 10^6 indices and a
// compute-bound body. Threads: the processors this process may run on (so a
// run pinned with taskset uses as many threads as it has cores). The OpenMP
// cases are built when this file is compiled with -fopenmp; their repetitions
// and ours are interleaved in one run (see BenchMain.h).
//
// OpenMP's threads spin for a while after each region by default and sleep at
// once with OMP_WAIT_POLICY=passive; the policy is read when the program
// starts, so run the program once each way (the output's context names the
// policy of the run).
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchMain.h"

#include "core/sync/MTProcessor.h"
#include "core/sync/Thread.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

int allowedProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return static_cast<int>(processorCount());
  return std::max(1, CPU_COUNT(&set));
}

const int kThreads = allowedProcessors();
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

double best(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

#define PF_BENCH(fn)                   \
  BENCHMARK(fn)                        \
      ->UseRealTime()                  \
      ->Repetitions(7)                 \
      ->ComputeStatistics("min", best) \
      ->ReportAggregatesOnly(true)

PF_BENCH(parallelForOverhead);
PF_BENCH(parallelForCheap)->Arg(kScheduleGuided)->Arg(kScheduleStatic);
PF_BENCH(serialCompute);
PF_BENCH(parallelForCompute)->Arg(kScheduleGuided)->Arg(kScheduleDynamic);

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

PF_BENCH(openmpOverhead);
PF_BENCH(openmpCheap)->Arg(kScheduleGuided)->Arg(kScheduleStatic);
PF_BENCH(openmpCompute)->Arg(kScheduleGuided)->Arg(kScheduleDynamic);
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("threads", std::to_string(kThreads));
  const char* policy = std::getenv("OMP_WAIT_POLICY");
  benchmark::AddCustomContext("OMP_WAIT_POLICY", policy != nullptr ? policy : "(default)");
  return runBenchmarks(argc, argv);
}
