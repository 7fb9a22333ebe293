// PropertySet get and set side by side with a std::unordered_map from the
// same 32-bit ids to plain floats, both doing the same work on the same ids
// and values: 64 keys with ids spread like the material keys, half of them
// stored. Get reads all 64 in a shuffled order (a missing id gives the
// key's default). Set writes new non-default values over stored ones (the
// common edit of an option or a colour). SetToggle alternates each key
// between its default and another value, so every write erases or inserts
// (a set stores only what differs from the default; the map side does the
// same erase or insert). The set has no parent and no listener; the map side
// compares with the default as the set does. SetListened is Set on a set
// with one listener. Each figure is the best of
// several repetitions; the cases run interleaved, so both sides see the same
// load.

#include "render/PropertySet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "BenchMain.h"

namespace {

using Set = render::PropertySet<unsigned int>;
using Key = Set::Prop<float>;
using StdMap = std::unordered_map<unsigned int, float>;

constexpr int kKeyCount = 64;
constexpr int kRounds = 1000;

struct Data {
  std::vector<Key> keys;
  std::vector<int> order;  // shuffled key indices
  std::vector<float> values;

  Data() {
    std::mt19937_64 rng(46);
    for (int i = 0; i < kKeyCount; ++i) {
      keys.push_back({static_cast<unsigned>(rng() % 2000000000u), 0.0f});
      order.push_back(i);
      values.push_back(1.0f + float(i));
    }
    std::shuffle(order.begin(), order.end(), rng);
  }
};

const Data& data() {
  static const Data* d = new Data;
  return *d;
}

void fill(Set& set) {
  const Data& d = data();
  for (int i = 0; i < kKeyCount; i += 2) set.set(d.keys[i], d.values[i]);
}

void fill(StdMap& map) {
  const Data& d = data();
  map.max_load_factor(1.0f);
  for (int i = 0; i < kKeyCount; i += 2) map.emplace(d.keys[i].id, d.values[i]);
}

float get(const Set& set, const Key& key) {
  return set.get(key);
}

float get(const StdMap& map, const Key& key) {
  auto it = map.find(key.id);
  return it != map.end() ? it->second : key.defaultValue;
}

void put(Set& set, const Key& key, float value) {
  set.set(key, value);
}

void put(StdMap& map, const Key& key, float value) {
  if (value == key.defaultValue) {
    map.erase(key.id);
  } else {
    map.insert_or_assign(key.id, value);
  }
}

template <class Store>
void BM_Get(benchmark::State& state) {
  Store store;
  fill(store);
  const Data& d = data();
  for (auto _ : state) {
    float sum = 0;
    for (int r = 0; r < kRounds; ++r) {
      for (int i : d.order) sum += get(store, d.keys[i]);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRounds * kKeyCount);
}

template <class Store>
void BM_Set(benchmark::State& state) {
  Store store;
  fill(store);
  const Data& d = data();
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      for (int i = 0; i < kKeyCount; i += 2) put(store, d.keys[i], d.values[i] + float(r));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRounds * kKeyCount / 2);
}

template <class Store>
void BM_SetToggle(benchmark::State& state) {
  Store store;
  fill(store);
  const Data& d = data();
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      const float value = r % 2 ? 0.0f : 5.0f;
      for (int i = 0; i < kKeyCount; i += 2) put(store, d.keys[i], value);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRounds * kKeyCount / 2);
}

// Set with one listener on the set (as a material listens to its own
// values): every write changes the value seen, so each one tells the
// listener. Ours only; the map has no listeners.
struct CountingListener : render::IPropertySetListener<unsigned int> {
  void propertyChanged(Set& /*set*/, const unsigned int& /*id*/) override { ++calls; }
  long calls = 0;
};

void BM_SetListened(benchmark::State& state) {
  Set store;
  fill(store);
  CountingListener listener;
  store.addListener(&listener);
  const Data& d = data();
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      for (int i = 0; i < kKeyCount; i += 2) put(store, d.keys[i], d.values[i] + float(r));
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(listener.calls);
  store.removeListener(&listener);
  state.SetItemsProcessed(state.iterations() * kRounds * kKeyCount / 2);
}

double best(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

#define PROPSET_BENCH(bench)           \
  bench->Unit(benchmark::kMicrosecond) \
      ->Repetitions(9)                 \
      ->ComputeStatistics("min", best) \
      ->ReportAggregatesOnly(true)

PROPSET_BENCH(BENCHMARK_TEMPLATE(BM_Get, StdMap));
PROPSET_BENCH(BENCHMARK_TEMPLATE(BM_Get, Set));
PROPSET_BENCH(BENCHMARK_TEMPLATE(BM_Set, StdMap));
PROPSET_BENCH(BENCHMARK_TEMPLATE(BM_Set, Set));
PROPSET_BENCH(BENCHMARK_TEMPLATE(BM_SetToggle, StdMap));
PROPSET_BENCH(BENCHMARK_TEMPLATE(BM_SetToggle, Set));
PROPSET_BENCH(BENCHMARK(BM_SetListened));

}  // namespace

int main(int argc, char** argv) {
  data();  // the input is made before anything is timed
  return runBenchmarks(argc, argv);
}
