// Closing faces over wire edges with the face task: a triangle walked
// either way, a box whose last face closes off a region, a face with a
// hole and one with isolated vertices (bridged for the walk, the bridges
// gone afterwards), and the walks that cannot make a face, which leave the
// model as it was. After every task the topology holds and the indexes are
// in step; after every undo the model is the one before the task, and after
// every redo the one after it, with the same records.

#include "nmt/AddFaceToRegionTask.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nmt/AngularQueries.h"
#include "nmt/ElementTasks.h"
#include "nmt/FaceTaskSupport.h"
#include "nmt/ModelTestSupport.h"
#include "nmt/PointLocation.h"
#include "nmt/RegionFinding.h"
#include "support/ModelSnapshot.h"
#include "support/OperatorMeshBuild.h"
#include "support/TopologyReference.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace addfacetoregiontask_cases {

using namespace nmt;
using facetest::FaceBoundary;
using facetest::modelHolds;
using facetest::vertexAt;
using facetest::wireEdge;
using topotest::ModelSnapshot;
using topotest::sameModel;
using topotest::snapshotModel;

RefArray<int> idList(std::initializer_list<int> ids) {
  return RefArray<int>::copyOf(ids.begin(), ids.size());
}

struct Fixture {
  Model model;
  Fixture() { model.init(); }
  RegionId outer() const { return model.outerRegion(); }
  VertexId vertex(double x, double y, double z = 0) {
    return vertexAt(model, outer(), Point3d(x, y, z));
  }
  EdgeId wire(const VertexId& a, const VertexId& b) { return wireEdge(model, outer(), a, b); }
  // A closed ring of wire edges through the vertices, each from one to the next.
  std::vector<EdgeId> ring(const std::vector<VertexId>& v) {
    std::vector<EdgeId> out;
    for (size_t i = 0; i < v.size(); ++i) out.push_back(wire(v[i], v[(i + 1) % v.size()]));
    return out;
  }
};

