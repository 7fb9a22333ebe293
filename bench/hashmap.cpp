// util_HashMap with util_String keys side by side with std::unordered_map
// with std::string keys, both doing the same work from the same input texts:
// inserting 10^6 keys (each side makes its key from the text, hashes it and
// moves or shares it into the map), and looking all of them up in a shuffled
// order through keys made separately from the stored ones (as when a name read
// from a file is looked up). Every probe is hashed on both sides: the C-string
// lookup hashes the text, and the util_String probes are made afresh before
// each repetition, so no hash is cached in their buffers when the timing
// starts. Each figure is the best of several repetitions; the two maps' cases
// alternate, so both see the same load.

#include "core/util/util_HashMap.h"
#include "objdb/util_String.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchMain.h"

namespace {

constexpr int kKeys = 1000000;

using OurMap = util_HashMap<util_String, int>;
using StdMap = std::unordered_map<std::string, int>;

struct Data {
  std::vector<std::string> texts;
  std::vector<int> probeOrder;
  std::vector<std::string> stdProbes;

  Data() {
    std::mt19937_64 rng(42);
    texts.reserve(kKeys);
    for (int i = 0; i < kKeys; ++i) {
      texts.push_back("TOUGH_KEY_" + std::to_string(rng() % 100000000000ull) + "_" +
                      std::to_string(i));
    }
    probeOrder.resize(kKeys);
    for (int i = 0; i < kKeys; ++i) probeOrder[i] = i;
    std::shuffle(probeOrder.begin(), probeOrder.end(), rng);
    stdProbes.reserve(kKeys);
    for (int i : probeOrder) stdProbes.push_back(texts[i]);
  }
};

const Data& data() {
  static const Data* d = new Data;
  return *d;
}

// Each side makes its own key from the text (a new buffer, hash not yet
// computed) and hands it to the map: util_String shares its buffer with the
// stored copy, std::string is moved in.
void fill(OurMap& map) {
  const Data& d = data();
  for (int i = 0; i < kKeys; ++i) map.set(util_String(d.texts[i].c_str()), i);
}

void fill(StdMap& map) {
  const Data& d = data();
  for (int i = 0; i < kKeys; ++i) map.emplace(std::string(d.texts[i]), i);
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

// Probes with buffers of their own, made before each repetition: the first
// lookup of each computes its hash, as for a name just read from a file.
void BM_LookupUtilString(benchmark::State& state) {
  const OurMap& map = filled<OurMap>();
  std::vector<util_String> probes;
  probes.reserve(kKeys);
  for (auto _ : state) {
    state.PauseTiming();
    probes.clear();
    for (const std::string& text : data().stdProbes) probes.emplace_back(text.c_str());
    state.ResumeTiming();
    benchmark::DoNotOptimize(lookUp(map, probes));
  }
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
HASHMAP_BENCH(BENCHMARK(BM_LookupUtilCString));
HASHMAP_BENCH(BENCHMARK(BM_LookupUtilString));

}  // namespace

int main(int argc, char** argv) {
  data();  // the input is made before anything is timed
  return runBenchmarks(argc, argv);
}
