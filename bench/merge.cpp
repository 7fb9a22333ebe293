// Adding two crossing triangulated surfaces to a model through AddFaceTask,
// beside CGAL's corefinement of the same two meshes
// (Polygon_mesh_processing::corefine on two Surface_mesh).
//
// Ours: a model that already holds 10^3 faces (32 × 32 separate squares on
// a floor below the surfaces, added untimed through the same task) receives
// a wavy terrain of 2n² triangles, split into near-flat patches, a face a
// patch, and then a wavy wall across it (a quarter of the terrain's
// triangles) the same way; the merge cuts the wall's faces and the
// terrain's along their crossing. Timed: the two additions, the terrain
// and the wall apart as counters. CGAL's side: corefine of copies of the two
// meshes (copied untimed), with exact predicates and inexact constructions
// (epick) and with exact constructions (epeck). n = 71, 122, 224: about
// 10^4, 3·10^4 and 10^5 terrain triangles; per-triangle times that stay
// flat mean linear growth. Counters: the patches, the faces after, the
// edges of the crossing the merge made. Each figure is the best of the
// repetitions ("_min").

// GCC sees a triangle of CGAL's self-intersection test (which corefine
// instantiates) as maybe uninitialised where it is not.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include "BenchMain.h"
#include "geom/PlanarSurface.h"
#include "nmt/AddFaceTask.h"
#include "nmt/Model.h"
#include "support/CrossingMeshes.h"
#include "support/SurfacesInModel.h"

namespace {

using Clock = std::chrono::steady_clock;
using meshpair::TriMesh;
namespace pmp = CGAL::Polygon_mesh_processing;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The outline of a patch is cut into curves where it turns by more than 30°.
constexpr double kOutlineAngle = 0.5235987755983;

struct Pair {
  TriMesh terrain;
  TriMesh wall;
};

const Pair& meshes(int n) {
  static std::map<int, std::unique_ptr<Pair>> pairs;
  auto& p = pairs[n];
  if (!p) p = std::make_unique<Pair>(Pair{meshpair::wavyTerrain(n), meshpair::wavyWall(n)});
  return *p;
}

// The floor: 32 × 32 squares of 0.8 of a cell every cell, spread under the
// terrain at z = -10.
int addFloor(nmt::Model& model, int n) {
  const double step = n / 32.0;
  int failures = 0;
  for (int j = 0; j < 32; ++j) {
    for (int i = 0; i < 32; ++i) {
      db_SmartPtr<Surface> plane(
          new PlanarSurface(Point3d(i * step, j * step, -10), Vector(1, 0, 0), Vector(0, 1, 0)));
      const double s = 0.8 * step;
      nmt::AddFaceTask task(
          &model, 1, plane,
          std::vector<Point2d>{Point2d(0, 0), Point2d(s, 0), Point2d(s, s), Point2d(0, s)},
          nmt::RegionId());
      failures += task.execute() != 0 ? 1 : 0;
    }
  }
  return failures;
}

void BM_Merge_Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const double patchAngle = static_cast<double>(state.range(1)) * std::numbers::pi / 180;
  const Pair& p = meshes(n);
  double terrainSeconds = 0;
  double wallSeconds = 0;
  std::size_t patches = 0;
  std::size_t faces = 0;
  std::size_t crossing = 0;
  for (auto _ : state) {
    auto model = std::make_unique<nmt::Model>();
    model->init();
    if (addFloor(*model, n) != 0) {
      state.SkipWithError("a square of the floor was not added");
      break;
    }
    const auto start = Clock::now();
    meshpair::AddedMesh terrain =
        meshpair::addPatches(*model, p.terrain, 2, patchAngle, kOutlineAngle);
    const double t = secondsSince(start);
    const auto wallStart = Clock::now();
    meshpair::AddedMesh wall = meshpair::addPatches(*model, p.wall, 3, patchAngle, kOutlineAngle);
    const double w = secondsSince(wallStart);
    state.SetIterationTime(t + w);
    if (terrain.failures + wall.failures != 0) {
      state.SkipWithError("a patch was not added");
      break;
    }
    terrainSeconds += t;
    wallSeconds += w;
    patches = terrain.tasks.size() + wall.tasks.size();
    faces = static_cast<std::size_t>(model->topModel()->faces.count());
    crossing = meshpair::crossingIn(*model, terrain.surfaces, wall.surfaces).edges;
    // The tasks and the model go untimed: a caller keeps them.
    terrain.tasks.clear();
    wall.tasks.clear();
    model.reset();
  }
  const auto iterations =
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const auto triangles = static_cast<double>(p.terrain.triangles() + p.wall.triangles());
  state.counters["triangles"] = triangles;
  state.counters["patches"] = static_cast<double>(patches);
  state.counters["faces_after"] = static_cast<double>(faces);
  state.counters["crossing_edges"] = static_cast<double>(crossing);
  state.counters["terrain_ms"] = 1e3 * terrainSeconds / iterations;
  state.counters["wall_ms"] = 1e3 * wallSeconds / iterations;
  state.counters["us_per_triangle"] = 1e6 * (terrainSeconds + wallSeconds) / iterations / triangles;
}

