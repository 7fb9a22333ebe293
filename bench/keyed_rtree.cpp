// The keyed R-tree side by side with Boost.Geometry's rtree (quadratic<16>)
// paired with a std::unordered_map from key to box, both doing the same work:
// 10^6 keys inserted, then insertOrUpdate of every key with half of them moved
// to new boxes (the other half keep theirs), then 10^5 removals by key.
// Compare the two columns of one run; each figure is the best of several
// repetitions, and the two sides' repetitions are interleaved (see
// BenchMain.h). Neither side asks the allocator to give memory back between
// fills, so both start from the same state: the C library hands large freed
// blocks back on its own with its default settings (cold pages), and keeps
// them with a raised trim threshold (warm ones), as in bench/rtree.cpp.

#include "nmt/KeyedRTree.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include "BenchMain.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using Box = themath::BoundingBox3<double>;
using BPoint = bg::model::point<double, 3, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BValue = std::pair<BBox, int>;

constexpr int kKeys = 1000000;
constexpr int kRemovals = 100000;

struct Data {
  std::vector<Box> boxes;
  std::vector<Box> updates;  // every odd key moves, every even key keeps its box
  std::vector<int> removeOrder;

  Data() {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> coord(0, 1000);
    std::uniform_real_distribution<double> extent(0, 2);
    auto randomBox = [&] {
      double x = coord(rng), y = coord(rng), z = coord(rng);
      return Box(x, y, z, x + extent(rng), y + extent(rng), z + extent(rng));
    };
    for (int i = 0; i < kKeys; ++i) boxes.push_back(randomBox());
    for (int i = 0; i < kKeys; ++i) updates.push_back(i % 2 ? randomBox() : boxes[i]);
    removeOrder.resize(kKeys);
    for (int i = 0; i < kKeys; ++i) removeOrder[i] = i;
    std::shuffle(removeOrder.begin(), removeOrder.end(), rng);
    removeOrder.resize(kRemovals);
  }
};

const Data& data() {
  static const Data* d = new Data;
  return *d;
}

BBox toBoost(const Box& b) {
  return BBox(BPoint(b.minX, b.minY, b.minZ), BPoint(b.maxX, b.maxY, b.maxZ));
}

bool sameBox(const BBox& a, const BBox& b) {
  return bg::get<bg::min_corner, 0>(a) == bg::get<bg::min_corner, 0>(b) &&
         bg::get<bg::min_corner, 1>(a) == bg::get<bg::min_corner, 1>(b) &&
         bg::get<bg::min_corner, 2>(a) == bg::get<bg::min_corner, 2>(b) &&
         bg::get<bg::max_corner, 0>(a) == bg::get<bg::max_corner, 0>(b) &&
         bg::get<bg::max_corner, 1>(a) == bg::get<bg::max_corner, 1>(b) &&
         bg::get<bg::max_corner, 2>(a) == bg::get<bg::max_corner, 2>(b);
}

// The same keyed operations on Boost's tree and a map of boxes.
class BoostKeyed {
 public:
  bool insertOrUpdate(const Box& box, int key) {
    const BBox b = toBoost(box);
    auto found = boxes_.find(key);
    if (found != boxes_.end()) {
      if (sameBox(found->second, b)) return true;
      tree_.remove(BValue(found->second, key));
      boxes_.erase(found);
    }
    if (!box.isValid()) return false;
    tree_.insert(BValue(b, key));
    boxes_.emplace(key, b);
    return true;
  }
  bool remove(int key) {
    auto found = boxes_.find(key);
    if (found == boxes_.end()) return false;
    if (tree_.remove(BValue(found->second, key)) == 0) return false;
    boxes_.erase(found);
    return true;
  }

 private:
  bgi::rtree<BValue, bgi::quadratic<16>> tree_;
  std::unordered_map<int, BBox> boxes_;
};

using Keyed = nmt::KeyedRTree<int>;

template <class Index>
void fill(Index& index) {
  const Data& d = data();
  for (int i = 0; i < kKeys; ++i) index.insertOrUpdate(d.boxes[i], i);
}

template <class Index>
void BM_Insert(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    state.ResumeTiming();
    auto* index = new Index;
    fill(*index);
    state.PauseTiming();
    delete index;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

template <class Index>
void BM_UpdateHalfMoved(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    state.PauseTiming();
    auto* index = new Index;
    fill(*index);
    state.ResumeTiming();
    for (int i = 0; i < kKeys; ++i)
      benchmark::DoNotOptimize(index->insertOrUpdate(d.updates[i], i));
    state.PauseTiming();
    delete index;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

template <class Index>
void BM_Remove(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    state.PauseTiming();
    auto* index = new Index;
    fill(*index);
    state.ResumeTiming();
    for (int key : d.removeOrder) benchmark::DoNotOptimize(index->remove(key));
    state.PauseTiming();
    delete index;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRemovals);
}

double best(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

#define KEYED_BENCH(fn, index)         \
  BENCHMARK_TEMPLATE(fn, index)        \
      ->Unit(benchmark::kMillisecond)  \
      ->Iterations(1)                  \
      ->Repetitions(5)                 \
      ->ComputeStatistics("min", best) \
      ->ReportAggregatesOnly(true)

KEYED_BENCH(BM_Insert, Keyed);
KEYED_BENCH(BM_Insert, BoostKeyed);
KEYED_BENCH(BM_UpdateHalfMoved, Keyed);
KEYED_BENCH(BM_UpdateHalfMoved, BoostKeyed);
KEYED_BENCH(BM_Remove, Keyed);
KEYED_BENCH(BM_Remove, BoostKeyed);

}  // namespace

int main(int argc, char** argv) {
  data();  // the input is made before anything is timed
  return runBenchmarks(argc, argv);
}
