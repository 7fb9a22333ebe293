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
// flat mean linear growth. The terrain's waves keep their count as n grows
// (so its 20° patches grow with it), except in the fine terrain at n = 224,
// whose waves keep the length in cells they have at n = 71, so that its
// count of patches grows with its triangles. Counters: the patches, the
// faces after, the edges of the crossing the merge made. Each figure is the
// best of the repetitions ("_min"); the crossing's polylines and length,
// ours and CGAL's, stand beside them.
//
// The import (BM_Merge_Import) is the product's own path end to end: the
// same floor in a reservoir model, then the terrain and the wall each added
// through ResModel::addTriangulatedFace, which splits a mesh into patches
// at its own limit (90°) and cuts their outlines at 30° turns, as the 90°
// rows of BM_Merge_Ours do; the 20° rows are a stress case of many small
// patches that the import does not make. Its progress lines go to
// /dev/null while it runs.
//
// Once per pair, untimed, the crossing the merge made is checked against
// CGAL's surface_intersection of the same two meshes (exact constructions):
// as many polylines and the same length within the point tolerance of each
// of their points; a pair that disagrees fails its benchmark.

// GCC sees a triangle of CGAL's self-intersection test (which corefine
// instantiates) as maybe uninitialised where it is not.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/intersection.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "BenchMain.h"
#include "QuietStdout.h"
#include "doc/DocTestSupport.h"
#include "geom/PlanarSurface.h"
#include "nmt/AddFaceTask.h"
#include "nmt/Model.h"
#include "resmodel/ResModel.h"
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

// The fine terrain: the waves of wavyTerrain(71) at any n, so that the
// count of near-flat patches grows with the triangles.
TriMesh fineTerrain(int n) {
  return meshpair::gridMesh(n, n, [](int i, int j) {
    const double s = 40.0 / 71;
    return Point3d(i, j, 3.0 * std::sin(0.3 * i * s) * std::cos(0.2 * j * s));
  });
}

// CGAL's crossing of a pair (exact constructions): its polylines counted by
// the rule the model side counts with, its segments and its length.
struct Crossing {
  std::size_t polylines = 0;
  std::size_t segments = 0;
  double length = 0;
};

struct Pair {
  TriMesh terrain;
  TriMesh wall;
  Crossing reference;
  bool referenced = false;
  // Whether the crossing the merge made has been checked, and what was
  // wrong with it (empty: it agrees with the reference).
  bool checked = false;
  std::string fault;
};

Pair& meshes(int n, bool fine) {
  static std::map<std::pair<int, bool>, std::unique_ptr<Pair>> pairs;
  auto& p = pairs[{n, fine}];
  if (!p) {
    p = std::make_unique<Pair>();
    p->terrain = fine ? fineTerrain(n) : meshpair::wavyTerrain(n);
    p->wall = meshpair::wavyWall(n);
  }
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

Crossing exactCrossing(const TriMesh& a, const TriMesh& b) {
  using K = CGAL::Exact_predicates_exact_constructions_kernel;
  using P3 = K::Point_3;
  auto ma = cgalMesh<K>(a);
  auto mb = cgalMesh<K>(b);
  std::vector<std::vector<P3>> polylines;
  pmp::surface_intersection(ma, mb, std::back_inserter(polylines));
  // Points are numbered by their exact coordinates: polylines that meet
  // share their end points.
  auto less = [](const P3& p, const P3& q) { return CGAL::compare_xyz(p, q) == CGAL::SMALLER; };
  std::map<P3, std::size_t, decltype(less)> number(less);
  std::vector<std::pair<std::size_t, std::size_t>> segments;
  auto numberOf = [&number](const P3& p) { return number.emplace(p, number.size()).first->second; };
  Crossing out;
  for (const auto& line : polylines) {
    for (std::size_t i = 1; i < line.size(); ++i) {
      segments.emplace_back(numberOf(line[i - 1]), numberOf(line[i]));
      out.length += std::sqrt(CGAL::to_double(CGAL::squared_distance(line[i - 1], line[i])));
    }
  }
  out.segments = segments.size();
  out.polylines = meshpair::polylineCount(number.size(), segments);
  return out;
}

// The pair's reference crossing, made once.
const Crossing& referenceOf(Pair& p) {
  if (!p.referenced) {
    p.reference = exactCrossing(p.terrain, p.wall);
    p.referenced = true;
  }
  return p.reference;
}

// What is wrong with the crossing the merge made, against CGAL's; empty
// when they agree: as many polylines, and lengths that differ by no more
// than each point's allowance (the point tolerance and the rounding of
// coordinates up to n + 10) twice over each segment of either.
std::string disagreement(const meshpair::ModelCrossing& ours, const Crossing& exact, int n) {
  constexpr double kTolerance = 1e-8;
  constexpr double kEps = 2.220446049250313e-16;
  const double point = kTolerance + 128 * kEps * (n + 10);
  const double allowance = 2 * static_cast<double>(std::max(ours.edges, exact.segments)) * point;
  char text[200];
  if (ours.edges == 0 || ours.polylines != exact.polylines) {
    std::snprintf(text, sizeof text,
                  "the merge's crossing makes %zu polylines of %zu edges where CGAL's makes %zu",
                  ours.polylines, ours.edges, exact.polylines);
    return text;
  }
  if (std::fabs(ours.length - exact.length) > allowance) {
    std::snprintf(text, sizeof text, "the merge's crossing is %.12g long where CGAL's is %.12g",
                  ours.length, exact.length);
    return text;
  }
  return {};
}

void BM_Merge_Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const double patchAngle = static_cast<double>(state.range(1)) * std::numbers::pi / 180;
  Pair& p = meshes(n, state.range(2) != 0);
  double terrainSeconds = 0;
  double wallSeconds = 0;
  std::size_t patches = 0;
  std::size_t faces = 0;
  meshpair::ModelCrossing made;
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
    made = meshpair::crossingIn(*model, terrain.surfaces, wall.surfaces);
    if (!p.checked) {
      p.fault = disagreement(made, referenceOf(p), n);
      p.checked = true;
    }
    if (!p.fault.empty()) {
      state.SkipWithError(p.fault.c_str());
      break;
    }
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
  state.counters["crossing_edges"] = static_cast<double>(made.edges);
  state.counters["crossing_polylines"] = static_cast<double>(made.polylines);
  state.counters["crossing_length"] = made.length;
  state.counters["cgal_polylines"] = static_cast<double>(p.reference.polylines);
  state.counters["cgal_length"] = p.reference.length;
  state.counters["terrain_ms"] = 1e3 * terrainSeconds / iterations;
  state.counters["wall_ms"] = 1e3 * wallSeconds / iterations;
  state.counters["us_per_triangle"] = 1e6 * (terrainSeconds + wallSeconds) / iterations / triangles;
}

