// The paths of the object layer's attribute sets on one thread, 10^4 times an
// iteration: a set made under a parent and filled with eight attributes in one
// bracket (each number and name as a document's material holds them), read,
// cloned, edited and freed. The contents repeat every 16 sets, so that most
// merges find an equal buffer in the process-wide table and share it; each
// step of a set's buffer, attributes and names is counted. Edit is one
// attribute set and removed again on a set of eight (two copies and two
// merges). Each figure is the best of the repetitions ("_min").

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "objdb/AttributeSet.h"

namespace {

constexpr int kSets = 10000;
const char* const kNames[] = {"POR", "PERMX", "PERMY", "PERMZ", "CWET", "SPHT", "DROK", "NAME"};

void fill(AttributeSet& set, int i) {
  set.beginMod();
  for (int n = 0; n < 7; ++n) set.addDouble(kNames[n], static_cast<double>((i + n) % 16));
  auto* name = new Attr<util_String>(util_String(kNames[7]), util_String("rock"));
  set.addAttribute(name);
  name->release();
  set.endMod();
}

void BM_MakeFillCloneFree(benchmark::State& state) {
  AttributeSet parent;
  fill(parent, 0);
  for (auto _ : state) {
    for (int i = 0; i < kSets; ++i) {
      auto set = std::make_unique<AttributeSet>(&parent);
      fill(*set, i);
      benchmark::DoNotOptimize(set->getAttribute("CWET"));
      std::unique_ptr<AttributeSet> clone(set->cloneAttributes());
      clone->addDouble("POR", 0.5);
      benchmark::DoNotOptimize(clone->getAttribute("POR"));
    }
  }
  state.SetItemsProcessed(state.iterations() * kSets);
}
BENCHMARK(BM_MakeFillCloneFree)->Unit(benchmark::kMillisecond);

void BM_Edit(benchmark::State& state) {
  AttributeSet set;
  fill(set, 3);
  for (auto _ : state) {
    for (int i = 0; i < kSets; ++i) {
      set.addDouble("SKIN", 1.0);
      set.removeAttribute("SKIN");
    }
    benchmark::DoNotOptimize(set.buffer().size());
  }
  state.SetItemsProcessed(state.iterations() * kSets);
}
BENCHMARK(BM_Edit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
