// Triangulated surfaces side by side with peers, in one run:
// - building a surface from a triangle soup (a regular grid with noise): the
//   mesh and its neighbour links (LinkOnly, the headline), against CGAL
//   turning the same soup into a Surface_mesh with
//   polygon_soup_to_polygon_mesh, the same work; and the full build (Build),
//   which adds both packed R-trees, a spatial index CGAL's side does not
//   build (so Build against CGAL is not like for like);
// - 10^5 findTriangle queries against Boost.Geometry's rtree over the
//   triangles' parameter boxes (packed, quadratic<16>) with the same
//   point-in-triangle test on its candidates.
// Sizes 10^5 and 10^6 triangles show how time grows. Compare the columns of
// one run; the repetitions of all cases are interleaved (see BenchMain.h), and
// each case reports the median and the best of them ("_min").

#include <benchmark/benchmark.h>

#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "BenchMain.h"
#include "geom/TriangulatedSurface.h"
#include "themath/Tolerance.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

constexpr int kQueries = 100000;

// A grid of n × n cells, two triangles a cell, positions and parameters
// jittered by noise well below the cell size so no triangle flips.
struct Soup {
  std::vector<Point3d> positions;
  std::vector<Point2d> params;
  std::vector<std::uint64_t> indices;
  std::vector<Point2d> queries;
  int n = 0;

  explicit Soup(int cells) : n(cells) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> noise(-0.2, 0.2);
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i <= n; ++i) {
        const double u = i + noise(rng);
        const double v = j + noise(rng);
        params.emplace_back(u, v);
        positions.emplace_back(u, v, std::sin(0.05 * u) * std::cos(0.07 * v) * 10 + noise(rng));
      }
    }
    auto at = [this](int i, int j) { return static_cast<std::uint64_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        indices.insert(indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
        indices.insert(indices.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    }
    std::uniform_real_distribution<double> where(0.5, n - 0.5);
    for (int k = 0; k < kQueries; ++k) queries.emplace_back(where(rng), where(rng));
  }
};

// Cells per side for about the given number of triangles.
int cellsFor(std::int64_t triangles) {
  return static_cast<int>(std::lround(std::sqrt(triangles / 2.0)));
}

const Soup& soup(std::int64_t triangles) {
  static std::map<std::int64_t, std::unique_ptr<Soup>> soups;
  auto& s = soups[triangles];
  if (!s) s = std::make_unique<Soup>(cellsFor(triangles));
  return *s;
}

// The construction without the R-trees (built on first need): the mesh
// itself and its neighbour links, the work CGAL's side does.
void BM_TriangulatedSurfaceLinkOnly(benchmark::State& state) {
  const Soup& s = soup(state.range(0));
  for (auto _ : state) {
    TriangulatedSurface surface(s.positions.data(), s.params.data(), s.positions.size(),
                                s.indices.data(), s.indices.size());
    benchmark::DoNotOptimize(&surface);
  }
  state.counters["triangles"] = static_cast<double>(s.indices.size() / 3);
}

// The whole construction with both R-trees, for the share they take.
void BM_TriangulatedSurfaceBuild(benchmark::State& state) {
  const Soup& s = soup(state.range(0));
  for (auto _ : state) {
    TriangulatedSurface surface(s.positions.data(), s.params.data(), s.positions.size(),
                                s.indices.data(), s.indices.size());
    benchmark::DoNotOptimize(&surface.modelTree());
    benchmark::DoNotOptimize(&surface.paramTree());
  }
  state.counters["triangles"] = static_cast<double>(s.indices.size() / 3);
}

using Kernel = CGAL::Simple_cartesian<double>;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;

void BM_CgalSoupToSurfaceMesh(benchmark::State& state) {
  const Soup& s = soup(state.range(0));
  std::vector<Kernel::Point_3> points;
  for (const Point3d& p : s.positions) points.emplace_back(p.x, p.y, p.z);
  std::vector<std::array<std::size_t, 3>> polygons;
  for (std::size_t k = 0; k < s.indices.size(); k += 3) {
    polygons.push_back({s.indices[k], s.indices[k + 1], s.indices[k + 2]});
  }
  for (auto _ : state) {
    CgalMesh mesh;
    CGAL::Polygon_mesh_processing::polygon_soup_to_polygon_mesh(points, polygons, mesh);
    benchmark::DoNotOptimize(mesh.number_of_faces());
  }
  state.counters["triangles"] = static_cast<double>(polygons.size());
}

void BM_FindTriangle(benchmark::State& state) {
  const Soup& s = soup(state.range(0));
  TriangulatedSurface surface(s.positions.data(), s.params.data(), s.positions.size(),
                              s.indices.data(), s.indices.size());
  surface.paramTree();
  for (auto _ : state) {
    std::size_t found = 0;
    for (const Point2d& q : s.queries) found += surface.findTriangle(q) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BValue = std::pair<BBox, const TriangulatedSurface::Tri*>;
using BoostTree = bgi::rtree<BValue, bgi::quadratic<16>>;

void BM_BoostRtreeFindTriangle(benchmark::State& state) {
  const Soup& s = soup(state.range(0));
  TriangulatedSurface surface(s.positions.data(), s.params.data(), s.positions.size(),
                              s.indices.data(), s.indices.size());
  std::vector<BValue> values;
  for (const TriangulatedSurface::Tri& t : surface.triangles()) {
    BBox box(BPoint(t.v[0]->param.x, t.v[0]->param.y), BPoint(t.v[0]->param.x, t.v[0]->param.y));
    for (int k = 1; k < 3; ++k) bg::expand(box, BPoint(t.v[k]->param.x, t.v[k]->param.y));
    values.emplace_back(box, &t);
  }
  const BoostTree tree(values.begin(), values.end());
  const double tol = getPointTolerance();
  std::vector<BValue> candidates;
  for (auto _ : state) {
    std::size_t found = 0;
    for (const Point2d& q : s.queries) {
      candidates.clear();
      tree.query(bgi::intersects(BBox(BPoint(q.x - tol, q.y - tol), BPoint(q.x + tol, q.y + tol))),
                 std::back_inserter(candidates));
      for (const BValue& c : candidates) {
        if (TriangulatedSurface::pointInTriangle(*c.second, q)) {
          ++found;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

double minimum(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(7);
  b->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_TriangulatedSurfaceLinkOnly)->Apply(sizes)->Iterations(1);
BENCHMARK(BM_CgalSoupToSurfaceMesh)->Apply(sizes)->Iterations(1);
BENCHMARK(BM_TriangulatedSurfaceBuild)->Apply(sizes)->Iterations(1);
BENCHMARK(BM_FindTriangle)->Apply(sizes);
BENCHMARK(BM_BoostRtreeFindTriangle)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
