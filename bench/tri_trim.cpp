// Trimming a triangulated surface of 10^5 triangles (a 224 × 224 grid with a
// wavy height) by one loop of 10^3 segments around about 40% of it, and the
// exact bounds of the same trim. The surface's own search trees are built
// before timing starts. The machine is shared: take the minimum of the
// repetitions.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geom/MeshFixtures.h"
#include "geom/TriangulatedSurface.h"
#include "support/LoopTrim.h"

namespace {

constexpr int kCells = 224;
constexpr int kSegments = 1000;

struct Fixture {
  std::unique_ptr<TriangulatedSurface> surface = meshfix::grid(
      kCells, [](double x, double y) { return 10 * std::sin(0.05 * x) * std::cos(0.07 * y); });
  LoopTrim trim;

  Fixture() {
    // A wavy ring: it crosses triangles at every angle.
    std::vector<Point2d> points;
    const double c = kCells / 2.0;
    for (int i = 0; i < kSegments; ++i) {
      const double a = 2 * M_PI * i / kSegments;
      const double r = 0.35 * kCells + 4 * std::sin(7 * a);
      points.emplace_back(c + r * std::cos(a), c + r * std::sin(a));
    }
    trim.addPolygon(points);
    surface->paramTree();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_Trimmed(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t triangles = 0;
  for (auto _ : state) {
    std::unique_ptr<Surface> r(f.surface->trimmed(f.trim));
    triangles = static_cast<const TriangulatedSurface&>(*r).triangleCount();
    benchmark::DoNotOptimize(r.get());
  }
  state.counters["input_triangles"] = static_cast<double>(f.surface->triangleCount());
  state.counters["result_triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_Trimmed)->Unit(benchmark::kMillisecond);

void BM_ExactBounds(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    TriangulatedSurface::Box box;
    f.surface->getBounds(box, &f.trim, true);
    benchmark::DoNotOptimize(box);
  }
}
BENCHMARK(BM_ExactBounds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
