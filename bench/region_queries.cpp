// The region of a point in a closed model side by side with CGAL's
// Side_of_triangle_mesh on the same triangles: 10^5 queries at points
// spread over a box around a closed, star-shaped polyhedron of triangles
// (a latitude-longitude sphere with smooth bumps of up to 20% of its radius),
// 10^3 and 10^4 faces. The bumps are the same surface at both sizes, only
// sampled more finely: radii jittered vertex by vertex would make the finer
// mesh spikier, its triangles longer and thinner, and both sides' time would
// grow with the shape as much as with the count of faces. The queries also
// run on such a jittered sphere (radii drawn from 80% to 120% vertex by
// vertex), whose long, thin triangles are the harder case for both sides.
// Ours is findRegions with random rays on a Model built through the
// topology operators, one plane per face; CGAL's is the bounded side from
// an AABB tree over a Surface_mesh of the same triangles (exact predicates,
// inexact constructions). Each side's index is built before the queries
// and timed on its own: our face index (Model::rebuildIndexes) and CGAL's
// AABB tree. Each repetition of the queries starts from a freshly built
// index, so our queries' time includes the rays that first tell the regions
// of the face-free pockets. Each figure is the best of several repetitions
// ("_min").

#include <benchmark/benchmark.h>

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "BenchMain.h"
#include "nmt/Model.h"
#include "nmt/PolyhedronBuild.h"
#include "nmt/RegionFinding.h"

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<K::Point_3>;
using Primitive = CGAL::AABB_face_graph_triangle_primitive<Mesh>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, Primitive>>;

constexpr int kQueries = 100000;

// 2 · rings · sectors faces.
struct Case {
  querytest::Polyhedron poly;
  std::vector<Point3d> queries;

  Case(int rings, int sectors, bool jittered) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> spread(-1.3, 1.3);
    std::uniform_real_distribution<double> jitter(0.8, 1.2);
    poly = querytest::sphere(Point3d(0, 0, 0), 1.0, rings, sectors);
    for (Point3d& p : poly.points) {
      const double bump = std::sin(3 * p.x + 1) * std::cos(2 * p.y) * std::sin(2 * p.z + 0.5);
      const double r = jittered ? 100 * jitter(rng) : 100 * (1 + 0.2 * bump);
      p = Point3d(r * p.x, r * p.y, r * p.z);
    }
    for (int i = 0; i < kQueries; ++i)
      queries.emplace_back(100 * spread(rng), 100 * spread(rng), 100 * spread(rng));
  }
};

// The smooth sphere of the given count of faces, or the jittered one.
const Case& caseOf(int faces, bool jittered = false) {
  static std::map<std::pair<int, bool>, std::unique_ptr<Case>> cases;
  auto& c = cases[{faces, jittered}];
  if (c == nullptr)
    c = faces == 1000 ? std::make_unique<Case>(25, 20, jittered)
                      : std::make_unique<Case>(50, 100, jittered);
  return *c;
}

struct OurModel {
  nmt::Model model;
  nmt::RegionId inner;
  explicit OurModel(const Case& c) {
    model.init();
    const auto built =
        querytest::buildPolyhedron(*model.topModel(), model.outerRegion().get(), c.poly);
    inner = built.closed.at(0);
  }
};

struct CgalModel {
  Mesh mesh;
  explicit CgalModel(const Case& c) {
    std::vector<Mesh::Vertex_index> v;
    for (const Point3d& p : c.poly.points) v.push_back(mesh.add_vertex(K::Point_3(p.x, p.y, p.z)));
    for (const auto& f : c.poly.faces) mesh.add_face(v[f[0]], v[f[1]], v[f[2]]);
  }
};

void BM_ModelFaceIndexBuild(benchmark::State& state) {
  const Case& c = caseOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto ours = std::make_unique<OurModel>(c);
    state.ResumeTiming();
    ours->model.rebuildIndexes();
    benchmark::DoNotOptimize(ours->model.faceIndex());
    state.PauseTiming();
    ours.reset();
    state.ResumeTiming();
  }
  state.counters["faces"] = static_cast<double>(c.poly.faces.size());
}

void BM_CgalAabbTreeBuild(benchmark::State& state) {
  const Case& c = caseOf(static_cast<int>(state.range(0)));
  CgalModel cgal(c);
  for (auto _ : state) {
    Tree tree(faces(cgal.mesh).first, faces(cgal.mesh).second, cgal.mesh);
    tree.build();
    benchmark::DoNotOptimize(tree.size());
  }
  state.counters["faces"] = static_cast<double>(c.poly.faces.size());
}

void BM_FindRegions(benchmark::State& state) {
  const Case& c = caseOf(static_cast<int>(state.range(0)), state.range(1) != 0);
  OurModel ours(c);
  ours.model.rebuildIndexes();
  long inside = 0;
  for (auto _ : state) {
    inside = 0;
    for (const Point3d& p : c.queries) {
      const std::vector<nmt::RegionId> regions = nmt::findRegions(ours.model, p, true, false);
      inside += regions.size() == 1 && regions[0] == ours.inner;
    }
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
  state.counters["inside"] = static_cast<double>(inside);
}

void BM_CgalSideOfTriangleMesh(benchmark::State& state) {
  const Case& c = caseOf(static_cast<int>(state.range(0)), state.range(1) != 0);
  CgalModel cgal(c);
  Tree tree(faces(cgal.mesh).first, faces(cgal.mesh).second, cgal.mesh);
  tree.build();
  const CGAL::Side_of_triangle_mesh<Mesh, K, CGAL::Default, Tree> side(tree);
  long inside = 0;
  for (auto _ : state) {
    inside = 0;
    for (const Point3d& p : c.queries)
      inside += side(K::Point_3(p.x, p.y, p.z)) == CGAL::ON_BOUNDED_SIDE;
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
  state.counters["inside"] = static_cast<double>(inside);
}

double minimum(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

void repeated(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Repetitions(5);
  b->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000);
  repeated(b);
}

// Faces, then 0 for the smooth sphere and 1 for the jittered one.
void shapes(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{1000, 10000}, {0, 1}});
  repeated(b);
}

BENCHMARK(BM_ModelFaceIndexBuild)->Apply(sizes);
BENCHMARK(BM_CgalAabbTreeBuild)->Apply(sizes);
BENCHMARK(BM_FindRegions)->Apply(shapes)->Iterations(1);
BENCHMARK(BM_CgalSideOfTriangleMesh)->Apply(shapes)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
