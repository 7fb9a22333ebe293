// The element tasks on small models with geometry: what each makes, that
// the model stays whole (the topology checker, geometry in step with the
// topology, spatial indexes in step), and that undo gives back the model
// before the task and redo the model after it, identifiers included.

#include "nmt/ElementTasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "core/text/Message.h"
#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "nmt/PointLocation.h"
#include "support/GeometryInStep.h"
#include "support/ModelSnapshot.h"
#include "support/TempDir.h"
#include "support/TopologyChecker.h"

using namespace nmt;
using topotest::geometryInStep;
using topotest::ModelSnapshot;
using topotest::sameModel;
using topotest::snapshotModel;
using topotest::topologyHolds;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace elementtasks_cases {

RefArray<int> idList(std::initializer_list<int> ids) {
  return RefArray<int>::copyOf(ids.begin(), ids.size());
}

std::vector<int> idsOf(const TopObj& obj) {
  return std::vector<int>(obj.ids.begin(), obj.ids.end());
}

// Every vertex, edge with a curve and face of the model sits in its index
// under the box it has now.
::testing::AssertionResult indexesInStep(const Model& model) {
  auto check = [](const auto& index, auto* record, const Model::Box& box,
                  const char* kind) -> ::testing::AssertionResult {
    const Model::Box* stored = index.boxOf(record);
    if (!box.isValid())
      return stored == nullptr ? ::testing::AssertionSuccess()
                               : ::testing::AssertionFailure() << kind << " indexed without a box";
    if (stored == nullptr || !(*stored == box))
      return ::testing::AssertionFailure() << kind << " " << record->id << " not indexed as it is";
    return ::testing::AssertionSuccess();
  };
  const TopModel& top = *model.topModel();
  for (TopVertex* v : top.vertices) {
    if (auto r = check(model.vertexIndex(), v, Model::boxOf(*v), "vertex"); !r) return r;
  }
  for (TopEdge* e : top.edges) {
    if (auto r = check(model.edgeIndex(), e, Model::boxOf(*e), "edge"); !r) return r;
  }
  for (TopFace* f : top.faces) {
    if (auto r = check(model.faceIndex(), f, Model::boxOf(*f), "face"); !r) return r;
  }
  return ::testing::AssertionSuccess();
}

void expectWhole(const Model& model) {
  EXPECT_TRUE(topologyHolds(*model.topModel()));
  EXPECT_TRUE(geometryInStep(*model.topModel()));
  EXPECT_TRUE(indexesInStep(model));
}

// After a successful execute: undo gives back before, redo the model after
// the execute (the same records, the same identifiers), a second undo
// before again; the task is left executed.
void expectUndoRedo(Model& model, Task& task, const ModelSnapshot& before) {
  expectWhole(model);
  const ModelSnapshot after = snapshotModel(model);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(task.undo(), 0);
    expectWhole(model);
    EXPECT_TRUE(sameModel(before, snapshotModel(model)));
    ASSERT_EQ(task.redo(), 0);
    expectWhole(model);
    EXPECT_TRUE(sameModel(after, snapshotModel(model)));
  }
}

// The open square [0, 2]^2 at z = 0: one face on a plane whose parameters
// are x and y; corners numbered by bits (x: 1, y: 2). With six
// faces, the closed box [0, 2]^3, the square its bottom.
struct Square {
  Model model;
  std::unique_ptr<modeltest::BoxModel> box;
  FaceId face;

  explicit Square(int faces = 1) {
    model.init();
    box = std::make_unique<modeltest::BoxModel>(model, 2.0, std::pair<int, int>{-1, -1},
                                                Vector(0, 0, 0), faces);
    face = box->faces.front();
  }

  Point2d uvOf(const FaceId& f, const Point3d& p) const {
    Point2d uv;
    double distance = 0;
    f->surface->project(p, uv, distance);
    return uv;
  }

  // A straight edge across f from a to b, with its parameter-plane segment.
  std::unique_ptr<AddEdgeToFaceTask> chord(const FaceId& f, const VertexId& a, const VertexId& b,
                                           const RefArray<int>& ids = RefArray<int>()) {
    return std::make_unique<AddEdgeToFaceTask>(
        &model, ids, f, a, b, db_SmartPtr<Curve3d>(new LinearCurve3d(a->position, b->position)),
        db_SmartPtr<Curve2d>(new LinearCurve2d(uvOf(f, a->position), uvOf(f, b->position))));
  }

