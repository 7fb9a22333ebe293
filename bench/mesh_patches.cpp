// Splitting a mesh into near-flat patches at the limit angle the model uses
// (a right angle), for a flat grid and a gently folded one (slopes up to
// about 17°), at 10^4, 10^5 and 10^6 triangles: time per triangle should
// stay about the same as the mesh grows. A dome whose sides turn vertical
// shows the harder case, where a patch grows until many of its members sit
// near the limit, and should also stay near-linear. Each figure is the best
// of the repetitions ("_min").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include "BenchMain.h"
#include "geom/MeshFixtures.h"
#include "geom/TriangulatedSurface.h"

namespace {

struct Mesh {
  std::vector<Point3d> points;
  std::vector<std::uint64_t> indices;
};

enum class Shape { Flat, Folded, Dome };

// A grid of about the given number of triangles, two a cell. Folded grids
// wave in x and y with a wavelength of 40 cells; a dome is a sphere cap
// whose corners stand vertical.
Mesh makeMesh(std::int64_t triangles, Shape shape) {
  const int n = static_cast<int>(std::lround(std::sqrt(triangles / 2.0)));
  Mesh m;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const double x = i - n / 2.0;
      const double y = j - n / 2.0;
      double z = 0.0;
      if (shape == Shape::Folded) z = 2.0 * std::sin(i * 0.157) * std::cos(j * 0.157);
      if (shape == Shape::Dome) z = std::sqrt(std::max(0.0, n * n / 2.0 - x * x - y * y));
      m.points.emplace_back(i, j, z);
    }
  }
  m.indices = meshfix::gridIndices(n);
  return m;
}

const Mesh& mesh(std::int64_t triangles, Shape shape) {
  static std::map<std::pair<std::int64_t, Shape>, std::unique_ptr<Mesh>> meshes;
  auto& m = meshes[{triangles, shape}];
  if (!m) m = std::make_unique<Mesh>(makeMesh(triangles, shape));
  return *m;
}

void splitMesh(benchmark::State& state, Shape shape) {
  const Mesh& m = mesh(state.range(0), shape);
  std::size_t patches = 0;
  for (auto _ : state) {
    std::vector<TriangulatedSurface*> out;
    TriangulatedSurface::splitIntoPatches(out, m.points.data(), m.points.size(), m.indices.data(),
                                          m.indices.size(), std::numbers::pi / 2);
    patches = out.size();
    state.PauseTiming();
    for (TriangulatedSurface* s : out) delete s;
    state.ResumeTiming();
  }
  state.counters["patches"] = static_cast<double>(patches);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(m.indices.size() / 3));
}

void BM_SplitFlat(benchmark::State& state) {
  splitMesh(state, Shape::Flat);
}

void BM_SplitFolded(benchmark::State& state) {
  splitMesh(state, Shape::Folded);
}

void BM_SplitDome(benchmark::State& state) {
  splitMesh(state, Shape::Dome);
}

double best(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
  b->Repetitions(3)->ComputeStatistics("min", best)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_SplitFlat)->Apply(sizes);
BENCHMARK(BM_SplitFolded)->Apply(sizes);
BENCHMARK(BM_SplitDome)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  for (std::int64_t n : {10000, 100000, 1000000}) {
    for (Shape shape : {Shape::Flat, Shape::Folded, Shape::Dome}) mesh(n, shape);
  }
  return runBenchmarks(argc, argv);
}
