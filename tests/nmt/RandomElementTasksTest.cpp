// Random sequences of the element tasks, and of faces closed over triangles
// of wire edges, on small models with geometry, kept in one undo log and
// undone and redone in random order (newest first, as a log is): after every
// step the topology checker, geometry in step, and a comparison with the
// model the log should be at, identifiers and indexes included. Later tasks
// hold handles of what earlier ones made, so a redo that made new records
// would leave them dangling (the address sanitizer tree runs this test too).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FaceTaskSupport.h"
#include "ModelTestSupport.h"
#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "nmt/AddFaceToRegionTask.h"
#include "nmt/ElementTasks.h"
#include "nmt/PointLocation.h"
#include "support/GeometryInStep.h"
#include "support/ModelSnapshot.h"
#include "support/RandomRuns.h"
#include "support/TopologyChecker.h"

using namespace nmt;
using topotest::ModelSnapshot;
using topotest::sameModel;
using topotest::snapshotModel;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace randomelementtasks_cases {

double cross(const Point2d& o, const Point2d& a, const Point2d& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double distance(const Point2d& a, const Point2d& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// The distance from p to the segment ab.
double segmentDistance(const Point2d& p, const Point2d& a, const Point2d& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 == 0 ? 0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2;
  t = std::clamp(t, 0.0, 1.0);
  return distance(p, Point2d(a.x + t * dx, a.y + t * dy));
}

// Whether the segments pq and ab meet anywhere but at a shared end.
bool segmentsMeet(const Point2d& p, const Point2d& q, const Point2d& a, const Point2d& b) {
  const double eps = 1e-9;
  auto same = [eps](const Point2d& u, const Point2d& v) { return distance(u, v) < eps; };
  const bool sharedEnd = same(p, a) || same(p, b) || same(q, a) || same(q, b);
  const double d1 = cross(p, q, a);
  const double d2 = cross(p, q, b);
  const double d3 = cross(a, b, p);
  const double d4 = cross(a, b, q);
  if (((d1 > eps && d2 < -eps) || (d1 < -eps && d2 > eps)) &&
      ((d3 > eps && d4 < -eps) || (d3 < -eps && d4 > eps)))
    return true;
  // Touching or overlapping: an end of one lies on the other, away from a
  // shared end.
  for (const auto& [point, from, to] :
       {std::tuple{a, p, q}, std::tuple{b, p, q}, std::tuple{p, a, b}, std::tuple{q, a, b}}) {
    if (segmentDistance(point, from, to) < 1e-7 &&
        !(sharedEnd && (same(point, p) || same(point, q))))
      return true;
  }
  if (sharedEnd) {
    // Collinear and overlapping beyond the shared end.
    if (std::fabs(d1) < eps && std::fabs(d2) < eps) {
      const Point2d mid((p.x + q.x) / 2, (p.y + q.y) / 2);
      const Point2d mid2((a.x + b.x) / 2, (a.y + b.y) / 2);
      if (segmentDistance(mid, a, b) < 1e-7 || segmentDistance(mid2, p, q) < 1e-7) return true;
    }
  }
  return false;
}

class TaskRun {
 public:
  TaskRun(uint32_t seed, int faces) : random_(seed) {
    model_.init();
    box_ = std::make_unique<modeltest::BoxModel>(model_, 2.0, std::pair<int, int>{-1, -1},
                                                 Vector(0, 0, 0), faces);
    regions_.push_back(model_.outerRegion());
    if (box_->inside) regions_.push_back(box_->inside);
    // Three triangles of wire edges above the model, for faces to close.
    for (int i = 0; i < 3; ++i) {
      Triangle t;
      const Point3d centre(uniform(-1, 3), uniform(-1, 3), uniform(3, 5));
      const double turn = uniform(0, 2);
      for (int k = 0; k < 3; ++k) {
        const double angle = turn + 2.0943951023931953 * k;
        t.corners[k] = facetest::vertexAt(
            model_, model_.outerRegion(),
            Point3d(centre.x + 0.5 * std::cos(angle), centre.y + 0.5 * std::sin(angle),
                    centre.z + 0.2 * std::sin(3 * angle + turn)));
      }
      for (int k = 0; k < 3; ++k)
        t.edges[k] =
            facetest::wireEdge(model_, model_.outerRegion(), t.corners[k], t.corners[(k + 1) % 3]);
      triangles_.push_back(t);
    }
    start_ = snapshotModel(model_);
  }

  void step() {
    const int choice = pick(8);
    if (choice < 2 && done_ > 0) {
      --done_;
      ASSERT_EQ(log_[done_].task->undo(), 0) << log_[done_].what;
      expectAt(log_[done_].before, "undo of " + log_[done_].what);
      ++undos_;
    } else if (choice < 4 && done_ < log_.size()) {
      ASSERT_EQ(log_[done_].task->redo(), 0) << log_[done_].what;
      expectAt(log_[done_].after, "redo of " + log_[done_].what);
      ++done_;
      ++redos_;
    } else {
      // A new task drops the undone ones, which leaves the model alone.
      const ModelSnapshot now = snapshotModel(model_);
      log_.resize(done_);
      EXPECT_TRUE(sameModel(now, snapshotModel(model_))) << "dropping undone tasks";
      Entry entry;
      entry.task = makeTask(entry.what);
      if (entry.task == nullptr) return;
      entry.before = now;
      const int code = entry.task->execute();
      if (code != 0) {
        // A refused task changes nothing.
        expectAt(now, "refused " + entry.what);
        return;
      }
      entry.after = snapshotModel(model_);
      expectWhole("execute of " + entry.what);
      ++executedByKind_[kind_];
      if (auto* across = dynamic_cast<AddEdgeToFaceTask*>(entry.task.get());
          across && across->newFace())
        ++faceSplits_;
      if (dynamic_cast<AddFaceToRegionTask*>(entry.task.get()) != nullptr) ++facesOverWires_;
      log_.push_back(std::move(entry));
      ++done_;
    }
  }

  // Undoes the whole log back to the start, then redoes all of it.
  void unwindAndReplay() {
    const std::size_t top = done_;
    while (done_ > 0) {
      --done_;
      ASSERT_EQ(log_[done_].task->undo(), 0);
    }
    expectAt(start_, "undo of the whole log");
    while (done_ < top) {
      ASSERT_EQ(log_[done_].task->redo(), 0) << log_[done_].what;
      ++done_;
    }
    if (top > 0) expectAt(log_[top - 1].after, "redo of the whole log");
  }

  // Executed tasks by kind: split, vertex on face, vertex in region, wire
  // edge, edge across a face, face over wires.
  const std::array<int, 6>& executedByKind() const { return executedByKind_; }
  int faceSplits() const { return faceSplits_; }
  int facesOverWires() const { return facesOverWires_; }
  int undos() const { return undos_; }
  int redos() const { return redos_; }

 private:
  struct Entry {
    std::unique_ptr<Task> task;
    std::string what;
    ModelSnapshot before;
    ModelSnapshot after;
  };

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  double uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random_);
  }

  void expectWhole(const std::string& what) {
    EXPECT_TRUE(topotest::topologyHolds(*model_.topModel())) << what;
    EXPECT_TRUE(topotest::geometryInStep(*model_.topModel())) << what;
  }

  void expectAt(const ModelSnapshot& expected, const std::string& what) {
    expectWhole(what);
    EXPECT_TRUE(sameModel(expected, snapshotModel(model_))) << what;
  }

  static Point2d uvOf(const TopFace& face, const Point3d& p) {
    Point2d uv;
    double d = 0;
    face.surface->project(p, uv, d);
    return uv;
  }

  std::unique_ptr<Task> makeTask(std::string& what) {
    const TopModel& top = *model_.topModel();
    std::vector<TopEdge*> edges(top.edges.begin(), top.edges.end());
    std::vector<TopFace*> faces(top.faces.begin(), top.faces.end());
    const RefArray<int> ids = RefArray<int>::copyOf(&next_, 1);
    ++next_;
    kind_ = pick(6);
    switch (kind_) {
      case 0: {
        if (edges.empty()) return nullptr;
        TopEdge* e = edges[pick(static_cast<int>(edges.size()))];
        what = "split of edge " + std::to_string(e->id);
        return std::make_unique<AddVertexToEdgeTask>(&model_, ids, e, uniform(0.25, 0.75));
      }
      case 1: {
        if (faces.empty()) return nullptr;
        TopFace* f = faces[pick(static_cast<int>(faces.size()))];
        const std::optional<Point2d> uv = pointInside(*f);
        if (!uv) return nullptr;
        what = "vertex on face " + std::to_string(f->id);
        return std::make_unique<AddVertexToFaceTask>(&model_, ids, f, *uv);
      }
      case 2: {
        const int r = pick(static_cast<int>(regions_.size()));
        const Point3d p = r == 0 ? Point3d(uniform(-1, 3), uniform(-1, 3), uniform(3, 5))
                                 : Point3d(uniform(0.2, 1.8), uniform(0.2, 1.8), uniform(0.2, 1.8));
        what = "vertex in region " + std::to_string(regions_[r]->id);
        return std::make_unique<AddVertexToRegionTask>(&model_, ids, regions_[r], p);
      }
      case 3:
        return wireEdge(ids, what);
      case 4:
        return edgeAcrossFace(ids, faces, what);
      default:
        return faceOverWires(ids, what);
    }
  }

  // A face over one of the wire triangles made at the start, while its
  // three edges are still the wires they were (no split, no face).
  std::unique_ptr<Task> faceOverWires(const RefArray<int>& ids, std::string& what) {
    if (triangles_.empty()) return nullptr;
    const Triangle& t = triangles_[pick(static_cast<int>(triangles_.size()))];
    const TopModel& top = *model_.topModel();
    for (int k = 0; k < 3; ++k) {
      const TopEdge* e = t.edges[k].get();
      bool live = false;
      for (const TopEdge* other : top.edges) live = live || other == e;
      if (!live || tail(t.edges[k]) != t.corners[k] || head(t.edges[k]) != t.corners[(k + 1) % 3] ||
          e->firstUse->link1->loop != nullptr || e->firstUse->link2->loop != nullptr)
        return nullptr;
    }
    const Vector u = t.corners[1]->position - t.corners[0]->position;
    const Vector normal = u.cross(t.corners[2]->position - t.corners[0]->position);
    // The triangle's plane with square axes: u along its first side.
    facetest::FaceBoundary boundary(t.corners[0]->position, u, normal.cross(u));
    for (int k = 0; k < 3; ++k) boundary.walk(t.edges[k], t.corners[k]);
    what = "face over wires " + std::to_string(t.edges[0]->id) + " " +
           std::to_string(t.edges[1]->id) + " " + std::to_string(t.edges[2]->id);
    return std::make_unique<AddFaceToRegionTask>(&model_, ids, model_.outerRegion(), boundary.edges,
                                                 boundary.sides, boundary.surface, boundary.curves);
  }

  // A wire edge in a region from a vertex on no face to another vertex of
  // the region.
  std::unique_ptr<Task> wireEdge(const RefArray<int>& ids, std::string& what) {
    const RegionId region = regions_[pick(static_cast<int>(regions_.size()))];
    std::vector<TopVertex*> free;
    std::vector<TopVertex*> any;
    for (TopVertex* v : model_.topModel()->vertices) {
      std::vector<VertexUse*> uses;
      v->usesInRegion(region.get(), uses);
      if (uses.empty()) continue;
      any.push_back(v);
      bool onFace = false;
      for (const VertexUse* use : v->uses) {
        for (const Disk* disk : use->disks) {
          for (auto c = TopRingCursor::aroundDisk(*disk); c.valid(); c.nextAroundDisk())
            onFace = onFace || c.link()->loop != nullptr;
        }
      }
      if (!onFace) free.push_back(v);
    }
    if (free.empty() || any.size() < 2) return nullptr;
    TopVertex* a = free[pick(static_cast<int>(free.size()))];
    // Mostly between vertices on no face, so that wires close triangles.
    TopVertex* b = pick(3) != 0 ? free[pick(static_cast<int>(free.size()))]
                                : any[pick(static_cast<int>(any.size()))];
    if (a == b) return nullptr;
    if (pick(2) == 0) std::swap(a, b);
    what = "wire edge " + std::to_string(a->id) + "-" + std::to_string(b->id) + " in region " +
           std::to_string(region->id);
    return std::make_unique<AddEdgeToRegionTask>(
        &model_, ids, region, a, b,
        db_SmartPtr<Curve3d>(new LinearCurve3d(a->position, b->position)));
  }

  // The boundary segments and vertices of a face in its parameter plane.
  struct Trim {
    std::vector<std::pair<Point2d, Point2d>> segments;
    std::vector<std::pair<TopVertex*, Point2d>> vertices;
  };

  static Trim trimOf(const TopFace& face) {
    Trim t;
    for (const Loop* loop : face.front->loops) {
      for (auto c = TopRingCursor::alongLoop(*loop); c.valid(); c.nextAlongLoop()) {
        const Link* link = c.link();
        TopVertex* v = topVertexOfUse(link);
        bool met = false;
        for (const auto& [u, uv] : t.vertices) met = met || u == v;
        if (!met) t.vertices.emplace_back(v, uvOf(face, v->position));
        if (link->edgeUse == nullptr) continue;
        const TopEdge* e = link->edgeUse->edge;
        t.segments.emplace_back(uvOf(face, e->endVertex()->position),
                                uvOf(face, e->startVertex()->position));
      }
    }
    return t;
  }

  // A parameter point well inside the face, away from its boundary and its
  // vertices.
  std::optional<Point2d> pointInside(const TopFace& face) {
    const Trim t = trimOf(face);
    double lo[2] = {1e300, 1e300};
    double hi[2] = {-1e300, -1e300};
    for (const auto& [v, uv] : t.vertices) {
      lo[0] = std::min(lo[0], uv.x);
      lo[1] = std::min(lo[1], uv.y);
      hi[0] = std::max(hi[0], uv.x);
      hi[1] = std::max(hi[1], uv.y);
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
      const Point2d uv(uniform(lo[0], hi[0]), uniform(lo[1], hi[1]));
      bool clear = true;
      for (const auto& [a, b] : t.segments) clear = clear && segmentDistance(uv, a, b) > 0.02;
      for (const auto& [v, p] : t.vertices) clear = clear && distance(uv, p) > 0.02;
      if (clear &&
          classifyPointInFace(uv, const_cast<TopFace*>(&face)) == std::optional<bool>(true))
        return uv;
    }
    return std::nullopt;
  }

  // A straight edge across a face between two of its vertices that runs
  // inside the face, meeting its boundary only at its ends.
  std::unique_ptr<Task> edgeAcrossFace(const RefArray<int>& ids, const std::vector<TopFace*>& faces,
                                       std::string& what) {
    if (faces.empty()) return nullptr;
    TopFace* f = faces[pick(static_cast<int>(faces.size()))];
    const Trim t = trimOf(*f);
    if (t.vertices.size() < 2) return nullptr;
    for (int attempt = 0; attempt < 10; ++attempt) {
      const auto& [a, pa] = t.vertices[pick(static_cast<int>(t.vertices.size()))];
      const auto& [b, pb] = t.vertices[pick(static_cast<int>(t.vertices.size()))];
      if (a == b || distance(pa, pb) < 0.05) continue;
      bool clear = true;
      for (const auto& [s0, s1] : t.segments) clear = clear && !segmentsMeet(pa, pb, s0, s1);
      for (const auto& [v, p] : t.vertices) {
        if (v != a && v != b) clear = clear && segmentDistance(p, pa, pb) > 0.01;
      }
      const Point2d mid((pa.x + pb.x) / 2, (pa.y + pb.y) / 2);
      if (!clear || classifyPointInFace(mid, f) != std::optional<bool>(true)) continue;
      what = "edge across face " + std::to_string(f->id) + " from " + std::to_string(a->id) +
             " to " + std::to_string(b->id);
      return std::make_unique<AddEdgeToFaceTask>(
          &model_, ids, f, a, b, db_SmartPtr<Curve3d>(new LinearCurve3d(a->position, b->position)),
          db_SmartPtr<Curve2d>(new LinearCurve2d(pa, pb)));
    }
    return nullptr;
  }

  struct Triangle {
    std::array<VertexId, 3> corners;
    std::array<EdgeId, 3> edges;  // corner k to corner k + 1
  };

  std::mt19937 random_;
  std::vector<Triangle> triangles_;
  Model model_;
  std::unique_ptr<modeltest::BoxModel> box_;
  std::vector<RegionId> regions_;
  ModelSnapshot start_;
  std::vector<Entry> log_;
  std::size_t done_ = 0;
  int next_ = 100;
  int kind_ = 0;
  std::array<int, 6> executedByKind_{};
  int faceSplits_ = 0;
  int facesOverWires_ = 0;
  int undos_ = 0;
  int redos_ = 0;
};

TEST(RandomElementTasks, SequencesUndoneAndRedoneKeepTheModelWholeAndTheLogReplayable) {
  std::array<int, 6> executed{};
  int faceSplits = 0;
  int facesOverWires = 0;
  int undos = 0;
  int redos = 0;
  for (uint32_t seed : randomruns::SeedRange(1, randomruns::seeds(12))) {
    // The open square and the closed box in turn.
    const int faces = seed % 2 == 0 ? 6 : 1;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", faces " + std::to_string(faces));
    TaskRun run(seed, faces);
    for (int i = 0; i < 60 && !::testing::Test::HasFatalFailure(); ++i) run.step();
    if (::testing::Test::HasFatalFailure()) return;
    run.unwindAndReplay();
    for (int k = 0; k < 6; ++k) executed[k] += run.executedByKind()[k];
    faceSplits += run.faceSplits();
    facesOverWires += run.facesOverWires();
    undos += run.undos();
    redos += run.redos();
  }
  // The runs reached every task, faces split, and undo and redo, not just
  // the first steps.
  for (int k = 0; k < 6; ++k) EXPECT_GT(executed[k], 10) << "task kind " << k;
  EXPECT_GT(faceSplits, 10);
  EXPECT_GT(facesOverWires, 5);
  EXPECT_GT(undos, 50);
  EXPECT_GT(redos, 30);
}

}  // namespace randomelementtasks_cases
