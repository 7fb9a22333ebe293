// The face and kill operators at size: k_f of a face with many holes (each
// bridged to the outer loop, then the bridges killed again), and building a
// closed triangulated sphere face by face with m_f and then killing every
// face with k_f. Times are per hole and per face, so a flat column across
// sizes means linear growth. The machine is shared: compare the rows of one
// run and take the minimum of the repetitions (--benchmark_repetitions=N).
// Each model is freed without giving its memory back (deleteKeepingRoom):
// the next repetition builds in the room and pages this one used, as a
// program that builds one model after another does, and as BenchMain.h's
// memory policy asks of every side.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>
#include <vector>

#include "BenchMain.h"
#include "nmt/Topology.h"
#include "support/OperatorMeshBuild.h"
#include "support/TopologyReference.h"

namespace {

using namespace nmt;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TopFace* addFace(TopModel& model, TopVertex* start, const std::vector<TopEdge*>& ring) {
  std::vector<EdgeUse*> uses;
  for (TopEdge* e : ring) uses.push_back(e->firstUse);
  std::vector<int> sides(ring.size(), 0);
  TopFace* face = nullptr;
  TopRegion* region = nullptr;
  std::vector<Disk*> hanging;
  model.m_f(start, uses, sides, face, region, hanging);
  topotest::placeHangingDisks(model, hanging);
  return face;
}

TopEdge* wire(TopModel& model, TopRegion* region, TopVertex* a, TopVertex* b) {
  TopEdge* e = nullptr;
  model.m_e(region, a->uses.front(), b->uses.front(), e);
  return e;
}

void BM_KillFaceWithHoles(benchmark::State& state) {
  const int64_t holes = state.range(0);
  for (auto _ : state) {
    TopRegion* region = nullptr;
    TopModel* model = topotest::createdModel(region);
    TopVertex* v[4];
    for (auto& vertex : v) model->makeVertexInRegion(region, vertex);
    std::vector<TopEdge*> ring;
    for (int i = 0; i < 4; ++i) ring.push_back(wire(*model, region, v[i], v[(i + 1) % 4]));
    TopFace* face = addFace(*model, v[0], ring);
    for (int64_t h = 0; h < holes; ++h) {
      TopVertex* inside = nullptr;
      model->makeVertexOnFace(face, inside);
    }
    const auto start = Clock::now();
    benchmark::DoNotOptimize(model->k_f(face, 1));
    state.SetIterationTime(secondsSince(start));
    TopModel::deleteKeepingRoom(model);
  }
  state.SetComplexityN(holes);
}
BENCHMARK(BM_KillFaceWithHoles)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// Builds the sphere's wire frame, then every face in mesh order (the faces
// so far always form a disk, until the last closes the sphere), then kills
// every face in the order made. The time counted is the faces' (m_f and
// k_f); the per-face counters split it.
void BM_SphereBuildAndKillFaces(benchmark::State& state) {
  const int rings = static_cast<int>(state.range(0));
  const int around = static_cast<int>(state.range(1));
  const topotest::SphereMesh sphere = topotest::latitudeSphere(rings, around);
  const auto faces = static_cast<double>(sphere.triangles.size());
  double build = 0;
  double kill = 0;
  double first = 0;
  for (auto _ : state) {
    TopRegion* region = nullptr;
    TopModel* model = topotest::createdModel(region);
    std::vector<TopVertex*> v(sphere.points.size());
    for (auto& vertex : v) model->makeVertexInRegion(region, vertex);
    std::map<std::pair<int, int>, TopEdge*> edges;
    auto edgeOf = [&](int a, int b) {
      auto key = std::minmax(a, b);
      auto it = edges.find(key);
      if (it == edges.end()) it = edges.emplace(key, wire(*model, region, v[a], v[b])).first;
      return it->second;
    };
    for (const auto& t : sphere.triangles) {
      edgeOf(t[0], t[1]);
      edgeOf(t[1], t[2]);
      edgeOf(t[2], t[0]);
    }
    std::vector<TopFace*> made;
    made.reserve(sphere.triangles.size());
    auto start = Clock::now();
    for (const auto& t : sphere.triangles)
      made.push_back(
          addFace(*model, v[t[0]], {edgeOf(t[0], t[1]), edgeOf(t[1], t[2]), edgeOf(t[2], t[0])}));
    const double built = secondsSince(start);
    start = Clock::now();
    model->k_f(made.front(), 1);
    first += secondsSince(start);
    for (size_t i = 1; i < made.size(); ++i) model->k_f(made[i], 1);
    const double killed = secondsSince(start);
    state.SetIterationTime(built + killed);
    build += built;
    kill += killed;
    TopModel::deleteKeepingRoom(model);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["faces"] = faces;
  state.counters["m_f_us_per_face"] = 1e6 * build / iterations / faces;
  state.counters["k_f_us_per_face"] = 1e6 * kill / iterations / faces;
  // The first kill opens the sphere: the inner shell merges into the outer.
  state.counters["first_k_f_us"] = 1e6 * first / iterations;
}
BENCHMARK(BM_SphereBuildAndKillFaces)
    ->Args({16, 32})
    ->Args({50, 100})
    ->Args({158, 316})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
