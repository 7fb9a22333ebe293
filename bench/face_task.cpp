// Closing a triangulated sphere face by face with AddFaceToRegionTask, a
// task a face in mesh order (the faces so far always form a disk until the
// last closes the sphere), beside the same sphere closed with the kernel's
// face operator alone. Each repetition builds the sphere's wire frame three
// times, untimed, and then times three builds of its faces:
// - ops: m_f on the bare TopModel with its hanging disks placed, as the
//   kernel's own face benchmark does (no geometry, no indexes);
// - model_ops: m_f through the Model, each face then given what the task
//   gives it (its plane, its edges' curves on it, its boundary index, its
//   entry in the face index) and its hanging disks placed;
// - task: one AddFaceToRegionTask per face, kept as an undo log keeps it.
// Times are per face, so a flat column across sizes means linear growth;
// the ratios compare the task with each operator build of the same
// repetition. The machine is shared: take the minimum of the repetitions.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/PlanarSurface.h"
#include "nmt/AddFaceToRegionTask.h"
#include "nmt/Model.h"
#include "nmt/Topology.h"
#include "support/OperatorMeshBuild.h"
#include "support/TopologyReference.h"

namespace {

using namespace nmt;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

using Triangle = std::array<int, 3>;
using EdgeKey = std::pair<int, int>;

EdgeKey keyOf(int a, int b) {
  return std::minmax(a, b);
}

// The sphere's faces on the bare TopModel.
double buildWithOperators(const topotest::SphereMesh& sphere) {
  TopRegion* region = nullptr;
  TopModel* model = topotest::createdModel(region);
  std::vector<TopVertex*> v(sphere.points.size());
  for (auto& vertex : v) model->makeVertexInRegion(region, vertex);
  std::map<EdgeKey, TopEdge*> edges;
  for (const Triangle& t : sphere.triangles) {
    for (int k = 0; k < 3; ++k) {
      const EdgeKey key = keyOf(t[k], t[(k + 1) % 3]);
      if (edges.count(key) != 0) continue;
      TopEdge* e = nullptr;
      model->m_e(region, v[key.second]->uses.front(), v[key.first]->uses.front(), e);
      edges[key] = e;
    }
  }
  std::vector<EdgeUse*> ring(3);
  const std::vector<int> sides(3, 0);
  std::vector<Disk*> hanging;
  const auto start = Clock::now();
  for (const Triangle& t : sphere.triangles) {
    for (int k = 0; k < 3; ++k) ring[k] = edges[keyOf(t[k], t[(k + 1) % 3])]->firstUse;
    TopFace* face = nullptr;
    TopRegion* made = nullptr;
    model->m_f(v[t[0]], ring, sides, face, made, hanging);
    topotest::placeHangingDisks(*model, hanging);
  }
  const double seconds = secondsSince(start);
  TopModel::deleteAll(model);
  return seconds;
}

// The wire frame in a Model: vertices placed and indexed, straight edges
// from the lower to the higher point number, indexed.
struct Frame {
  Model model;
  std::vector<VertexId> v;
  std::map<EdgeKey, EdgeId> edges;

  explicit Frame(const topotest::SphereMesh& sphere) : v(sphere.points.size()) {
    model.init();
    const RegionId region = model.outerRegion();
    for (size_t i = 0; i < v.size(); ++i) {
      model.makeVertexInRegion(region, v[i]);
      v[i]->setPosition(sphere.points[i]);
      model.vertexChanged(v[i], Model::Added);
    }
    for (const Triangle& t : sphere.triangles) {
      for (int k = 0; k < 3; ++k) {
        const EdgeKey key = keyOf(t[k], t[(k + 1) % 3]);
        if (edges.count(key) != 0) continue;
        EdgeId e;
        model.m_e(region, v[key.second]->uses.front(), v[key.first]->uses.front(), e);
        e->curve = db_SmartPtr<Curve3d>(
            new LinearCurve3d(sphere.points[key.first], sphere.points[key.second]));
        model.edgeChanged(e, Model::Added);
        edges[key] = e;
      }
    }
  }