FaceBoundary zPlane() {
  return FaceBoundary(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
}

// Walks the ring of edges from v[0] through the vertices in order, or
// against it.
void walkRing(FaceBoundary& b, const std::vector<EdgeId>& edges, const std::vector<VertexId>& v,
              bool reversed) {
  const size_t n = edges.size();
  for (size_t i = 0; i < n; ++i) {
    if (!reversed)
      b.walk(edges[i], v[i]);
    else
      b.walk(edges[n - 1 - i], v[(n - i) % n]);
  }
}

std::vector<int> codesOf(const AddFaceToRegionTask& task) {
  std::vector<int> codes;
  for (const auto& step : task.walk()) codes.push_back(step.code);
  return codes;
}

// The edges of the face's boundary (side-0 loops), each once.
size_t boundaryEdges(const FaceId& face) {
  std::vector<const TopEdge*> seen;
  for (auto l = overLoops(*face->front); l.more(); l.next()) {
    for (auto c = TopRingCursor::alongLoop(*l.item()); c.valid(); c.nextAlongLoop()) {
      const EdgeUse* use = c.link()->edgeUse;
      if (use != nullptr && std::find(seen.begin(), seen.end(), use->edge) == seen.end())
        seen.push_back(use->edge);
    }
  }
  return seen.size();
}

// Undo gives back the model before the task; redo the model after it, with
// the very face and region records execute made; a second undo the model
// before again.
void undoRedoUndo(Model& model, AddFaceToRegionTask& task, const ModelSnapshot& before) {
  const ModelSnapshot after = snapshotModel(model);
  const TopFace* face = task.newFace().get();
  const TopRegion* region = task.newRegion().get();
  const std::vector<AddFaceToRegionTask::WalkStep> walk = task.walk();
  ASSERT_EQ(task.undo(), 0);
  ASSERT_TRUE(modelHolds(model));
  EXPECT_TRUE(sameModel(before, snapshotModel(model)));
  ASSERT_EQ(task.redo(), 0);
  ASSERT_TRUE(modelHolds(model));
  EXPECT_TRUE(sameModel(after, snapshotModel(model)));
  EXPECT_EQ(task.newFace().get(), face);
  EXPECT_EQ(task.newRegion().get(), region);
  // The same walk, over the same bridge records.
  ASSERT_EQ(task.walk().size(), walk.size());
  for (size_t i = 0; i < walk.size(); ++i) EXPECT_EQ(task.walk()[i].edgeId, walk[i].edgeId) << i;
  ASSERT_EQ(task.undo(), 0);
  ASSERT_TRUE(modelHolds(model));
  EXPECT_TRUE(sameModel(before, snapshotModel(model)));
}

TEST(AddFaceToRegionTaskTest, TriangleOfWireEdgesBecomesAFaceEitherWayRound) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "against the edges" : "along the edges");
    Fixture f;
    const std::vector<VertexId> v{f.vertex(0, 0), f.vertex(1, 0), f.vertex(0, 1)};
    const std::vector<EdgeId> edges = f.ring(v);
    FaceBoundary b = zPlane();
    walkRing(b, edges, v, reversed);
    const ModelSnapshot before = snapshotModel(f.model);

    AddFaceToRegionTask task = b.task(f.model, idList({4, 9}), f.outer());
    ASSERT_EQ(task.execute(), 0);
    ASSERT_TRUE(modelHolds(f.model));
    EXPECT_EQ(codesOf(task), (std::vector<int>{2, 2, 2}));
    for (const auto& step : task.walk()) EXPECT_FALSE(step.bridge);
    // The walk starts where the first edge is entered: along it, its tail.
    EXPECT_EQ(task.walkStart(), reversed ? head(b.edges[0]) : tail(b.edges[0]));
    EXPECT_EQ(task.walkStart(), v[0]);

    const FaceId face = task.newFace();
    ASSERT_TRUE(face);
    EXPECT_FALSE(task.newRegion());
    EXPECT_EQ(std::vector<int>(face->ids.begin(), face->ids.end()), (std::vector<int>{4, 9}));
    EXPECT_EQ(face->surface.get(), b.surface.get());
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(b.edges[i]->getCurve2d(face.get(), b.sides[i]).get(), b.curves[i].get());
    EXPECT_EQ(face->edgeIndex.size(), 3u);
    EXPECT_EQ(f.model.topModel()->edges.count(), 3);

    undoRedoUndo(f.model, task, before);
  }
}