  VertexId vertexOnFace(const Point2d& uv) {
    AddVertexToFaceTask task(&model, RefArray<int>(), face, uv);
    EXPECT_EQ(task.execute(), 0);
    return task.newVertex();
  }
};

bool samePoint(const Point3d& a, const Point3d& b) {
  return std::fabs(a.x - b.x) < 1e-12 && std::fabs(a.y - b.y) < 1e-12 &&
         std::fabs(a.z - b.z) < 1e-12;
}

// Splitting ----------------------------------------------------------------

TEST(ElementTasks, SplittingAStraightEdgeAtAHalfAndUndoingRestoresCurveAndParameterCurves) {
  struct Case {
    const char* name;
    int faces;  // 1: the edge bounds one face; 6: two faces of the closed box
    int a, b;
  };
  for (const Case& c : {Case{"open square", 1, 0, 1}, Case{"closed box", 6, 2, 3},
                        Case{"closed box, vertical edge", 6, 1, 5}}) {
    SCOPED_TRACE(c.name);
    Square sq(c.faces);
    const EdgeId e = sq.box->edgeOf(c.a, c.b);
    e->setIds(idList({4, 9}));
    const VertexId oldTail = tail(e);
    const VertexId oldHead = head(e);
    const Curve3d* oldCurve = e->curve.get();
    std::vector<std::pair<const Surface*, const Curve2d*>> oldPcurves;
    for (const PCurve& p : e->pcurves) oldPcurves.emplace_back(p.surface.get(), p.curve2d.get());
    ASSERT_FALSE(oldPcurves.empty());
    const ModelSnapshot before = snapshotModel(sq.model);

    AddVertexToEdgeTask task(&sq.model, idList({21}), e, 0.5);
    ASSERT_EQ(task.execute(), 0);
    const VertexId v = task.newVertex();
    const EdgeId n = task.newEdge();
    const Point3d mid((oldTail->position.x + oldHead->position.x) / 2,
                      (oldTail->position.y + oldHead->position.y) / 2,
                      (oldTail->position.z + oldHead->position.z) / 2);
    EXPECT_TRUE(samePoint(v->position, mid));
    EXPECT_TRUE(samePoint(task.position(), mid));
    // The edge keeps its tail and now ends at the new vertex; the new edge
    // runs on to the old head.
    EXPECT_EQ(tail(e).get(), oldTail.get());
    EXPECT_EQ(head(e).get(), v.get());
    EXPECT_EQ(tail(n).get(), v.get());
    EXPECT_EQ(head(n).get(), oldHead.get());
    EXPECT_TRUE(e->curve->isLinear());
    EXPECT_TRUE(n->curve->isLinear());
    EXPECT_EQ(idsOf(*e), (std::vector<int>{4, 9}));
    EXPECT_EQ(idsOf(*n), (std::vector<int>{4, 9}));
    EXPECT_EQ(idsOf(*v), (std::vector<int>{21}));
    // Both halves hold a parameter curve for every face side the edge had.
    EXPECT_EQ(e->pcurves.size(), oldPcurves.size());
    EXPECT_EQ(n->pcurves.size(), oldPcurves.size());
    expectWhole(sq.model);

    ASSERT_EQ(task.undo(), 0);
    EXPECT_EQ(e->curve.get(), oldCurve);
    std::vector<std::pair<const Surface*, const Curve2d*>> restored;
    for (const PCurve& p : e->pcurves) restored.emplace_back(p.surface.get(), p.curve2d.get());
    std::sort(restored.begin(), restored.end());
    std::sort(oldPcurves.begin(), oldPcurves.end());
    EXPECT_EQ(restored, oldPcurves);
    EXPECT_TRUE(sameModel(before, snapshotModel(sq.model)));
    ASSERT_EQ(task.redo(), 0);
    expectUndoRedo(sq.model, task, before);
  }
}

// Isolated vertices ------------------------------------------------------------