// The surfaces of the faces that carry id.
std::unordered_set<const Surface*> surfacesWithId(const nmt::Model& model, int id) {
  std::unordered_set<const Surface*> out;
  for (auto f = nmt::overFaces(*model.topModel()); f.more(); f.next()) {
    const RefArray<int>& ids = f.item()->ids.array();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) out.insert(f.item()->surface.get());
  }
  return out;
}

void BM_Merge_Import(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Pair& p = meshes(n, state.range(1) != 0);
  const Crossing& reference = referenceOf(p);
  auto add = [](ResModel& model, const TriMesh& mesh, int id) {
    std::vector<std::int32_t> indices(mesh.indices.begin(), mesh.indices.end());
    return model.addTriangulatedFace(id, mesh.points.data(), mesh.points.size(), indices.data(),
                                     indices.size(), false);
  };
  double terrainSeconds = 0;
  double wallSeconds = 0;
  std::size_t faces = 0;
  meshpair::ModelCrossing made;
  for (auto _ : state) {
    doctest::ModelPtr model(new ResModel());
    model->init();
    if (addFloor(*model, n) != 0) {
      state.SkipWithError("a square of the floor was not added");
      break;
    }
    int failures = 0;
    double t = 0;
    double w = 0;
    {
      QuietStdout quiet;
      const auto start = Clock::now();
      failures += add(*model, p.terrain, 2);
      t = secondsSince(start);
      const auto wallStart = Clock::now();
      failures += add(*model, p.wall, 3);
      w = secondsSince(wallStart);
    }
    state.SetIterationTime(t + w);
    if (failures != 0) {
      state.SkipWithError("a surface was not added");
      break;
    }
    terrainSeconds += t;
    wallSeconds += w;
    faces = static_cast<std::size_t>(model->topModel()->faces.count());
    made = meshpair::crossingIn(*model, surfacesWithId(*model, 2), surfacesWithId(*model, 3));
    if (const std::string fault = disagreement(made, reference, n); !fault.empty()) {
      state.SkipWithError(fault.c_str());
      break;
    }
  }
  const auto iterations =
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const auto triangles = static_cast<double>(p.terrain.triangles() + p.wall.triangles());
  state.counters["triangles"] = triangles;
  state.counters["faces_after"] = static_cast<double>(faces);
  state.counters["crossing_edges"] = static_cast<double>(made.edges);
  state.counters["crossing_length"] = made.length;
  state.counters["cgal_length"] = reference.length;
  state.counters["terrain_ms"] = 1e3 * terrainSeconds / iterations;
  state.counters["wall_ms"] = 1e3 * wallSeconds / iterations;
}

template <class Kernel>
void BM_Merge_CGAL(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Pair& p = meshes(n, state.range(1) != 0);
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

// Ours: terrain cells, the patch limit in degrees (20°: a few dozen
// triangles a patch at n = 71; 90°, the model's limit: a patch or a few for
// these gentle slopes) and whether the terrain is the fine one.
void ours(benchmark::internal::Benchmark* b) {
  for (int n : {71, 122, 224}) {
    for (int degrees : {20, 90}) b->Args({n, degrees, 0});
  }
  b->Args({224, 20, 1});
  b->Args({224, 90, 1});
  timing(b);
}

// CGAL: terrain cells and whether the terrain is the fine one.
void peer(benchmark::internal::Benchmark* b) {
  b->Args({71, 0})->Args({122, 0})->Args({224, 0})->Args({224, 1});
  timing(b);
}

// The import: terrain cells and whether the terrain is the fine one.
void imports(benchmark::internal::Benchmark* b) {
  b->Args({71, 0})->Args({122, 0})->Args({224, 0})->Args({224, 1});
  timing(b);
}

BENCHMARK(BM_Merge_Ours)->Apply(ours);
BENCHMARK(BM_Merge_Import)->Apply(imports);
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