template <class Kernel>
CGAL::Surface_mesh<typename Kernel::Point_3> cgalMesh(const TriMesh& m) {
  std::vector<typename Kernel::Point_3> points;
  points.reserve(m.points.size());
  for (const Point3d& q : m.points) points.emplace_back(q.x, q.y, q.z);
  std::vector<std::array<std::size_t, 3>> faces;
  faces.reserve(m.triangles());
  for (std::size_t t = 0; t < m.triangles(); ++t)
    faces.push_back({m.indices[3 * t], m.indices[3 * t + 1], m.indices[3 * t + 2]});
  CGAL::Surface_mesh<typename Kernel::Point_3> mesh;
  pmp::polygon_soup_to_polygon_mesh(points, faces, mesh);
  return mesh;
}

template <class Kernel>
void BM_Merge_CGAL(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Pair& p = meshes(n);
  const auto terrain = cgalMesh<Kernel>(p.terrain);
  const auto wall = cgalMesh<Kernel>(p.wall);
  std::size_t faces = 0;
  for (auto _ : state) {
    auto a = terrain;
    auto b = wall;
    const auto start = Clock::now();
    pmp::corefine(a, b);
    state.SetIterationTime(secondsSince(start));
    faces = a.number_of_faces() + b.number_of_faces();
  }
  const auto triangles = static_cast<double>(p.terrain.triangles() + p.wall.triangles());
  state.counters["triangles"] = triangles;
  state.counters["faces_after"] = static_cast<double>(faces);
}

double minimum(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

void timing(benchmark::internal::Benchmark* b) {
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);
  b->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
}

// Ours: terrain cells and the patch limit in degrees (20°: a few dozen
// triangles a patch; 90°, the model's limit: a patch or a few for these
// gentle slopes).
void ours(benchmark::internal::Benchmark* b) {
  for (int n : {71, 122, 224}) {
    for (int degrees : {20, 90}) b->Args({n, degrees});
  }
  timing(b);
}

void peer(benchmark::internal::Benchmark* b) {
  b->Arg(71)->Arg(122)->Arg(224);
  timing(b);
}

BENCHMARK(BM_Merge_Ours)->Apply(ours);
BENCHMARK(BM_Merge_CGAL<CGAL::Exact_predicates_inexact_constructions_kernel>)
    ->Name("BM_Merge_CGAL_epick")
    ->Apply(peer);
BENCHMARK(BM_Merge_CGAL<CGAL::Exact_predicates_exact_constructions_kernel>)
    ->Name("BM_Merge_CGAL_epeck")
    ->Apply(peer);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