TEST(ElementTasks, IsolatedVerticesOnAFaceAndInARegion) {
  Square sq;
  const ModelSnapshot before = snapshotModel(sq.model);
  {
    AddVertexToFaceTask task(&sq.model, idList({5}), sq.face, Point2d(0.25, 0.75));
    ASSERT_EQ(task.execute(), 0);
    const VertexId v = task.newVertex();
    EXPECT_TRUE(samePoint(v->position, Point3d(0.25, 0.75, 0)));
    EXPECT_EQ(idsOf(*v), (std::vector<int>{5}));
    // A vertex-only loop on each side of the face.
    EXPECT_EQ(sq.face->front->loopCount(), 2);
    EXPECT_EQ(sq.face->back->loopCount(), 2);
    EXPECT_EQ(v->uses.count(), 2);
    expectUndoRedo(sq.model, task, before);
    ASSERT_EQ(task.undo(), 0);
  }
  {
    AddVertexToRegionTask task(&sq.model, idList({6}), sq.model.outerRegion(), Point3d(1, 1, 3));
    ASSERT_EQ(task.execute(), 0);
    const VertexId v = task.newVertex();
    EXPECT_TRUE(samePoint(v->position, Point3d(1, 1, 3)));
    EXPECT_EQ(idsOf(*v), (std::vector<int>{6}));
    EXPECT_EQ(v->uses.count(), 1);
    EXPECT_EQ(v->uses.front()->shell->region, sq.model.outerRegion().get());
    expectUndoRedo(sq.model, task, before);
    ASSERT_EQ(task.undo(), 0);
  }
  // A face without a surface cannot place the vertex: refused, nothing made.
  {
    Model bare;
    bare.init();
    modeltest::BoxModel square(bare, 1.0, {-1, -1}, Vector(0, 0, 0), 1);
    square.faces.front()->setSurface(db_SmartPtr<Surface>());
    const ModelSnapshot plain = snapshotModel(bare);
    AddVertexToFaceTask task(&bare, RefArray<int>(), square.faces.front(), Point2d(0.5, 0.5));
    EXPECT_EQ(task.execute(), 1);
    EXPECT_FALSE(task.newVertex());
    EXPECT_TRUE(sameModel(plain, snapshotModel(bare)));
  }
  EXPECT_TRUE(sameModel(before, snapshotModel(sq.model)));
}

// Wire edges ---------------------------------------------------------------