// The six faces of a box, each a task over the box's wire edges; the last
// closes off a region, and the wire edges hanging at its corners go to the
// side they point to. Walked the other way round, the last face closes off
// the outside in place of the inside: the new region is then the outer one.
TEST(AddFaceToRegionTaskTest, SixFacesCloseABoxIntoANewRegionWithTheOtherSidesIds) {
  struct Case {
    const char* name;
    bool lastReversed;
    // The far ends of the wire edges at corner 7 (2, 2, 2) and corner 1
    // (2, 0, 0), pointing out of the box and into it.
    Point3d outTip, inTip;
    // Along the box's diagonals the cut planes run along the box's edges and
    // cannot tell the sides: the edges then stay beside their shell.
    bool sidesTold;
  };
  const Case cases[] = {
      {"last face as the others", false, Point3d(3, 3.4, 2.7), Point3d(1.4, 0.3, 0.6), true},
      {"last face reversed", true, Point3d(3, 3.4, 2.7), Point3d(1.4, 0.3, 0.6), true},
      {"wire edges along the diagonals", false, Point3d(3, 3, 3), Point3d(1.5, 0.5, 0.5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool lastReversed = c.lastReversed;
    Fixture f;
    const RegionId outer = f.outer();
    outer->setIds(idList({31, 32}));
    std::array<VertexId, 8> corner;
    for (int i = 0; i < 8; ++i) corner[i] = f.vertex(i & 1 ? 2 : 0, i & 2 ? 2 : 0, i & 4 ? 2 : 0);
    std::map<std::pair<int, int>, EdgeId> edges;
    for (const auto& face : modeltest::BoxModel::kFaces) {
      for (int k = 0; k < 4; ++k) {
        const auto key = std::minmax(face[k], face[(k + 1) % 4]);
        if (edges.count(key) == 0) edges[key] = f.wire(corner[key.first], corner[key.second]);
      }
    }
    // Two wire edges hanging at corners of the last face, one pointing out
    // of the box and one into it: closing the box leaves each on its side.
    const EdgeId out = f.wire(corner[7], vertexAt(f.model, f.outer(), c.outTip));
    const EdgeId in = f.wire(corner[1], vertexAt(f.model, f.outer(), c.inTip));
    std::vector<std::unique_ptr<AddFaceToRegionTask>> tasks;
    std::vector<ModelSnapshot> before;
    std::vector<ModelSnapshot> after;
    for (size_t n = 0; n < modeltest::BoxModel::kFaces.size(); ++n) {
      SCOPED_TRACE(n);
      auto q = modeltest::BoxModel::kFaces[n];
      if (n == 5 && lastReversed) std::swap(q[1], q[3]);
      const Point3d o = corner[q[0]]->position;
      FaceBoundary b(o, corner[q[1]]->position - o, corner[q[3]]->position - o);
      for (int k = 0; k < 4; ++k) b.walk(edges.at(std::minmax(q[k], q[(k + 1) % 4])), corner[q[k]]);
      before.push_back(snapshotModel(f.model));
      tasks.push_back(
          std::make_unique<AddFaceToRegionTask>(&f.model, idList({static_cast<int>(100 + n)}),
                                                outer, b.edges, b.sides, b.surface, b.curves));
      ASSERT_EQ(tasks.back()->execute(), 0);
      ASSERT_TRUE(modelHolds(f.model));
      after.push_back(snapshotModel(f.model));
      const FaceId face = tasks.back()->newFace();
      EXPECT_EQ(face->edgeIndex.size(), 4u);
      EXPECT_EQ(boundaryEdges(face), 4u);
      EXPECT_EQ(codesOf(*tasks.back()), (std::vector<int>{2, 2, 2, 2}));
      EXPECT_EQ(bool(tasks.back()->newRegion()), n == 5);
    }
    const RegionId made = tasks.back()->newRegion();
    EXPECT_EQ(std::vector<int>(made->ids.begin(), made->ids.end()), (std::vector<int>{31, 32}));
    const RegionId inside = lastReversed ? outer : made;
    EXPECT_EQ(f.model.outerRegion(), lastReversed ? made : outer);
    EXPECT_EQ(findRegions(f.model, Point3d(1, 1.2, 0.7), true, false),
              std::vector<RegionId>{inside});
    EXPECT_EQ(findRegions(f.model, Point3d(3, 1, 1), true, false),
              std::vector<RegionId>{f.model.outerRegion()});
    if (c.sidesTold) {
      EXPECT_EQ(RegionId(out->firstUse->shell->region), f.model.outerRegion());
      EXPECT_EQ(RegionId(in->firstUse->shell->region), inside);
    }

    // The log undone newest first, redone oldest first (each face and the
    // region the same records again), undone again.
    for (size_t n = tasks.size(); n-- > 0;) {
      SCOPED_TRACE(n);
      ASSERT_EQ(tasks[n]->undo(), 0);
      ASSERT_TRUE(modelHolds(f.model));
      EXPECT_TRUE(sameModel(before[n], snapshotModel(f.model)));
    }
    EXPECT_EQ(f.model.outerRegion(), outer);
    for (size_t n = 0; n < tasks.size(); ++n) {
      SCOPED_TRACE(n);
      const TopFace* face = tasks[n]->newFace().get();
      ASSERT_EQ(tasks[n]->redo(), 0);
      ASSERT_TRUE(modelHolds(f.model));
      EXPECT_TRUE(sameModel(after[n], snapshotModel(f.model)));
      EXPECT_EQ(tasks[n]->newFace().get(), face);
    }
    EXPECT_EQ(tasks.back()->newRegion(), made);
    EXPECT_EQ(f.model.outerRegion(), lastReversed ? made : outer);
    for (size_t n = tasks.size(); n-- > 0;) {
      SCOPED_TRACE(n);
      ASSERT_EQ(tasks[n]->undo(), 0);
      ASSERT_TRUE(modelHolds(f.model));
      EXPECT_TRUE(sameModel(before[n], snapshotModel(f.model)));
    }
  }
}

// A closed sphere of triangles, a task a face in mesh order: at the
// vertices where wire edges hang off the growing surface the task places
// their disks, so that the sphere ends as the operators and the shared
// placing rule make it, with the inside a region of its own.
TEST(AddFaceToRegionTaskTest, ASphereClosedFaceByFaceEndsAsTheOperatorsMakeIt) {
  const topotest::SphereMesh sphere = topotest::latitudeSphere(4, 6);
  Fixture f;
  std::vector<VertexId> v;
  for (const Point3d& p : sphere.points) v.push_back(vertexAt(f.model, f.outer(), p));
  TopRegion* opRegion = nullptr;
  std::unique_ptr<TopModel, void (*)(TopModel*)> ops(topotest::createdModel(opRegion),
                                                     [](TopModel* m) { TopModel::deleteAll(m); });
  std::vector<TopVertex*> opV(sphere.points.size());
  for (auto& vertex : opV) ops->makeVertexInRegion(opRegion, vertex);
  std::map<std::pair<int, int>, std::pair<EdgeId, TopEdge*>> edges;
  for (const auto& t : sphere.triangles) {
    for (int k = 0; k < 3; ++k) {
      const auto key = std::minmax(t[k], t[(k + 1) % 3]);
      if (edges.count(key) != 0) continue;
      TopEdge* opEdge = nullptr;
      ops->m_e(opRegion, opV[key.second]->uses.front(), opV[key.first]->uses.front(), opEdge);
      edges[key] = {f.wire(v[key.first], v[key.second]), opEdge};
    }
  }
  const RegionId outer = f.outer();
  std::vector<std::unique_ptr<AddFaceToRegionTask>> tasks;
  for (const auto& t : sphere.triangles) {
    const Point3d& o = sphere.points[t[0]];
    FaceBoundary b(o, sphere.points[t[1]] - o, sphere.points[t[2]] - o);
    std::vector<EdgeUse*> ring;
    for (int k = 0; k < 3; ++k) {
      const auto& [edge, opEdge] = edges.at(std::minmax(t[k], t[(k + 1) % 3]));
      b.walk(edge, v[t[k]]);
      ring.push_back(opEdge->firstUse);
    }
    tasks.push_back(std::make_unique<AddFaceToRegionTask>(&f.model, idList({}), outer, b.edges,
                                                          b.sides, b.surface, b.curves));
    ASSERT_EQ(tasks.back()->execute(), 0) << tasks.size();
    ASSERT_TRUE(modelHolds(f.model)) << tasks.size();
    TopFace* face = nullptr;
    TopRegion* made = nullptr;
    std::vector<Disk*> hanging;
    ASSERT_EQ(ops->m_f(opV[t[0]], ring, {0, 0, 0}, face, made, hanging), 0);
    topotest::placeHangingDisks(*ops, hanging);
    EXPECT_EQ(topotest::countTopology(*f.model.topModel()), topotest::countTopology(*ops))
        << tasks.size();
  }
  const RegionId inside = tasks.back()->newRegion();
  ASSERT_TRUE(inside);
  EXPECT_EQ(f.model.outerRegion(), outer);
  EXPECT_EQ(findRegions(f.model, Point3d(0.1, 0.2, 0.1), true, false),
            std::vector<RegionId>{inside});
}

TEST(AddFaceToRegionTaskTest, AHoleIsBridgedOnceAndTheBridgeIsGoneAfterwards) {
  Fixture f;
  const std::vector<VertexId> out{f.vertex(0, 0), f.vertex(4, 0), f.vertex(4, 4), f.vertex(0, 4)};
  // The hole runs clockwise: the face lies to the left of the walk.
  const std::vector<VertexId> in{f.vertex(1, 1), f.vertex(1, 3), f.vertex(3, 3), f.vertex(3, 1)};
  const std::vector<EdgeId> outer = f.ring(out);
  const std::vector<EdgeId> hole = f.ring(in);
  FaceBoundary b = zPlane();
  walkRing(b, outer, out, false);
  walkRing(b, hole, in, false);
  const ModelSnapshot before = snapshotModel(f.model);

  AddFaceToRegionTask task = b.task(f.model, idList({5}), f.outer());
  ASSERT_EQ(task.execute(), 0);
  ASSERT_TRUE(modelHolds(f.model));
  // Back over the bridge, the outer loop, out over the bridge, the hole.
  const auto& walk = task.walk();
  ASSERT_EQ(walk.size(), 10u);
  EXPECT_TRUE(walk[0].bridge);
  EXPECT_TRUE(walk[5].bridge);
  EXPECT_EQ(walk[0].edgeId, walk[5].edgeId);
  for (size_t i : {1, 2, 3, 4, 6, 7, 8, 9}) EXPECT_FALSE(walk[i].bridge) << i;
  EXPECT_EQ(walk[1].edgeId, outer[0]->id);
  EXPECT_EQ(walk[6].edgeId, hole[0]->id);
  EXPECT_EQ(task.walkStart(), in[0]);

  const FaceId face = task.newFace();
  EXPECT_EQ(f.model.topModel()->edges.count(), 8);
  EXPECT_EQ(face->front->loopCount(), 2);
  EXPECT_EQ(face->edgeIndex.size(), 8u);
  EXPECT_EQ(boundaryEdges(face), 8u);
  // The hole is not part of the face.
  EXPECT_TRUE(pointOnFace(Point3d(0.5, 2, 0), face));
  EXPECT_FALSE(pointOnFace(Point3d(2, 2, 0), face));

  undoRedoUndo(f.model, task, before);
}

TEST(AddFaceToRegionTaskTest, IsolatedVerticesHangOnChainedBridgesWalkedThereAndBack) {
  Fixture f;
  const std::vector<VertexId> v{f.vertex(0, 0), f.vertex(6, 0), f.vertex(0, 6)};
  const std::vector<EdgeId> edges = f.ring(v);
  const VertexId h1 = f.vertex(1, 1);
  const VertexId h2 = f.vertex(2, 1.5);
  FaceBoundary b = zPlane();
  walkRing(b, edges, v, false);
  const ModelSnapshot before = snapshotModel(f.model);

  AddFaceToRegionTask task = b.task(f.model, idList({6}), f.outer(), {h1, h2});
  ASSERT_EQ(task.execute(), 0);
  ASSERT_TRUE(modelHolds(f.model));
  // The second bridge back, the first back, the triangle, then out again.
  const auto& walk = task.walk();
  ASSERT_EQ(walk.size(), 7u);
  EXPECT_EQ(walk[0].edgeId, walk[6].edgeId);
  EXPECT_EQ(walk[1].edgeId, walk[5].edgeId);
  EXPECT_NE(walk[0].edgeId, walk[1].edgeId);
  for (size_t i : {0, 1, 5, 6}) EXPECT_TRUE(walk[i].bridge) << i;
  for (size_t i : {2, 3, 4}) EXPECT_FALSE(walk[i].bridge) << i;
  EXPECT_EQ(task.walkStart(), h2);
  EXPECT_EQ(codesOf(task), std::vector<int>(7, 2));

  const FaceId face = task.newFace();
  EXPECT_EQ(f.model.topModel()->edges.count(), 3);
  EXPECT_EQ(face->front->loopCount(), 3);
  for (const VertexId& h : {h1, h2}) {
    const VertexUse* use = h->uses.front();
    ASSERT_FALSE(use->disks.empty());
    const Loop* loop = use->disks.front()->firstLink->loop;
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->isVertexOnly());
    EXPECT_EQ(loop->faceUse->face, face.get());
  }

  undoRedoUndo(f.model, task, before);
}

// A wire edge reaching into the face from a corner, walked out and back:
// a slit the face bounds on both sides, with no face round it before, so
// code 2 both times.
TEST(AddFaceToRegionTaskTest, AnEdgeListedTwiceBecomesASlitInsideTheFace) {
  Fixture f;
  const std::vector<VertexId> v{f.vertex(0, 0), f.vertex(4, 0), f.vertex(4, 4), f.vertex(0, 4)};
  const std::vector<EdgeId> edges = f.ring(v);
  const VertexId tip = f.vertex(2, 1);
  const EdgeId slit = f.wire(v[0], tip);
  FaceBoundary b = zPlane();
  walkRing(b, edges, v, false);
  b.walk(slit, v[0]);
  b.walk(slit, tip);
  const ModelSnapshot before = snapshotModel(f.model);

  AddFaceToRegionTask task = b.task(f.model, idList({8}), f.outer());
  ASSERT_EQ(task.execute(), 0);
  ASSERT_TRUE(modelHolds(f.model));
  EXPECT_EQ(codesOf(task), std::vector<int>(6, 2));
  const FaceId face = task.newFace();
  EXPECT_EQ(face->front->loopCount(), 1);
  EXPECT_EQ(face->front->loops.front()->linkCount(), 6);
  EXPECT_EQ(face->edgeIndex.size(), 5u);
  EXPECT_EQ(boundaryEdges(face), 5u);
  // Both sides of the slit have their curve on the face.
  for (int side = 0; side < 2; ++side) EXPECT_FALSE(slit->getCurve2d(face.get(), side).isNull());

  undoRedoUndo(f.model, task, before);
}

// A wall that crosses a face along an edge of it and runs on past the
// edge's end, with nothing where it crosses beyond: its boundary walks the
// edge out below the face and back above it, so the wall's corner at the
// far end would pass from one side of the face to the other where no edge
// is. No face can have that boundary; the task refuses it and leaves the
// model as it was.
TEST(AddFaceToRegionTaskTest, AWallThatPassesTheEndOfAnEdgeThroughAnotherFaceIsRefused) {
  Fixture f;
  const std::vector<VertexId> corner{f.vertex(0, 0), f.vertex(2, 0), f.vertex(2, 2),
                                     f.vertex(0, 2)};
  FaceBoundary square = zPlane();
  walkRing(square, f.ring(corner), corner, false);
  AddFaceToRegionTask floor = square.task(f.model, idList({1}), f.outer());
  ASSERT_EQ(floor.execute(), 0);
  const FaceId face = floor.newFace();
  // The edge from p to q lies inside the floor, away from its sides: both
  // ends have a use above the floor and one below it.
  AddVertexToFaceTask atP(&f.model, idList({1}), face, Point2d(1, 1));
  AddVertexToFaceTask atQ(&f.model, idList({1}), face, Point2d(1, 0.5));
  ASSERT_EQ(atP.execute(), 0);
  ASSERT_EQ(atQ.execute(), 0);
  const VertexId p = atP.newVertex();
  const VertexId q = atQ.newVertex();
  AddEdgeToFaceTask pq(&f.model, idList({1}), face, p, q,
                       db_SmartPtr<Curve3d>(new LinearCurve3d(p->position, q->position)),
                       db_SmartPtr<Curve2d>(new LinearCurve2d(Point2d(1, 1), Point2d(1, 0.5))));
  ASSERT_EQ(pq.execute(), 0);
  const EdgeId inFloor = pq.newEdge();
  ASSERT_FALSE(pq.newFace());

  // The wall in x = 1: a triangle from p to a above the floor and b below
  // it, both beyond the floor's side y = 0; q lies inside it. Its edges at p
  // hang from p's use on their own side of the floor.
  const VertexId a = f.vertex(1, -1, 1);
  const VertexId b = f.vertex(1, -1, -1);
  auto wireFrom = [&](const VertexId& from, const VertexId& to) {
    EdgeId e;
    f.model.m_e(f.outer(), to->uses.front(),
                vertexUseTowards(from, f.outer(), to->position - from->position), e);
    e->curve = db_SmartPtr<Curve3d>(new LinearCurve3d(from->position, to->position));
    f.model.edgeChanged(e, Model::Added);
    return e;
  };
  const EdgeId pa = wireFrom(p, a);
  const EdgeId ab = f.wire(a, b);
  const EdgeId pb = wireFrom(p, b);
  ASSERT_TRUE(modelHolds(f.model));
  FaceBoundary wall(Point3d(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
  wall.walk(pa, p);
  wall.walk(ab, a);
  wall.walk(pb, b);
  wall.walk(inFloor, p);
  wall.walk(inFloor, q);
  const ModelSnapshot before = snapshotModel(f.model);

  AddFaceToRegionTask task = wall.task(f.model, idList({2}), f.outer());
  EXPECT_EQ(task.execute(), 1);
  EXPECT_FALSE(task.newFace());
  ASSERT_TRUE(modelHolds(f.model));
  EXPECT_TRUE(sameModel(before, snapshotModel(f.model)));
}

// Counts the edges a model makes and removes.
struct EdgeEvents : TopModelListener {
  int added = 0;
  int removed = 0;
  void edgeAdded(TopEdge*) override { ++added; }
  void edgeRemoved(TopEdge*) override { ++removed; }
};

// Walks that cannot become a face: the task answers 1, removes the bridges
// it made on the way and leaves the model as it was.
TEST(AddFaceToRegionTaskTest, AFaceThatCannotBeMadeLeavesTheModelAsItWas) {
  enum class Kind { EdgeOutsideRegion, OpenWalk, OpenWalkAfterABridge, VertexOutsideRegion };
  for (const Kind kind : {Kind::EdgeOutsideRegion, Kind::OpenWalk, Kind::OpenWalkAfterABridge,
                          Kind::VertexOutsideRegion}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EdgeEvents events;
    Fixture f;
    // A closed box beside the triangle: a region that holds none of its edges.
    modeltest::BoxModel box(f.model, 2);
    for (VertexId& c : box.corner) {
      c->setPosition(Point3d(c->position.x - 10, c->position.y, c->position.z));
      f.model.vertexChanged(c, Model::Changed);
    }
    const std::vector<VertexId> v{f.vertex(0, 0), f.vertex(6, 0), f.vertex(0, 6)};
    const std::vector<EdgeId> edges = f.ring(v);
    const std::vector<VertexId> in{f.vertex(1, 1), f.vertex(1, 2), f.vertex(2, 2), f.vertex(2, 1)};
    const std::vector<EdgeId> hole = f.ring(in);
    const VertexId free = f.vertex(3, 1);
    const VertexId boxed = vertexAt(f.model, box.inside, Point3d(-9, 1, 1));
    FaceBoundary b = zPlane();
    RegionId region = f.outer();
    std::vector<VertexId> hanging;
    switch (kind) {
      case Kind::EdgeOutsideRegion:
        walkRing(b, edges, v, false);
        region = box.inside;
        break;
      case Kind::OpenWalk:
        b.walk(edges[0], v[0]);
        b.walk(edges[1], v[1]);
        break;
      case Kind::OpenWalkAfterABridge:
        b.walk(edges[0], v[0]);
        b.walk(edges[1], v[1]);
        walkRing(b, hole, in, true);
        break;
      case Kind::VertexOutsideRegion:
        walkRing(b, edges, v, false);
        hanging = {free, boxed};
        break;
    }
    ASSERT_TRUE(modelHolds(f.model));
    const ModelSnapshot before = snapshotModel(f.model);
    f.model.topModel()->addListener(&events);
    AddFaceToRegionTask task = b.task(f.model, idList({7}), region, hanging);
    EXPECT_EQ(task.execute(), 1);
    EXPECT_FALSE(task.newFace());
    ASSERT_TRUE(modelHolds(f.model));
    EXPECT_TRUE(sameModel(before, snapshotModel(f.model)));
    // The bridges it made on the way are gone again.
    const int bridges =
        kind == Kind::OpenWalkAfterABridge || kind == Kind::VertexOutsideRegion ? 1 : 0;
    EXPECT_EQ(events.added, bridges);
    EXPECT_EQ(events.removed, bridges);
    // m_f was asked and refused.
    const size_t walked = kind == Kind::OpenWalk               ? 2u
                          : kind == Kind::OpenWalkAfterABridge ? 8u
                                                               : 0u;
    EXPECT_EQ(task.walk().size(), walked);
  }
}

}  // namespace addfacetoregiontask_cases
