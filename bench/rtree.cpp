// The R-tree side by side with Boost.Geometry's rtree (quadratic<16>):
// inserting 10^6 random boxes, 10^5 box queries and 10^5 removals. Compare
// the two columns of one run; each figure is the best of several repetitions,
// and the two trees' repetitions are interleaved (see BenchMain.h).
//
// Fills start from the same state on both sides: before each one the previous
// tree is gone, and nothing asks the allocator to give memory back (see
// BenchMain.h). With the default allocator settings the C library hands the
// large freed blocks back on its own, so both fills touch fresh pages (cold);
// with a raised trim threshold both reuse the pages of the last fill (warm).
// Run it both ways.
//
// The query figure is shaped by the tree's node split, which follows a fixed
// seed and must stay as it is (stored trees and their users see the same
// shape); it produces looser nodes than the peer's quadratic split, so more
// nodes are visited per query.

#include "themath/RTree.h"
#include "themath/SearchTests.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <random>
#include <vector>

#include "BenchMain.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using Box = themath::BoundingBox3<double>;
using BPoint = bg::model::point<double, 3, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BValue = std::pair<BBox, int>;
using BoostTree = bgi::rtree<BValue, bgi::quadratic<16>>;
using OurTree = themath::RTree<int, double>;

constexpr int kBoxes = 1000000;
constexpr int kQueries = 100000;
constexpr int kRemovals = 100000;

struct Data {
  std::vector<Box> boxes;
  std::vector<Box> queries;
  std::vector<int> removeOrder;

  Data() {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> coord(0, 1000);
    std::uniform_real_distribution<double> extent(0, 2);
    auto randomBox = [&](double grow) {
      double x = coord(rng), y = coord(rng), z = coord(rng);
      return Box(x, y, z, x + extent(rng) + grow, y + extent(rng) + grow, z + extent(rng) + grow);
    };
    for (int i = 0; i < kBoxes; ++i) boxes.push_back(randomBox(0));
    for (int i = 0; i < kQueries; ++i) queries.push_back(randomBox(20));
    removeOrder.resize(kBoxes);
    for (int i = 0; i < kBoxes; ++i) removeOrder[i] = i;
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

void fill(OurTree& tree) {
  const Data& d = data();
  for (int i = 0; i < kBoxes; ++i) tree.insert(d.boxes[i], i);
}

void fill(BoostTree& tree) {
  const Data& d = data();
  for (int i = 0; i < kBoxes; ++i) tree.insert(BValue(toBoost(d.boxes[i]), i));
}

template <class Tree>
void BM_Insert(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    state.ResumeTiming();
    auto* tree = new Tree;
    fill(*tree);
    state.PauseTiming();
    delete tree;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
}

std::size_t query(const OurTree& tree, std::vector<int>& hits) {
  std::size_t total = 0;
  for (const Box& q : data().queries) {
    hits.clear();
    tree.search(themath::AABoxTest<double>{q, 0}, hits);
    total += hits.size();
  }
  return total;
}

std::size_t query(const BoostTree& tree, std::vector<BValue>& hits) {
  std::size_t total = 0;
  for (const Box& q : data().queries) {
    hits.clear();
    tree.query(bgi::intersects(toBoost(q)), std::back_inserter(hits));
    total += hits.size();
  }
  return total;
}

template <class Tree, class Hit>
void BM_Query(benchmark::State& state) {
  static Tree* tree = [] {
    auto* t = new Tree;
    fill(*t);
    return t;
  }();
  std::vector<Hit> hits;
  std::size_t total = 0;
  for (auto _ : state) total = query(*tree, hits);
  state.counters["hits"] = static_cast<double>(total);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void removeSome(OurTree& tree) {
  const Data& d = data();
  for (int i : d.removeOrder) benchmark::DoNotOptimize(tree.remove(d.boxes[i], i));
}

void removeSome(BoostTree& tree) {
  const Data& d = data();
  for (int i : d.removeOrder) benchmark::DoNotOptimize(tree.remove(BValue(toBoost(d.boxes[i]), i)));
}

template <class Tree>
void BM_Remove(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto* tree = new Tree;
    fill(*tree);
    state.ResumeTiming();
    removeSome(*tree);
    state.PauseTiming();
    delete tree;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRemovals);
}

double best(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

#define RTREE_BENCH(fn, ...)           \
  BENCHMARK_TEMPLATE(fn, __VA_ARGS__)  \
      ->Unit(benchmark::kMillisecond)  \
      ->Iterations(1)                  \
      ->Repetitions(5)                 \
      ->ComputeStatistics("min", best) \
      ->ReportAggregatesOnly(true)

RTREE_BENCH(BM_Insert, OurTree);
RTREE_BENCH(BM_Insert, BoostTree);
RTREE_BENCH(BM_Query, OurTree, int);
RTREE_BENCH(BM_Query, BoostTree, BValue);
RTREE_BENCH(BM_Remove, OurTree);
RTREE_BENCH(BM_Remove, BoostTree);

}  // namespace

int main(int argc, char** argv) {
  data();  // the input is made before anything is timed
  return runBenchmarks(argc, argv);
}
