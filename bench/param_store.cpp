// The TOUGH parameter store without the JNI layer: set then get of a double
// parameter on one set, and a get that falls through to the parent. Compare
// with bench/ParamNativesBench.java, which makes the same calls from Java.

#include <benchmark/benchmark.h>

#include "params/ToughConstants.h"

namespace {

void BM_SetThenGetDouble(benchmark::State& state) {
  AttributeSet set;
  double sum = 0;
  int i = 0;
  for (auto _ : state) {
    ToughConstants::setPOR(&set, ++i);
    sum += ToughConstants::getPOR(&set);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SetThenGetDouble);

void BM_GetThroughParent(benchmark::State& state) {
  AttributeSet parent;
  ToughConstants::setPOR(&parent, 0.25);
  AttributeSet set(&parent);
  double sum = 0;
  for (auto _ : state) sum += ToughConstants::getPOR(&set);
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GetThroughParent);

void BM_GetIndexed(benchmark::State& state) {
  AttributeSet set;
  ToughConstants::setVOL(&set, 12, 0.25);
  double sum = 0;
  for (auto _ : state) sum += ToughConstants::getVOL(&set, 12);
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GetIndexed);

}  // namespace

BENCHMARK_MAIN();
