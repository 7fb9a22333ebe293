// What the library makes for a set, over 10^6 calls on one set: setState's
// values, HYDRATE's initAllVars' polynomials, a value handed to a TMVOC set,
// and a clone of a set that owns a set (its copy of that set) made and freed. Each
// case reports the growth of the resident size per call ("bytes_per_call"):
// what a set owns goes when the next call replaces it or with the set, so the
// growth stays near 0 however many calls run (before, each call kept 35 to
// 222 bytes for good).

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

#include "BenchMain.h"
#include "ResidentGrowth.h"
#include "modules/Hydrate.h"
#include "modules/Tmvoc.h"
#include "modules/WaterModules.h"
#include "objdb/AttributeSet.h"
#include "values/ValueKinds.h"

namespace {

constexpr int kCalls = 1000000;

// Runs call kCalls times per iteration and reports the resident growth per call.
template <class Call>
void measure(benchmark::State& state, Call&& call) {
  measureResidentGrowth(state, kCalls, std::forward<Call>(call));
}

void BM_SetStateOnOneSet(benchmark::State& state) {
  EOS1 module;
  AttributeSet set;
  measure(state, [&](int i) {
    const double x[] = {1e5 + i, 20.0};
    benchmark::DoNotOptimize(module.setState(&set, x, 2));
  });
}
BENCHMARK(BM_SetStateOnOneSet)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HydrateInitAllVars(benchmark::State& state) {
  HYDRATE module;
  AttributeSet set;
  measure(state, [&](int) { module.initAllVars(&set); });
}
BENCHMARK(BM_HydrateInitAllVars)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TmvocGivenValue(benchmark::State& state) {
  TMVOC module;
  AttributeSet set;
  measure(state, [&](int i) { module.giveLogicalVar(&set, 1, std::make_unique<ValueConst>(i)); });
}
BENCHMARK(BM_TmvocGivenValue)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CloneOfASetOwningASet(benchmark::State& state) {
  auto* inner = new AttributeSet();
  inner->addDouble("RATE", 3.0);
  AttributeSet source;
  auto* link = Attr<AttributeSet*>::owning(util_String("WELL"), inner);
  source.addAttribute(link);
  link->release();
  measure(state, [&](int) { std::unique_ptr<AttributeSet> copy(source.cloneAttributes()); });
}
BENCHMARK(BM_CloneOfASetOwningASet)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