  // The plane of triangle t (its first point, axes to the other two) and
  // each edge's side and segment on it along the walk t[0], t[1], t[2].
  void faceGeometry(const Triangle& t, db_SmartPtr<Surface>& surface, std::vector<EdgeId>& walk,
                    std::vector<int>& sides, std::vector<db_SmartPtr<Curve2d>>& curves) const {
    const Point3d& o = v[t[0]]->position;
    auto* plane = new PlanarSurface(o, v[t[1]]->position - o, v[t[2]]->position - o);
    surface = db_SmartPtr<Surface>(plane);
    walk.clear();
    sides.clear();
    curves.clear();
    for (int k = 0; k < 3; ++k) {
      const VertexId& from = v[t[k]];
      const VertexId& to = v[t[(k + 1) % 3]];
      const EdgeId e = edges.at(keyOf(t[k], t[(k + 1) % 3]));
      Point2d a;
      Point2d b;
      double distance = 0;
      plane->project(from->position, a, distance);
      plane->project(to->position, b, distance);
      walk.push_back(e);
      sides.push_back(tail(e) == from ? 0 : 1);
      curves.emplace_back(new LinearCurve2d(a, b));
    }
  }
};

// The sphere's faces through the Model's m_f, each given the task's geometry.
double buildWithModelOperators(const topotest::SphereMesh& sphere) {
  Frame frame(sphere);
  Model& model = frame.model;
  db_SmartPtr<Surface> surface;
  std::vector<EdgeId> walk;
  std::vector<int> sides;
  std::vector<db_SmartPtr<Curve2d>> curves;
  std::vector<EdgeUse*> ring(3);
  std::vector<Disk*> hanging;
  const auto start = Clock::now();
  for (const Triangle& t : sphere.triangles) {
    frame.faceGeometry(t, surface, walk, sides, curves);
    for (int k = 0; k < 3; ++k) ring[k] = walk[k]->firstUse;
    FaceId face;
    RegionId made;
    model.m_f(frame.v[t[0]], ring, sides, face, made, hanging);
    topotest::placeHangingDisks(*model.topModel(), hanging);
    face->setSurface(surface);
    for (int k = 0; k < 3; ++k) walk[k]->setCurve2d(face.get(), sides[k], curves[k]);
    face->rebuildEdgeIndex();
    model.faceChanged(face, Model::Added);
  }
  return secondsSince(start);
}

// The sphere's faces through the task, one task a face, all kept.
double buildWithTasks(const topotest::SphereMesh& sphere, bool& allMade) {
  Frame frame(sphere);
  Model& model = frame.model;
  const RegionId region = model.outerRegion();
  db_SmartPtr<Surface> surface;
  std::vector<EdgeId> walk;
  std::vector<int> sides;
  std::vector<db_SmartPtr<Curve2d>> curves;
  std::vector<std::unique_ptr<AddFaceToRegionTask>> log;
  log.reserve(sphere.triangles.size());
  const RefArray<int> ids;
  allMade = true;
  const auto start = Clock::now();
  for (const Triangle& t : sphere.triangles) {
    frame.faceGeometry(t, surface, walk, sides, curves);
    log.push_back(
        std::make_unique<AddFaceToRegionTask>(&model, ids, region, walk, sides, surface, curves));
    allMade &= log.back()->execute() == 0;
  }
  const double seconds = secondsSince(start);
  allMade &= log.back()->newRegion() &&
             model.topModel()->faces.count() == static_cast<int64_t>(sphere.triangles.size());
  return seconds;
}

void BM_SphereFaceTask(benchmark::State& state) {
  const int rings = static_cast<int>(state.range(0));
  const int around = static_cast<int>(state.range(1));
  const topotest::SphereMesh sphere = topotest::latitudeSphere(rings, around);
  const auto faces = static_cast<double>(sphere.triangles.size());
  double ops = 0;
  double modelOps = 0;
  double tasks = 0;
  for (auto _ : state) {
    const double o = buildWithOperators(sphere);
    const double m = buildWithModelOperators(sphere);
    bool allMade = false;
    const double t = buildWithTasks(sphere, allMade);
    if (!allMade) {
      state.SkipWithError("a face task failed or the sphere did not close");
      break;
    }
    state.SetIterationTime(t);
    ops += o;
    modelOps += m;
    tasks += t;
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["faces"] = faces;
  state.counters["ops_us_per_face"] = 1e6 * ops / iterations / faces;
  state.counters["model_ops_us_per_face"] = 1e6 * modelOps / iterations / faces;
  state.counters["task_us_per_face"] = 1e6 * tasks / iterations / faces;
  state.counters["task_to_ops"] = tasks / ops;
  state.counters["task_to_model_ops"] = tasks / modelOps;
}
BENCHMARK(BM_SphereFaceTask)
    ->Args({16, 32})
    ->Args({50, 100})
    ->Args({158, 316})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
