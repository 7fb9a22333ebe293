// Surface intersections side by side with CGAL's
// Polygon_mesh_processing::surface_intersection, in one run and on the same
// meshes:
// - a plane through a 10^6-triangle mesh (CGAL sees the plane as a two-
//   triangle square covering the mesh);
// - two crossing meshes of 10^5 triangles each.
// Both sides build their search trees inside the timed region: our surfaces
// are made anew (untimed) before each iteration, so their R-trees are built
// on first use within it, as CGAL builds its AABB trees within each call.
// Compare the columns of one run; each figure is the best of several
// repetitions ("_min").

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/intersection.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "BenchMain.h"
#include "geom/Intersect.h"
#include "geom/PlanarSurface.h"
#include "geom/TriangulatedSurface.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace pmp = CGAL::Polygon_mesh_processing;

// A grid of n × n cells, two triangles a cell, vertex (i, j) placed by at.
struct Soup {
  std::vector<Point3d> positions;
  std::vector<Point2d> params;
  std::vector<std::uint64_t> indices;

  template <class At>
  Soup(int n, At at) {
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i <= n; ++i) {
        positions.push_back(at(i, j));
        params.emplace_back(i, j);
      }
    }
    auto k = [n](int i, int j) { return static_cast<std::uint64_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        indices.insert(indices.end(), {k(i, j), k(i + 1, j), k(i + 1, j + 1)});
        indices.insert(indices.end(), {k(i, j), k(i + 1, j + 1), k(i, j + 1)});
      }
    }
  }

  std::unique_ptr<TriangulatedSurface> surface() const {
    return std::make_unique<TriangulatedSurface>(positions.data(), params.data(), positions.size(),
                                                 indices.data(), indices.size());
  }

  CgalMesh cgal() const {
    std::vector<Kernel::Point_3> pts;
    pts.reserve(positions.size());
    for (const Point3d& p : positions) pts.emplace_back(p.x, p.y, p.z);
    std::vector<std::array<std::size_t, 3>> faces;
    faces.reserve(indices.size() / 3);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
      faces.push_back({indices[t], indices[t + 1], indices[t + 2]});
    }
    CgalMesh mesh;
    pmp::polygon_soup_to_polygon_mesh(pts, faces, mesh);
    return mesh;
  }
};

// A wavy height field over [0, n]².
Soup terrain(int n) {
  return Soup(n, [n](int i, int j) {
    const double s = 40.0 / n;
    return Point3d(i, j, 3.0 * std::sin(0.3 * i * s) * std::cos(0.2 * j * s));
  });
}

// A wavy wall across the terrain, standing in y ≈ n / 2.
Soup wall(int n, int terrainCells) {
  return Soup(n, [n, terrainCells](int i, int j) {
    const double x = -1.0 + (terrainCells + 2.0) * i / n;
    const double z = -5.0 + 10.0 * j / n;
    return Point3d(x, terrainCells / 2.0 + 2.0 * std::sin(0.1 * x) + 0.01 * z, z);
  });
}

constexpr int kBigCells = 707;    // 2 · 707² ≈ 10^6 triangles
constexpr int kSmallCells = 224;  // 2 · 224² ≈ 10^5 triangles

const Soup& bigTerrain() {
  static const Soup soup = terrain(kBigCells);
  return soup;
}
const Soup& smallTerrain() {
  static const Soup soup = terrain(kSmallCells);
  return soup;
}
const Soup& smallWall() {
  static const Soup soup = wall(kSmallCells, kSmallCells);
  return soup;
}

struct Results {
  std::vector<Point3d> points;
  std::vector<Curve3d*> curves;
  std::vector<Curve2d*> curves1;
  std::vector<Curve2d*> curves2;
  void clear() {
    for (Curve3d* c : curves) delete c;
    for (Curve2d* c : curves1) delete c;
    for (Curve2d* c : curves2) delete c;
    points.clear();
    curves.clear();
    curves1.clear();
    curves2.clear();
  }
  ~Results() { clear(); }
};

const themath::BoundingBox3<double> kAll(-1e9, -1e9, -1e9, 1e9, 1e9, 1e9);

void BM_PlaneMesh_Ours(benchmark::State& state) {
  const PlanarSurface plane(Point3d(0, 0, 0.5), Vector(1, 0, 0.01), Vector(0, 1, 0.02));
  std::size_t curves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto mesh = bigTerrain().surface();
    Results r;
    state.ResumeTiming();
    GeomUtil::intersect(plane, kAll, *mesh, kAll, &r.points, nullptr, nullptr, &r.curves,
                        &r.curves1, &r.curves2, 0.5235987755983);
    curves = r.curves.size();
    state.PauseTiming();
    r.clear();
    mesh.reset();
    state.ResumeTiming();
  }
  state.counters["curves"] = static_cast<double>(curves);
}

void BM_PlaneMesh_CGAL(benchmark::State& state) {
  CgalMesh terrainMesh = bigTerrain().cgal();
  // The same plane as a square covering the terrain.
  const double far = kBigCells + 10.0;
  auto z = [](double x, double y) { return 0.5 + 0.01 * x + 0.02 * y; };
  const Soup square(1, [&](int i, int j) {
    const double x = i == 0 ? -10.0 : far;
    const double y = j == 0 ? -10.0 : far;
    return Point3d(x, y, z(x, y));
  });
  CgalMesh planeMesh = square.cgal();
  std::size_t curves = 0;
  for (auto _ : state) {
    std::vector<std::vector<Kernel::Point_3>> polylines;
    pmp::surface_intersection(terrainMesh, planeMesh, std::back_inserter(polylines));
    curves = polylines.size();
    benchmark::DoNotOptimize(polylines.data());
  }
  state.counters["curves"] = static_cast<double>(curves);
}

void BM_MeshMesh_Ours(benchmark::State& state) {
  std::size_t curves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto a = smallTerrain().surface();
    auto b = smallWall().surface();
    Results r;
    state.ResumeTiming();
    GeomUtil::intersect(*a, kAll, *b, kAll, &r.points, nullptr, nullptr, &r.curves, &r.curves1,
                        &r.curves2, 0.5235987755983);
    curves = r.curves.size();
    state.PauseTiming();
    r.clear();
    a.reset();
    b.reset();
    state.ResumeTiming();
  }
  state.counters["curves"] = static_cast<double>(curves);
}

void BM_MeshMesh_CGAL(benchmark::State& state) {
  CgalMesh a = smallTerrain().cgal();
  CgalMesh b = smallWall().cgal();
  std::size_t curves = 0;
  for (auto _ : state) {
    std::vector<std::vector<Kernel::Point_3>> polylines;
    pmp::surface_intersection(a, b, std::back_inserter(polylines));
    curves = polylines.size();
    benchmark::DoNotOptimize(polylines.data());
  }
  state.counters["curves"] = static_cast<double>(curves);
}

double minimum(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

void configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1);
  b->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_PlaneMesh_Ours)->Apply(configure);
BENCHMARK(BM_PlaneMesh_CGAL)->Apply(configure);
BENCHMARK(BM_MeshMesh_Ours)->Apply(configure);
BENCHMARK(BM_MeshMesh_CGAL)->Apply(configure);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