struct ErrorLogCapture {
  TempDir dir;
  std::string path = dir.file("errors.log");
  ErrorLogCapture() { errorLog().open(path); }
  ~ErrorLogCapture() {
    if (errorLog().is_open()) errorLog().close();
  }
  std::string text() {
    errorLog().close();
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST(ElementTasks, WireEdgeRunsFromStartToEndAlongItsCurve) {
  Square sq;
  AddVertexToRegionTask a(&sq.model, RefArray<int>(), sq.model.outerRegion(), Point3d(0, 0, 3));
  AddVertexToRegionTask b(&sq.model, RefArray<int>(), sq.model.outerRegion(), Point3d(2, 0, 3));
  ASSERT_EQ(a.execute(), 0);
  ASSERT_EQ(b.execute(), 0);
  const ModelSnapshot before = snapshotModel(sq.model);
  const db_SmartPtr<Curve3d> curve(new LinearCurve3d(Point3d(0, 0, 3), Point3d(2, 0, 3)));
  AddEdgeToRegionTask task(&sq.model, idList({8}), sq.model.outerRegion(), a.newVertex(),
                           b.newVertex(), curve);
  ASSERT_EQ(task.execute(), 0);
  const EdgeId n = task.newEdge();
  EXPECT_EQ(tail(n).get(), a.newVertex().get());
  EXPECT_EQ(head(n).get(), b.newVertex().get());
  EXPECT_EQ(n->curve.get(), curve.get());
  EXPECT_EQ(idsOf(*n), (std::vector<int>{8}));
  EXPECT_TRUE(n->isWire());
  expectUndoRedo(sq.model, task, before);

  // From a corner of the square to the wire's start: the corner's one use.
  const VertexId corner = sq.box->corner[3];
  AddEdgeToRegionTask toCorner(
      &sq.model, RefArray<int>(), sq.model.outerRegion(), corner, a.newVertex(),
      db_SmartPtr<Curve3d>(new LinearCurve3d(corner->position, Point3d(0, 0, 3))));
  const ModelSnapshot withWire = snapshotModel(sq.model);
  ASSERT_EQ(toCorner.execute(), 0);
  expectUndoRedo(sq.model, toCorner, withWire);
}

TEST(ElementTasks, WireEdgeWithoutAUseOfAnEndInTheRegionAnswersOneAndChangesNothing) {
  // An edge inside the closed box between a corner of the box and a vertex
  // outside it: the outside vertex has no use in the box's region.
  Square sq(6);
  ASSERT_TRUE(sq.box->inside);
  AddVertexToRegionTask outside(&sq.model, RefArray<int>(), sq.model.outerRegion(),
                                Point3d(1, 1, 5));
  ASSERT_EQ(outside.execute(), 0);
  const VertexId a = sq.box->corner[0];
  const VertexId b = outside.newVertex();
  const ModelSnapshot before = snapshotModel(sq.model);
  ErrorLogCapture log;
  AddEdgeToRegionTask task(&sq.model, RefArray<int>(), sq.box->inside, a, b,
                           db_SmartPtr<Curve3d>(new LinearCurve3d(a->position, b->position)));
  EXPECT_EQ(task.execute(), 1);
  EXPECT_NE(log.text().find("No vu found in m_e"), std::string::npos);
  EXPECT_FALSE(task.newEdge());
  expectWhole(sq.model);
  EXPECT_TRUE(sameModel(before, snapshotModel(sq.model)));
}

// Edges across a face ------------------------------------------------------

TEST(ElementTasks, DiagonalSplitsTheSquareAndUndoMergesItBack) {
  Square sq;
  sq.face->setIds(idList({30, 31}));
  const ModelSnapshot before = snapshotModel(sq.model);
  auto task = sq.chord(sq.face, sq.box->corner[0], sq.box->corner[3], idList({40}));
  ASSERT_EQ(task->execute(), 0);
  const EdgeId n = task->newEdge();
  const FaceId f = task->newFace();
  ASSERT_TRUE(f);
  EXPECT_EQ(tail(n).get(), sq.box->corner[0].get());
  EXPECT_EQ(head(n).get(), sq.box->corner[3].get());
  EXPECT_EQ(idsOf(*n), (std::vector<int>{40}));
  EXPECT_EQ(idsOf(*f), (std::vector<int>{30, 31}));
  EXPECT_EQ(f->surface.get(), sq.face->surface.get());
  // The new edge's curve on the face for side 0, reversed on the new face
  // for side 1.
  ASSERT_NE(n->getCurve2d(sq.face.get(), 0).get(), nullptr);
  ASSERT_NE(n->getCurve2d(f.get(), 1).get(), nullptr);
  // Two triangles of half the square each.
  for (const FaceId& face : {sq.face, f}) {
    EXPECT_EQ(face->front->loopCount(), 1);
    EXPECT_EQ(face->front->loops.front()->linkCount(), 3);
    Model::Box box;
    face->getBounds(box, true);
    EXPECT_DOUBLE_EQ(box.maxX - box.minX, 2);
  }
  expectUndoRedo(sq.model, *task, before);
}

TEST(ElementTasks, SplittingAFaceHandsEachHoleToTheSideItLiesOn) {
  // Vertex-only loops at the given parameter points, then the diagonal
  // from corner 0 to corner 3 (the line v = u in the parameter plane).
  struct Case {
    const char* name;
    std::vector<Point2d> holes;
  };
  for (const Case& c : {Case{"below the diagonal", {Point2d(0.75, 0.25)}},
                        Case{"above the diagonal", {Point2d(0.25, 0.75)}},
                        Case{"one on each side", {Point2d(0.8, 0.1), Point2d(0.1, 0.8)}}}) {
    SCOPED_TRACE(c.name);
    Square sq;
    std::vector<VertexId> holes;
    for (const Point2d& uv : c.holes) holes.push_back(sq.vertexOnFace(uv));
    const ModelSnapshot before = snapshotModel(sq.model);
    auto task = sq.chord(sq.face, sq.box->corner[0], sq.box->corner[3]);
    ASSERT_EQ(task->execute(), 0);
    const FaceId f = task->newFace();
    ASSERT_TRUE(f);
    for (std::size_t i = 0; i < holes.size(); ++i) {
      // The hole's loop lies on the face whose trim holds its point.
      int found = 0;
      for (const FaceId& face : {sq.face, f}) {
        for (const Loop* loop : face->front->loops) {
          if (!loop->isVertexOnly() || loop->vertexUse()->vertex != holes[i].get()) continue;
          ++found;
          EXPECT_EQ(classifyPointInFace(c.holes[i], face), std::optional<bool>(true));
        }
      }
      EXPECT_EQ(found, 1);
    }
    expectUndoRedo(sq.model, *task, before);
  }
}

TEST(ElementTasks, EdgeToAHoleJoinsTheLoopsWithoutANewFace) {
  Square sq;
  const VertexId hole = sq.vertexOnFace(Point2d(0.5, 0.5));
  const ModelSnapshot before = snapshotModel(sq.model);
  auto task = sq.chord(sq.face, sq.box->corner[1], hole);
  ASSERT_EQ(task->execute(), 0);
  EXPECT_FALSE(task->newFace());
  const EdgeId n = task->newEdge();
  EXPECT_EQ(sq.face->front->loopCount(), 1);
  // Both sides' parameter curves on the one face.
  EXPECT_NE(n->getCurve2d(sq.face.get(), 0).get(), nullptr);
  EXPECT_NE(n->getCurve2d(sq.face.get(), 1).get(), nullptr);
  EXPECT_NE(sq.face->edgeIndex.boxOf(n.get()), nullptr);
  expectUndoRedo(sq.model, *task, before);

  // A second edge from the hole vertex to the opposite corner now closes a
  // loop: the face splits.
  const ModelSnapshot joined = snapshotModel(sq.model);
  auto across = sq.chord(sq.face, hole, sq.box->corner[2]);
  ASSERT_EQ(across->execute(), 0);
  EXPECT_TRUE(across->newFace());
  expectUndoRedo(sq.model, *across, joined);
}

TEST(ElementTasks, EdgeTheKernelCannotAttachAnswersOneAndChangesNothing) {
  Square sq;
  // A vertex in the region, not on the face: no corner of the face there.
  AddVertexToRegionTask away(&sq.model, RefArray<int>(), sq.model.outerRegion(), Point3d(1, 1, 0));
  ASSERT_EQ(away.execute(), 0);
  const ModelSnapshot before = snapshotModel(sq.model);
  auto task = sq.chord(sq.face, sq.box->corner[0], away.newVertex());
  EXPECT_EQ(task->execute(), 1);
  EXPECT_FALSE(task->newEdge());
  EXPECT_FALSE(task->newFace());
  expectWhole(sq.model);
  EXPECT_TRUE(sameModel(before, snapshotModel(sq.model)));
}

TEST(ElementTasks, CornerEdgeIsTheIncomingEdgeOfTheCornerTheDirectionLeavesInto) {
  Square sq;
  const VertexId c0 = sq.box->corner[0];
  struct Case {
    const char* name;
    Point2d to;  // the parameter curve runs from corner 0 towards this point
    bool intoFace;
  };
  for (const Case& c : {Case{"diagonal", Point2d(1, 1), true}, Case{"steep", Point2d(0.1, 1), true},
                        Case{"outwards", Point2d(-1, -1), false},
                        Case{"below the face", Point2d(1, -0.5), false}}) {
    SCOPED_TRACE(c.name);
    const LinearCurve2d pc(Point2d(0, 0), c.to);
    const EdgeId found = findCornerEdge(sq.face, c0, pc, 0);
    if (!c.intoFace) {
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(found);
    // The corner's incoming edge is one of the two square sides at corner 0.
    const bool side =
        found.get() == sq.box->edgeOf(0, 1).get() || found.get() == sq.box->edgeOf(0, 2).get();
    EXPECT_TRUE(side);
    // Read backwards from the far end: the same corner.
    const LinearCurve2d back(c.to, Point2d(0, 0));
    EXPECT_EQ(findCornerEdge(sq.face, c0, back, 1).get(), found.get());
  }
}

}  // namespace elementtasks_cases
