// util_HashMap with util_String keys side by side with std::unordered_map
// with std::string keys: inserting 10^6 keys, and looking all of them up in a
// shuffled order through keys made separately from the stored ones (as when a
// name read from a file is looked up). The C-string lookup hashes every probe,
// as the standard map does; the util_String lookup uses the hash its buffer
// caches. Each figure is the best of several repetitions.

#include "core/util/util_HashMap.h"
#include "objdb/util_String.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kKeys = 1000000;

using OurMap = util_HashMap<util_String, int>;
using StdMap = std::unordered_map<std::string, int>;

struct Data {
  std::vector<std::string> texts;
  std::vector<util_String> keys;
  std::vector<int> probeOrder;
  std::vector<std::string> stdProbes;
  std::vector<util_String> ourProbes;  // own buffers, equal texts

  Data() {
    std::mt19937_64 rng(42);
    texts.reserve(kKeys);
    keys.reserve(kKeys);
    for (int i = 0; i < kKeys; ++i) {
      texts.push_back("TOUGH_KEY_" + std::to_string(rng() % 100000000000ull) + "_" +
                      std::to_string(i));
      keys.emplace_back(texts.back().c_str());
    }
    probeOrder.resize(kKeys);
    for (int i = 0; i < kKeys; ++i) probeOrder[i] = i;
    std::shuffle(probeOrder.begin(), probeOrder.end(), rng);
    stdProbes.reserve(kKeys);
    ourProbes.reserve(kKeys);
    for (int i : probeOrder) {
      stdProbes.push_back(texts[i]);
      ourProbes.emplace_back(texts[i].c_str());
    }
  }
};

const Data& data() {
  static const Data* d = new Data;
  return *d;
}

void fill(OurMap& map) {
  const Data& d = data();
  for (int i = 0; i < kKeys; ++i) map.set(d.keys[i], i);
}

void fill(StdMap& map) {
  const Data& d = data();
  for (int i = 0; i < kKeys; ++i) map[d.texts[i]] = i;
}

template <class Map>
Map* newMap() {
  if constexpr (std::is_same_v<Map, OurMap>) {
    return new OurMap(103);
  } else {
    return new StdMap;
  }
}

template <class Map>
void BM_Insert(benchmark::State& state) {
  for (auto _ : state) {
    Map* map = newMap<Map>();
    fill(*map);
    state.PauseTiming();
    delete map;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

template <class Map>
const Map& filled() {
  static const Map* map = [] {
    Map* m = newMap<Map>();
    fill(*m);
    return m;
  }();
  return *map;
}

std::int64_t lookUp(const OurMap& map, const std::vector<util_String>& probes) {
  std::int64_t sum = 0;
  for (const util_String& key : probes) sum += map.find(key).node->value;
  return sum;
}

std::int64_t lookUp(const OurMap& map, const std::vector<std::string>& probes) {
  std::int64_t sum = 0;
  for (const std::string& key : probes) sum += map.find(key.c_str()).node->value;
  return sum;
}

std::int64_t lookUp(const StdMap& map, const std::vector<std::string>& probes) {
  std::int64_t sum = 0;
  for (const std::string& key : probes) sum += map.find(key)->second;
  return sum;
}

void BM_LookupStd(benchmark::State& state) {
  const StdMap& map = filled<StdMap>();
  for (auto _ : state) benchmark::DoNotOptimize(lookUp(map, data().stdProbes));
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_LookupUtilString(benchmark::State& state) {
  const OurMap& map = filled<OurMap>();
  for (auto _ : state) benchmark::DoNotOptimize(lookUp(map, data().ourProbes));
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_LookupUtilCString(benchmark::State& state) {
  const OurMap& map = filled<OurMap>();
  for (auto _ : state) benchmark::DoNotOptimize(lookUp(map, data().stdProbes));
  state.SetItemsProcessed(state.iterations() * kKeys);
}

double best(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

#define HASHMAP_BENCH(bench)           \
  bench->Unit(benchmark::kMillisecond) \
      ->Iterations(1)                  \
      ->Repetitions(7)                 \
      ->ComputeStatistics("min", best) \
      ->ReportAggregatesOnly(true)

HASHMAP_BENCH(BENCHMARK_TEMPLATE(BM_Insert, StdMap));
HASHMAP_BENCH(BENCHMARK_TEMPLATE(BM_Insert, OurMap));
HASHMAP_BENCH(BENCHMARK(BM_LookupStd));
HASHMAP_BENCH(BENCHMARK(BM_LookupUtilString));
HASHMAP_BENCH(BENCHMARK(BM_LookupUtilCString));

}  // namespace

int main(int argc, char** argv) {
  data();  // the input is made before anything is timed
  // Warm up: the first lookups compute and cache the probes' hashes.
  benchmark::DoNotOptimize(lookUp(filled<OurMap>(), data().ourProbes));
  benchmark::DoNotOptimize(lookUp(filled<StdMap>(), data().stdProbes));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
