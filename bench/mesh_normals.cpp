// Computing the normals of an indexed triangle mesh of 10^6 faces (a bumpy
// 708 x 708 grid, two triangles per cell), per face and per corner (one
// normal per position, summed over the faces that use it), on 1, 2 and 8
// threads of the parallel-for. Every thread count gives the same bits (the
// corner sums run in face order on the calling thread), so the per-corner
// case gains only on its face and normalisation loops. Counters: faces per
// second (items_per_second). Run on quiet cores:
//   taskset -c 0-7 build/bench/bench/bench_mesh_normals

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchMain.h"
#include "primdata/Mesh.h"

namespace {

using primdata::Mesh;
using primdata::MeshBinding;
using primdata::MeshFlags;

constexpr uint32_t kSide = 708;

struct Grid {
  Mesh::Positions positions;
  Mesh::Indices indices;
  MeshFlags orientation;

  Grid() : positions((kSide + 1) * (kSide + 1)), indices(uint64_t(kSide) * kSide * 6) {
    for (uint32_t y = 0; y <= kSide; ++y) {
      for (uint32_t x = 0; x <= kSide; ++x) {
        positions[y * (kSide + 1) + x] = {float(x), float(y),
                                          std::sin(0.05f * float(x)) * std::cos(0.07f * float(y))};
      }
    }
    uint64_t k = 0;
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        const uint32_t a = y * (kSide + 1) + x;
        for (uint32_t i : {a, a + 1, a + kSide + 2, a, a + kSide + 2, a + kSide + 1}) {
          indices[k++] = i;
        }
      }
    }
    orientation.binding = MeshBinding::Single;
    orientation.values = RefArray<bool>(1);
    orientation.values[0] = true;
  }
};

const Grid& grid() {
  static const Grid g;
  return g;
}

void BM_ComputeNormals(benchmark::State& state) {
  const bool perCorner = state.range(0) != 0;
  const auto threads = unsigned(state.range(1));
  const Grid& g = grid();
  for (auto _ : state) {
    auto normals = primdata::computeNormals(primdata::TriangleType, g.positions, g.indices,
                                            perCorner, g.orientation, threads);
    benchmark::DoNotOptimize(normals.values.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(g.indices.size() / 3));
}

}  // namespace

BENCHMARK(BM_ComputeNormals)
    ->ArgNames({"perCorner", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
