// Building a closed triangulated sphere face by face through the model's
// operators, beside a half-edge mesh building the same sphere.
//
// Ours: for each triangle, its vertices not made yet (makeVertexInRegion),
// its edges not made yet (m_e), then the face (m_f); the last face closes
// off the sphere's inside as a region of its own. Two orders: the mesh's
// ring order (the faces so far always a disk), and a shuffled order, in
// which faces close the fans of their vertices throughout the build, so
// that m_f asks throughout whether a face has closed off a volume, and the
// last faces fill the last holes of a large surface. The half-edge mesh
// adds every vertex, then every face in the same order as ours: in shuffled
// order it relinks the pieces of a vertex's fan as faces join them, and the
// records it reads were made at any time before, as ours are. Both times
// cover the whole build and are given per face; a flat column across sizes
// means time per face that does not grow with the model.
//
// BM_OperatorsBuildSphereSearching builds the same spheres in a model that
// keeps no sheets, so that m_f searches its shell at every face that may
// close off a volume: the cost the sheets spare a shuffled build.
//
// BM_BuildDeleteBuild is a session's cycle of build, delete, build, with the
// resident size beside the build's speed: a build (its pages fresh, or kept
// since an earlier cycle where the heap keeps them), deleteAll (which gives
// the heap's empty pages back once its delay passed), a second build right
// away (in the pages the first left), deleteAll, then the heap's delay
// (10 s) and a collect, after which the freed pages should have gone back.
// It gives memory back on purpose, unlike every other case: run it alone
// (--benchmark_filter=BuildDeleteBuild), so that the others keep their pages.
//
// The repetitions of all cases run interleaved (see BenchMain.h); the
// command line sets how many (--benchmark_repetitions=N); take the minimum,
// and run once more with
// GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=1073741824.
// Between repetitions each model is freed without giving its memory back
// (deleteKeepingRoom), as the half-edge mesh's is freed to the C library:
// both sides build the next sphere in memory they kept.

#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/Euler_operations.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "ResidentMemory.h"
#include "core/os/ObjectHeap.h"
#include "nmt/Topology.h"
#include "support/OperatorMeshBuild.h"
#include "support/TopologyReference.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rings and points per ring for about 10^3, 10^4 and 10^5 faces.
topotest::SphereMesh sphereOf(int64_t faces) {
  if (faces <= 1000) return topotest::latitudeSphere(16, 32);
  if (faces <= 10000) return topotest::latitudeSphere(50, 100);
  return topotest::latitudeSphere(158, 316);
}

void perFace(benchmark::State& state, size_t faces) {
  state.counters["per_face"] =
      benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  state.counters["faces"] = static_cast<double>(faces);
}

// The sphere of argument 0's size, its faces in ring order when argument 1
// is 0 and shuffled (the same order every run) when it is 1.
topotest::SphereMesh sphereInOrder(const benchmark::State& state) {
  topotest::SphereMesh sphere = sphereOf(state.range(0));
  if (state.range(1) != 0) {
    std::mt19937 rng(2026);
    std::shuffle(sphere.triangles.begin(), sphere.triangles.end(), rng);
  }
  return sphere;
}

// Argument 1: 0 for ring order, 1 for shuffled. With searchEveryFace the
// model keeps no sheets, so that m_f searches the shell at every face that
// may close off a volume (as a model does once an operator that takes faces
// off edges has run on it).
void buildSphere(benchmark::State& state, bool searchEveryFace) {
  const topotest::SphereMesh sphere = sphereInOrder(state);
  double lastFace = 0;
  for (auto _ : state) {
    nmt::TopRegion* region = nullptr;
    nmt::TopModel* model = topotest::createdModel(region);
    if (searchEveryFace) model->sheetsKept = false;
    topotest::OperatorMeshBuild build(*model, region, sphere.points.size(), sphere.triangles);
    const size_t last = sphere.triangles.size() - 1;
    const auto start = Clock::now();
    for (size_t i = 0; i < last; ++i) build.add(i, sphere.triangles[i]);
    const auto beforeLast = Clock::now();
    nmt::TopRegion* closed = nullptr;
    build.add(last, sphere.triangles[last], &closed);
    const auto end = Clock::now();
    if (closed == nullptr) state.SkipWithError("the last face closed off no volume");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    lastFace += std::chrono::duration<double>(end - beforeLast).count();
    nmt::TopModel::deleteKeepingRoom(model);
  }
  perFace(state, sphere.triangles.size());
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["last_face_us"] = 1e6 * lastFace / iterations;
}

