// Building a closed triangulated sphere face by face: the connectivity tests
// the face operator makes, beside a half-edge mesh doing the whole build.
//
// The face operator asks linksConnected(front corner, back corner) of a new
// face when the face closes every vertex it touches (each vertex's fan of
// faces is then complete), to learn whether the face has closed off a
// volume. Faces are added in a shuffled order, so that such faces come
// throughout the build and the last ones fill the last holes of a large
// surface. For each size, the calls are timed on the models as they stand
// at several of those faces (the model built before each sample, untimed)
// and at the closing face, and summed over the build; the figure per face is
// that sum over the number of faces. Beside it: the same calls answered by
// a whole-shell walk, and the half-edge mesh's whole build per face (add
// every vertex, then every face in ring order, which keeps that mesh
// manifold at each step).
//
// The machine is shared: compare the columns of one run, take the minimum
// of the repetitions, and run once more with
// GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=1073741824.

#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/Euler_operations.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <vector>

#include "nmt/Topology.h"
#include "support/TopologyBuilder.h"
#include "support/TopologyReference.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rings and points per ring for about 10^3, 10^4 and 10^5 faces.
topotest::SphereMesh sphereOf(int64_t faces) {
  if (faces <= 1000) return topotest::latitudeSphere(16, 32);
  if (faces <= 10000) return topotest::latitudeSphere(50, 100);
  return topotest::latitudeSphere(158, 316);
}

// Seconds per call of f: after one call that warms the caches (and lets a
// search clear what the previous one left), the best of five windows of a
// millisecond or more.
template <class F>
double secondsPerCall(F&& f) {
  benchmark::DoNotOptimize(f());
  double best = 0;
  for (int window = 0; window < 5; ++window) {
    int64_t reps = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
      benchmark::DoNotOptimize(f());
      ++reps;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 1e-3);
    const double each = elapsed / static_cast<double>(reps);
    if (window == 0 || each < best) best = each;
  }
  return best;
}

void BM_LinksConnectedPerFace(benchmark::State& state) {
  topotest::SphereMesh sphere = sphereOf(state.range(0));
  std::mt19937 rng(2026);
  std::shuffle(sphere.triangles.begin(), sphere.triangles.end(), rng);
  const size_t n = sphere.triangles.size();
  // The faces that close all of their vertices: the last face of each fan.
  std::vector<size_t> lastAt(sphere.points.size(), 0);
  for (size_t f = 0; f < n; ++f) {
    for (int v : sphere.triangles[f]) lastAt[v] = f;
  }
  std::vector<size_t> closing;
  for (size_t f = 0; f < n; ++f) {
    const auto& t = sphere.triangles[f];
    if (lastAt[t[0]] == f && lastAt[t[1]] == f && lastAt[t[2]] == f) closing.push_back(f);
  }
  // Samples spread over the closing faces before the last, then the last.
  constexpr size_t kSamples = 8;
  std::vector<size_t> samples;
  for (size_t i = 0; i < kSamples; ++i)
    samples.push_back(closing[(closing.size() - 1) * i / kSamples]);

  for (auto _ : state) {
    double twoSided = 0, wholeWalk = 0, lastTwoSided = 0, lastWholeWalk = 0;
    auto measure = [&](size_t face, double& ours, double& walk) {
      std::vector<std::array<int, 3>> prefix(
          sphere.triangles.begin(), sphere.triangles.begin() + static_cast<ptrdiff_t>(face) + 1);
      topotest::ModelPtr model(topotest::newModel());
      auto faces = topotest::addTriangleSurface(*model, *model->outerRegion, sphere.points, prefix);
      nmt::Link* k = faces.back()->front->loops.front()->firstLink;
      nmt::Link* w = k->mate;
      ours = secondsPerCall([&] { return nmt::linksConnected(k, w); });
      walk = secondsPerCall([&] { return topotest::linksConnectedWholeWalk(k, w); });
    };
    for (size_t face : samples) {
      double ours = 0, walk = 0;
      measure(face, ours, walk);
      twoSided += ours / kSamples;
      wholeWalk += walk / kSamples;
    }
    measure(closing.back(), lastTwoSided, lastWholeWalk);
    const auto others = static_cast<double>(closing.size() - 1);
    state.SetIterationTime(twoSided * others + lastTwoSided);
    state.counters["whole_walk_per_face"] =
        (wholeWalk * others + lastWholeWalk) / static_cast<double>(n);
    state.counters["closing_faces"] = static_cast<double>(closing.size());
    state.counters["last_call_s"] = lastTwoSided;
    state.counters["last_walk_s"] = lastWholeWalk;
  }
  state.counters["per_face"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
  state.counters["faces"] = static_cast<double>(n);
}

void BM_HalfEdgeMeshAddFace(benchmark::State& state) {
  using Kernel = CGAL::Simple_cartesian<double>;
  using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
  const topotest::SphereMesh sphere = sphereOf(state.range(0));
  for (auto _ : state) {
    Mesh mesh;
    std::vector<Mesh::Vertex_index> v;
    v.reserve(sphere.points.size());
    for (const Point3d& p : sphere.points)
      v.push_back(mesh.add_vertex(Kernel::Point_3(p.x, p.y, p.z)));
    for (const auto& t : sphere.triangles) {
      const std::array<Mesh::Vertex_index, 3> corners{v[t[0]], v[t[1]], v[t[2]]};
      benchmark::DoNotOptimize(CGAL::Euler::add_face(corners, mesh));
    }
    benchmark::DoNotOptimize(mesh.number_of_faces());
  }
  state.counters["per_face"] = benchmark::Counter(
      static_cast<double>(sphere.triangles.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["faces"] = static_cast<double>(sphere.triangles.size());
}

void minOf(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->Repetitions(3)->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_LinksConnectedPerFace)
    ->Apply(minOf)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfEdgeMeshAddFace)->Apply(minOf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
