// The lists of a TOUGHREACT model hold their sets without owning them, and a
// set freed by its owner leaves them. What reading them costs, for lists of
// 10^3 to 10^5 sets:
// - BM_AttrListIndexPass: one pass by index (size() and operator[] per set),
//   as the input file writers and a Java walk (AttrVector.size/get) read a list;
// - BM_AttrListIndexPassAfterAFree: the same after a set elsewhere (held by a
//   list the pass does not read) was freed, so that the list looks at its
//   entries once;
// - BM_AttrListIndexPassWithUnrelatedFrees: one pass by index that frees, at
//   each set, a set that another list holds (another model's, another
//   document's), which must cost the list read nothing;
// - BM_AttrListFreeListedReadingSize: freeing the list's sets one by one,
//   reading size() after each free (the sets are made and listed in the
//   iteration too);
// - BM_AttrListBuild: a list built set by set (push_back), as a file's reader
//   and AttrVector.add build one;
// - BM_ReadZoneList: reading a model whose initial-water zone list holds n
//   sets from a binary object file (the sets' bodies included).
// The time per set should stay flat over the sizes.
//
//   taskset -c 0 build/bench/bench/bench_react_lists

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "jni/StartupRegistrations.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjectFileIO.h"
#include "react/T2React.h"

namespace {

struct Listed {
  std::vector<std::unique_ptr<AttributeSet>> sets;
  AttrList list;
  explicit Listed(int n) {
    for (int i = 0; i < n; ++i) {
      sets.push_back(std::make_unique<AttributeSet>());
      list.push_back(sets.back().get());
    }
  }
};

void perSet(benchmark::State& state, int n) {
  state.counters["sets"] = n;
  state.counters["ns_per_set"] = benchmark::Counter(
      static_cast<double>(n) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

size_t indexPass(const AttrList& list) {
  size_t found = 0;
  for (size_t i = 0; i < list.size(); ++i) found += list[i] != nullptr ? 1 : 0;
  return found;
}

void BM_AttrListIndexPass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Listed listed(n);
  for (auto _ : state) benchmark::DoNotOptimize(indexPass(listed.list));
  perSet(state, n);
}
BENCHMARK(BM_AttrListIndexPass)->RangeMultiplier(10)->Range(1000, 100000);

void BM_AttrListIndexPassAfterAFree(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Listed listed(n);
  AttrList other;
  for (auto _ : state) {
    auto gone = std::make_unique<AttributeSet>();
    other.push_back(gone.get());
    gone.reset();
    benchmark::DoNotOptimize(indexPass(listed.list));
    other.clear();
  }
  perSet(state, n);
}
BENCHMARK(BM_AttrListIndexPassAfterAFree)->RangeMultiplier(10)->Range(1000, 100000);

void BM_AttrListIndexPassWithUnrelatedFrees(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Listed listed(n);
  AttrList other;
  for (auto _ : state) {
    size_t found = 0;
    for (size_t i = 0; i < listed.list.size(); ++i) {
      auto gone = std::make_unique<AttributeSet>();
      other.push_back(gone.get());
      gone.reset();
      found += listed.list[i] != nullptr ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
    other.clear();
  }
  perSet(state, n);
}
BENCHMARK(BM_AttrListIndexPassWithUnrelatedFrees)->RangeMultiplier(10)->Range(1000, 100000);

void BM_AttrListFreeListedReadingSize(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Listed listed(n);
    size_t seen = 0;
    for (auto& set : listed.sets) {
      set.reset();
      seen += listed.list.size();
    }
    benchmark::DoNotOptimize(seen);
  }
  perSet(state, n);
}
BENCHMARK(BM_AttrListFreeListedReadingSize)->RangeMultiplier(10)->Range(1000, 100000);

void BM_AttrListBuild(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Listed listed(n);
  for (auto _ : state) {
    AttrList list;
    for (const auto& set : listed.sets) list.push_back(set.get());
    benchmark::DoNotOptimize(&list);
  }
  perSet(state, n);
}
BENCHMARK(BM_AttrListBuild)->RangeMultiplier(10)->Range(1000, 100000);

void BM_ReadZoneList(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bench-react-lists-" + std::to_string(n) + ".obj"))
          .string();
  {
    T2React model;
    Listed listed(n);
    model.getZones(T2React::ZONE_INIT_WATER) = listed.list;
    writeObjectFile(path.c_str(), &model, db_FileForm::Binary);
  }
  for (auto _ : state) {
    std::unique_ptr<db_Persistent> read(readObjectFile(path.c_str(), db_FileForm::Binary));
    state.PauseTiming();
    // The model holds its zones without owning them: the reader's caller
    // frees them.
    auto* model = dynamic_cast<T2React*>(read.get());
    if (model == nullptr || model->getZones(T2React::ZONE_INIT_WATER).size() != size_t(n)) {
      state.SkipWithError("the model read back is not the one written");
      break;
    }
    std::vector<AttributeSet*> zones;
    for (AttributeSet* zone : model->getZones(T2React::ZONE_INIT_WATER)) zones.push_back(zone);
    read.reset();
    for (AttributeSet* zone : zones) delete zone;
    state.ResumeTiming();
  }
  std::filesystem::remove(path);
  perSet(state, n);
}
BENCHMARK(BM_ReadZoneList)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  registerPersistentClasses();
  return runBenchmarks(argc, argv);
}