// One build of the sphere, its seconds; the model is the caller's to free.
double timedBuild(const topotest::SphereMesh& sphere, nmt::TopModel*& model) {
  nmt::TopRegion* region = nullptr;
  model = topotest::createdModel(region);
  topotest::OperatorMeshBuild build(*model, region, sphere.points.size(), sphere.triangles);
  const auto start = Clock::now();
  for (size_t i = 0; i < sphere.triangles.size(); ++i) build.add(i, sphere.triangles[i]);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Argument 1 as above; one cycle a repetition. The time is the first
// build's; the counters give both builds per face, and the process's
// resident size (MB) before the cycle, when the first model is built, right
// after its delete and after the heap's delay, with its memory in large
// pages when the model is built.
void BM_BuildDeleteBuild(benchmark::State& state) {
  const topotest::SphereMesh sphere = sphereInOrder(state);
  const auto faces = static_cast<double>(sphere.triangles.size());
  auto megabytes = [](int64_t kb) { return static_cast<double>(kb) / 1024.0; };
  for (auto _ : state) {
    state.counters["before_MB"] = megabytes(residentKb("VmRSS:"));
    nmt::TopModel* model = nullptr;
    const double first = timedBuild(sphere, model);
    state.counters["built_MB"] = megabytes(residentKb("VmRSS:"));
    state.counters["large_MB"] = megabytes(largePageKb());
    nmt::TopModel::deleteAll(model);
    state.counters["deleted_MB"] = megabytes(residentKb("VmRSS:"));
    const double second = timedBuild(sphere, model);
    nmt::TopModel::deleteAll(model);
    std::this_thread::sleep_for(std::chrono::milliseconds(10500));
    ObjectHeap::collect();
    state.counters["after_delay_MB"] = megabytes(residentKb("VmRSS:"));
    state.counters["first_us"] = 1e6 * first / faces;
    state.counters["second_us"] = 1e6 * second / faces;
    state.SetIterationTime(first);
  }
  state.counters["faces"] = faces;
}

void BM_OperatorsBuildSphere(benchmark::State& state) {
  buildSphere(state, false);
}

void BM_OperatorsBuildSphereSearching(benchmark::State& state) {
  buildSphere(state, true);
}

// Only the face that closes the sphere: the sphere less one face is built
// once, then each iteration times the last face and reopens the sphere
// (k_f, not timed). Argument 1 as above.
void BM_OperatorsCloseSphere(benchmark::State& state) {
  const topotest::SphereMesh sphere = sphereInOrder(state);
  nmt::TopRegion* region = nullptr;
  nmt::TopModel* model = topotest::createdModel(region);
  topotest::OperatorMeshBuild build(*model, region, sphere.points.size(), sphere.triangles);
  const size_t last = sphere.triangles.size() - 1;
  for (size_t i = 0; i < last; ++i) build.add(i, sphere.triangles[i]);
  for (auto _ : state) {
    nmt::TopRegion* closed = nullptr;
    const auto start = Clock::now();
    nmt::TopFace* face = build.add(last, sphere.triangles[last], &closed);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (closed == nullptr) {
      state.SkipWithError("the last face closed off no volume");
      break;
    }
    model->k_f(face, 1);
  }
  nmt::TopModel::deleteKeepingRoom(model);
}

// Argument 1 as above: in shuffled order the half-edge mesh relinks the
// pieces of a vertex's fan as faces join them, and a face it cannot add
// (one that would leave a vertex it cannot represent) is counted in
// failed_faces.
void BM_HalfEdgeMeshAddFace(benchmark::State& state) {
  using Kernel = CGAL::Simple_cartesian<double>;
  using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
  const topotest::SphereMesh sphere = sphereInOrder(state);
  double failed = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    {
      Mesh mesh;
      std::vector<Mesh::Vertex_index> v;
      v.reserve(sphere.points.size());
      for (const Point3d& p : sphere.points)
        v.push_back(mesh.add_vertex(Kernel::Point_3(p.x, p.y, p.z)));
      for (const auto& t : sphere.triangles) {
        const std::array<Mesh::Vertex_index, 3> corners{v[t[0]], v[t[1]], v[t[2]]};
        if (CGAL::Euler::add_face(corners, mesh) == Mesh::null_face()) ++failed;
      }
      benchmark::DoNotOptimize(mesh.number_of_faces());
      state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
  }
  perFace(state, sphere.triangles.size());
  state.counters["failed_faces"] = failed / static_cast<double>(state.iterations());
}

void minOf(benchmark::internal::Benchmark* b) {
  b->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_OperatorsBuildSphere)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Apply(minOf)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OperatorsBuildSphereSearching)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Apply(minOf)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OperatorsCloseSphere)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Apply(minOf)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildDeleteBuild)
    ->ArgsProduct({{100000}, {0, 1}})
    ->Iterations(1)
    ->Apply(minOf)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfEdgeMeshAddFace)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Apply(minOf)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
