// The C++ side of bench/NmtWalkBench.java: the same two walks, on the same
// models, through the same code of the library, without Java. getMesh: the
// mesh of one planar face of 10^5 triangles (a disc bounded by two polylines)
// made by the code behind Face.getMesh into the same two arrays. Steps: 10^6
// steps over the 10^3 edges of a wire ring, each step asking whether the
// iterator stands on an edge, reading its handle and identifier and moving
// on (the walk EdgeIterator does, without the Java objects). The difference
// to the Java figures per call is what the JNI calls and the Java objects
// cost (see NmtWalkBench.java).

#include <benchmark/benchmark.h>

#include <vector>

#include "BenchMain.h"
#include "jni/NmtFaceMesh.h"
#include "jni/NmtModelWalks.h"
#include "nmt/Model.h"
#include "nmt/ModelTestSupport.h"

namespace {

constexpr int kTriangles = 100000;
constexpr int kRingEdges = 1000;
constexpr int kSteps = 1000000;

void BM_FaceMesh(benchmark::State& state) {
  nmt::Model model;
  model.init();
  nmt::FaceId face = modeltest::roundFace(model, kTriangles, 1.0);
  std::vector<double> coords;
  std::vector<int32_t> indices;
  for (auto _ : state) {
    nmtjni::faceMesh(*face, coords, indices);
    benchmark::DoNotOptimize(indices.data());
  }
  state.counters["triangles"] = static_cast<double>(indices.size() / 3);
}
BENCHMARK(BM_FaceMesh)->Unit(benchmark::kMillisecond)->Repetitions(7);

void BM_EdgeSteps(benchmark::State& state) {
  nmt::Model model;
  model.init();
  modeltest::wireRing(model, kRingEdges);
  nmtjni::ModelEdgeWalk walk(model.topModel()->edges);
  for (auto _ : state) {
    long sum = 0;
    for (int step = 0; step < kSteps; ++step) {
      if (walk.isValid() == 0) walk.reset();
      sum += walk.current()->id;
      walk.next();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["ns_per_step"] = benchmark::Counter(
      static_cast<double>(kSteps),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EdgeSteps)->Unit(benchmark::kMillisecond)->Repetitions(7);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
