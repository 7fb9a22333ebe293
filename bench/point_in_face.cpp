// 10^5 point-in-face queries on a face bounded by one loop of 10^4 segments
// (a wavy circle), side by side with Boost.Geometry's within on the same
// polygon. Ours casts rays in the trim's parameter plane with its curves in
// an R-tree (the random directions reset on every call); Boost walks every
// edge of the polygon per query. Each figure is the best of the repetitions
// ("_min"); "inside" counts the points each side found inside, which must
// agree.

#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "BenchMain.h"
#include "geom/PointInFace.h"
#include "support/LoopTrim.h"

namespace {

namespace bg = boost::geometry;

constexpr int kEdges = 10000;
constexpr int kQueries = 100000;

struct Face {
  std::vector<Point2d> outline;
  std::vector<Point2d> queries;

  Face() {
    for (int k = 0; k < kEdges; ++k) {
      const double a = 2 * std::numbers::pi * k / kEdges;
      const double r = 1.0 + 0.3 * std::sin(7 * a) + 0.05 * std::sin(131 * a);
      outline.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> where(-1.4, 1.4);
    for (int k = 0; k < kQueries; ++k) queries.emplace_back(where(rng), where(rng));
  }
};

const Face& face() {
  static const Face f;
  return f;
}

void BM_PointInFace(benchmark::State& state) {
  LoopTrim trim;
  trim.addPolygon(face().outline);
  std::size_t inside = 0;
  for (auto _ : state) {
    inside = 0;
    for (const Point2d& q : face().queries)
      inside += GeomUtil::pointInFace(trim, q).value_or(false);
    benchmark::DoNotOptimize(inside);
  }
  state.counters["inside"] = static_cast<double>(inside);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint, false>;

void BM_BoostWithin(benchmark::State& state) {
  BPolygon polygon;
  for (const Point2d& p : face().outline) polygon.outer().emplace_back(p.x, p.y);
  bg::correct(polygon);
  std::vector<BPoint> queries;
  for (const Point2d& q : face().queries) queries.emplace_back(q.x, q.y);
  std::size_t inside = 0;
  for (auto _ : state) {
    inside = 0;
    for (const BPoint& q : queries) inside += bg::within(q, polygon);
    benchmark::DoNotOptimize(inside);
  }
  state.counters["inside"] = static_cast<double>(inside);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

double best(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

void settings(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
  b->ComputeStatistics("min", best)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_PointInFace)->Apply(settings);
BENCHMARK(BM_BoostWithin)->Apply(settings);

}  // namespace

int main(int argc, char** argv) {
  face();  // the input is made before anything is timed
  return runBenchmarks(argc, argv);
}
