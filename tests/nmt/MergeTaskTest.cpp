// The merge task with its vertex and edge steps, on small models of
// isolated vertices and straight wire edges: what each step makes in the
// target and records, that the target stays whole after execute, undo and
// redo, and how the merge answers when it cannot place something.

#include "nmt/MergeTask.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "FaceTaskSupport.h"
#include "geom/LinearCurve3d.h"
#include "geom/SegmentedCurve3d.h"
#include "nmt/PolyhedronBuild.h"
#include "nmt/detail/MergeSteps.h"
#include "support/GeometryInStep.h"
#include "support/ModelSnapshot.h"
#include "support/TopologyChecker.h"

using namespace nmt;
using facetest::modelHolds;
using topotest::geometryInStep;

namespace {

RefArray<int> idList(std::initializer_list<int> ids) {
  return RefArray<int>::copyOf(ids.begin(), ids.size());
}

std::vector<int> idsOf(const TopObj& obj) {
  return std::vector<int>(obj.ids.begin(), obj.ids.end());
}

// A model whose vertices and straight wire edges are placed and indexed as
// the element tasks place them.
struct Built {
  std::unique_ptr<Model> model = std::make_unique<Model>();
  Built() { model->init(); }
  RegionId region() const { return model->outerRegion(); }

  VertexId vertex(const Point3d& p, std::initializer_list<int> ids = {}) {
    VertexId v = facetest::vertexAt(*model, region(), p);
    v->setIds(idList(ids));
    return v;
  }
  EdgeId edge(const Point3d& a, const Point3d& b, std::initializer_list<int> ids = {}) {
    return edge(vertex(a), vertex(b), ids);
  }
  EdgeId edge(const VertexId& a, const VertexId& b, std::initializer_list<int> ids = {}) {
    EdgeId e = facetest::wireEdge(*model, region(), a, b);
    e->setIds(idList(ids));
    return e;
  }
};

struct Counts {
  int64_t vertices;
  int64_t edges;
  bool operator==(const Counts&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << "{" << c.vertices << " vertices, " << c.edges << " edges}";
}
Counts countsOf(const Model& model) {
  const topotest::TopologyCounts c = topotest::countTopology(*model.topModel());
  return {c.vertices, c.edges};
}

::testing::AssertionResult whole(Model& model) {
  if (auto r = modelHolds(model); !r) return r;
  return geometryInStep(*model.topModel());
}

VertexId vertexNear(const Model& model, const Point3d& p) {
  return findNearestVertex(model, p);
}

}  // namespace

// The whole merge of wire geometry: what the target holds after execute, and
// that undo, redo and undo again give the model before and after.
TEST(MergeTaskTest, WireGeometryMergesAndUndoesWhole) {
  struct Case {
    const char* name;
    // Builds the target and the source.
    void (*build)(Built& target, Built& source);
    Counts after;
  };
  const Case cases[] = {
      {"an empty source changes nothing",
       [](Built& t, Built&) {
         t.edge({0, 0, 0}, {1, 0, 0});
       },
       {2, 1}},
      {"a vertex on an existing vertex is that vertex",
       [](Built& t, Built& s) {
         t.vertex({1, 1, 1});
         s.vertex({1, 1, 1 + 1e-9});
       },
       {1, 0}},
      {"a vertex at the middle of an existing edge splits it",
       [](Built& t, Built& s) {
         t.edge({0, 0, 0}, {2, 0, 0});
         s.vertex({1, 0, 0});
       },
       {3, 2}},
      {"an existing vertex on a new edge splits the new edge",
       [](Built& t, Built& s) {
         t.vertex({1, 0, 0});
         s.edge({0, 0, 0}, {2, 0, 0});
       },
       {3, 2}},
      {"edges crossing at their midpoints are both split",
       [](Built& t, Built& s) {
         t.edge({-1, 0, 0}, {1, 0, 0});
         s.edge({0, -1, 0}, {0, 1, 0});
       },
       {5, 4}},
      {"a new edge touching an existing edge with its end splits it once",
       [](Built& t, Built& s) {
         t.edge({-1, 0, 0}, {1, 0, 0});
         s.edge({0, 0, 0}, {0, 1, 0});
       },
       {4, 3}},
      {"a new edge along an existing one is joined to it",
       [](Built& t, Built& s) {
         t.edge({0, 0, 0}, {1, 0, 0});
         s.edge({1, 0, 0}, {0, 0, 0});
       },
       {2, 1}},
      {"overlapping edges along one line share their common part",
       [](Built& t, Built& s) {
         t.edge({0, 0, 0}, {2, 0, 0});
         s.edge({1, 0, 0}, {3, 0, 0});
       },
       {4, 3}},
      {"a new edge apart from everything is added",
       [](Built& t, Built& s) {
         t.edge({0, 0, 0}, {1, 0, 0});
         s.edge({0, 1, 0}, {1, 1, 0});
       },
       {4, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built target;
    Built source;
    c.build(target, source);
    const topotest::ModelSnapshot before = topotest::snapshotModel(*target.model);
    MergeTask merge(target.model.get(), source.model.release());
    ASSERT_EQ(merge.execute(), 0);
    EXPECT_TRUE(merge.messages().empty());
    EXPECT_EQ(countsOf(*target.model), c.after);
    EXPECT_TRUE(whole(*target.model));
    const topotest::ModelSnapshot after = topotest::snapshotModel(*target.model);

    merge.undo();
    EXPECT_TRUE(topotest::sameModel(before, topotest::snapshotModel(*target.model)));
    EXPECT_TRUE(whole(*target.model));
    merge.redo();
    EXPECT_TRUE(topotest::sameModel(after, topotest::snapshotModel(*target.model)));
    EXPECT_TRUE(whole(*target.model));
    merge.undo();
    EXPECT_TRUE(topotest::sameModel(before, topotest::snapshotModel(*target.model)));
    // A second undo in a row finds nothing left to take back.
    merge.undo();
    EXPECT_TRUE(topotest::sameModel(before, topotest::snapshotModel(*target.model)));
  }
}

// Crossing edges: the target edge is split at the crossing into two pieces
// that carry both edges' ids, and the new edge's pieces end at that vertex.
TEST(MergeTaskTest, CrossingEdgesMeetAtOneVertex) {
  Built target;
  Built source;
  const EdgeId existing = target.edge({-1, 0, 0}, {1, 0, 0}, {1});
  source.edge({0, -1, 0}, {0, 1, 0}, {2});
  MergeTask merge(target.model.get(), source.model.release());
  ASSERT_EQ(merge.execute(), 0);
  const VertexId crossing = vertexNear(*target.model, {0, 0, 0});
  ASSERT_TRUE(crossing);
  EXPECT_EQ(idsOf(*crossing), (std::vector<int>{1, 2}));
  std::vector<EdgeUse*> uses;
  int edgesAtCrossing = 0;
  for (TopEdge* e : target.model->topModel()->edges) {
    if (tail(e) == crossing || head(e) == crossing) ++edgesAtCrossing;
  }
  EXPECT_EQ(edgesAtCrossing, 4);
  EXPECT_TRUE(existing->curve->evaluate(1).equals(Point3d(0, 0, 0)));
}

// Matching unites the id lists of a target entity and its counterpart; undo
// gives the target entity its own list back and redo unites it again.
TEST(MergeTaskTest, UndoGivesMatchedEntitiesTheirIdsBack) {
  Built target;
  Built source;
  const EdgeId edge =
      target.edge(target.vertex({0, 0, 0}, {1}), target.vertex({1, 0, 0}, {1}), {1});
  source.edge(source.vertex({0, 0, 0}, {7}), source.vertex({1, 0, 0}, {7}), {7});
  MergeTask merge(target.model.get(), source.model.release());
  ASSERT_EQ(merge.execute(), 0);
  EXPECT_EQ(countsOf(*target.model), (Counts{2, 1}));
  EXPECT_EQ(idsOf(*edge), (std::vector<int>{1, 7}));
  EXPECT_EQ(idsOf(*tail(edge)), (std::vector<int>{1, 7}));
  EXPECT_EQ(idsOf(*head(edge)), (std::vector<int>{1, 7}));

  merge.undo();
  EXPECT_EQ(idsOf(*edge), (std::vector<int>{1}));
  EXPECT_EQ(idsOf(*tail(edge)), (std::vector<int>{1}));
  EXPECT_EQ(idsOf(*head(edge)), (std::vector<int>{1}));
  merge.redo();
  EXPECT_EQ(idsOf(*edge), (std::vector<int>{1, 7}));
  EXPECT_EQ(idsOf(*head(edge)), (std::vector<int>{1, 7}));
}

// With the outer region excluded, entities there neither match new ones nor
// receive new geometry; leaving it out is no failure.
TEST(MergeTaskTest, ExcludedRegionTakesNoPartAndReceivesNothing) {
  Built target;
  Built source;
  target.vertex({0, 0, 0});
  source.vertex({0, 0, 0});
  source.edge({5, 5, 5}, {6, 5, 5});
  MergeTask merge(target.model.get(), source.model.release(), target.region());
  EXPECT_EQ(merge.execute(), 0);
  EXPECT_TRUE(merge.messages().empty());
  EXPECT_EQ(countsOf(*target.model), (Counts{1, 0}));
  EXPECT_EQ(merge.doneCount(), 0u);
}

// Inside a closed box with the outer region excluded: a new edge from
// inside to outside is split where it pierces the box, and only its inside
// piece is added.
TEST(MergeTaskTest, ExcludedOuterRegionKeepsTheInsidePieceOnly) {
  Built target;
  querytest::buildPolyhedron(*target.model->topModel(), target.region().get(),
                             querytest::box(Point3d(0, 0, 0), Point3d(2, 2, 2)));
  target.model->rebuildIndexes();
  const Counts box = countsOf(*target.model);
  Built source;
  source.edge({1, 1, 1}, {1, 1, 3});
  MergeTask merge(target.model.get(), source.model.release(), target.region());
  EXPECT_EQ(merge.execute(), 0) << (merge.messages().empty() ? "" : merge.messages().front());
  // The inside end and the vertex where the edge pierces the top face, and
  // one edge between them.
  EXPECT_EQ(countsOf(*target.model), (Counts{box.vertices + 2, box.edges + 1}));
  EXPECT_TRUE(vertexNear(*target.model, {1, 1, 2}));
  EXPECT_FALSE(vertexNear(*target.model, {1, 1, 3}));
  EXPECT_TRUE(whole(*target.model));
  merge.undo();
  EXPECT_EQ(countsOf(*target.model), box);
  EXPECT_TRUE(whole(*target.model));
}

// An edge whose end has no counterpart in the target cannot be added: the
// run keeps the tagged message and fails, and nothing is recorded.
TEST(MergeTaskTest, EdgeWithoutItsVertexIsReportedWithItsTag) {
  Built target;
  Built source;
  const EdgeId e = source.edge({0, 0, 0}, {1, 0, 0});
  std::deque<std::unique_ptr<Task>> done;
  detail::MergeRun run(*target.model, *source.model, RegionId(), done);
  run.edgeMap.set(e, EdgeId());
  detail::placeEdgesInRegions(run);
  ASSERT_TRUE(run.failed());
  ASSERT_EQ(run.messages().size(), 1u);
  EXPECT_EQ(run.messages()[0], "0x9238f Missing vertex for edge " + std::to_string(e->id) + "\n");
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(countsOf(*target.model), (Counts{0, 0}));
}

// An element task the target refuses is not kept: undo must never meet a
// task that made nothing.
TEST(MergeTaskTest, RefusedTaskIsNotRecorded) {
  Built target;
  Built source;
  std::deque<std::unique_ptr<Task>> done;
  detail::MergeRun run(*target.model, *source.model, RegionId(), done);
  const VertexId a = target.vertex({0, 0, 0});
  const db_SmartPtr<Curve3d> curve(new LinearCurve3d(Point3d(0, 0, 0), Point3d(1, 0, 0)));
  EXPECT_EQ(run.runOnTarget<AddEdgeToRegionTask>(idList({}), target.region(), a, VertexId(), curve),
            nullptr);
  EXPECT_TRUE(done.empty());
  EXPECT_TRUE(run.failed());
  EXPECT_EQ(run.messages().size(), 1u);
  ASSERT_NE(run.runOnTarget<AddVertexToRegionTask>(idList({}), target.region(), Point3d(3, 0, 0)),
            nullptr);
  EXPECT_EQ(done.size(), 1u);
}

// Several splits of one edge: each parameter is taken on the edge as it was
// before the first split.
TEST(MergeTaskTest, SplitAtParametersOfTheWholeCurve) {
  Built target;
  Built source;
  const EdgeId e = target.edge({0, 0, 0}, {4, 0, 0});
  std::deque<std::unique_ptr<Task>> done;
  detail::MergeRun run(*target.model, *source.model, RegionId(), done);
  const detail::SplitResult split =
      detail::splitAtParameters(run, true, e, {0.25, 0.5, 0.75}, idList({3}));
  ASSERT_EQ(split.vertices.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(split.vertices[k]->position.x, 1.0 + static_cast<double>(k), 1e-12);
    EXPECT_EQ(idsOf(*split.vertices[k]), (std::vector<int>{3}));
  }
  EXPECT_EQ(done.size(), 3u);
  EXPECT_EQ(countsOf(*target.model), (Counts{5, 4}));
  EXPECT_TRUE(whole(*target.model));
}

// The model-wide iterators walk every entity once, and reset starts again.
TEST(MergeTaskTest, ModelIteratorsWalkEveryEntity) {
  Built built;
  built.edge({0, 0, 0}, {1, 0, 0});
  built.edge({0, 1, 0}, {1, 1, 0});
  built.vertex({5, 5, 5});
  VerticesInModelIter vertices(*built.model);
  EdgesInModelIter edges(*built.model);
  FacesInModelIter faces(*built.model);
  for (int pass = 0; pass < 2; ++pass) {
    int nv = 0;
    int ne = 0;
    for (; vertices.isValid() != 0; vertices.next()) ++nv;
    for (; edges.isValid() != 0; edges.next()) {
      EXPECT_EQ(edges.orientation(), 2);
      ++ne;
    }
    EXPECT_EQ(nv, 5);
    EXPECT_EQ(ne, 2);
    EXPECT_EQ(faces.isValid(), 0);
    vertices.reset();
    edges.reset();
  }
}

namespace {

// The square [x0, x0 + 1] x [0, 1] at z = 0 as a face over four wire edges,
// its normal up.
FaceId squareFace(Built& built, double x0 = 0, std::initializer_list<int> ids = {}) {
  const VertexId a = built.vertex({x0, 0, 0});
  const VertexId b = built.vertex({x0 + 1, 0, 0});
  const VertexId c = built.vertex({x0 + 1, 1, 0});
  const VertexId d = built.vertex({x0, 1, 0});
  facetest::FaceBoundary boundary(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
  const VertexId corners[] = {a, b, c, d};
  for (int i = 0; i < 4; ++i)
    boundary.walk(built.edge(corners[i], corners[(i + 1) % 4]), corners[i]);
  AddFaceToRegionTask task = boundary.task(*built.model, idList(ids), built.region());
  EXPECT_EQ(task.execute(), 0);
  return task.newFace();
}

}  // namespace

// Vertices and edges meeting faces of the other model: the steps put
// vertices on faces, split edges where they pierce a face and add edges
// whose ends lie on a face across it. Only the target's vertices and edges
// are counted here; the new faces are the face steps' concern.
TEST(MergeTaskTest, VerticesAndEdgesMeetFacesOfTheOtherModel) {
  struct Case {
    const char* name;
    void (*build)(Built& target, Built& source);
    Counts after;
    // A point where the target must hold a vertex on the target's square.
    Point3d onSquare;
  };
  const Case cases[] = {
      {"a new vertex on an existing face",
       [](Built& t, Built& s) {
         squareFace(t);
         s.vertex({0.5, 0.5, 0});
       },
       {5, 4},
       {0.5, 0.5, 0}},
      {"a new edge piercing an existing face",
       [](Built& t, Built& s) {
         squareFace(t);
         s.edge({0.5, 0.5, -1}, {0.5, 0.5, 1});
       },
       {7, 6},
       {0.5, 0.5, 0}},
      {"a new edge lying in an existing face",
       [](Built& t, Built& s) {
         squareFace(t);
         s.edge({0.25, 0.5, 0}, {0.75, 0.5, 0});
       },
       {6, 5},
       {0.25, 0.5, 0}},
      {"an existing edge piercing a new face",
       [](Built& t, Built& s) {
         t.edge({0.5, 0.5, -1}, {0.5, 0.5, 1});
         squareFace(s);
       },
       {7, 6},
       {}},
      {"an existing edge lying in a new face",
       [](Built& t, Built& s) {
         t.edge({0.25, 0.5, 0}, {0.75, 0.5, 0});
         squareFace(s);
       },
       {6, 5},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built target;
    Built source;
    c.build(target, source);
    const topotest::ModelSnapshot before = topotest::snapshotModel(*target.model);
    MergeTask merge(target.model.get(), source.model.release());
    EXPECT_EQ(merge.execute(), 0);
    EXPECT_EQ(countsOf(*target.model), c.after);
    EXPECT_TRUE(whole(*target.model));
    if (!target.model->topModel()->faces.empty()) {
      const FaceId square = target.model->topModel()->faces.front();
      const VertexId on = vertexNear(*target.model, c.onSquare);
      ASSERT_TRUE(on);
      EXPECT_TRUE(detail::vertexOnFace(on, square));
    }
    merge.undo();
    EXPECT_TRUE(topotest::sameModel(before, topotest::snapshotModel(*target.model)));
  }
}

// With the outer region excluded, a new vertex and edge lying on an open
// sheet whose both sides are that region are left out, not reported.
TEST(MergeTaskTest, GeometryOnAnExcludedSheetIsLeftOut) {
  Built target;
  squareFace(target);
  const Counts sheet = countsOf(*target.model);
  Built source;
  source.vertex({0.5, 0.5, 0});
  source.edge({0.2, 0.2, 0}, {0.8, 0.3, 0});
  MergeTask merge(target.model.get(), source.model.release(), target.region());
  EXPECT_EQ(merge.execute(), 0);
  EXPECT_TRUE(merge.messages().empty());
  EXPECT_EQ(countsOf(*target.model), sheet);
}

// A bent new edge crossing an existing edge twice, in the opposite order
// along the two curves: both crossings are taken in one pass, and each
// split vertex of the existing edge is joined to the one at the same point.
TEST(MergeTaskTest, EdgeCrossingAnotherTwiceIsSplitAtBoth) {
  Built target;
  Built source;
  target.edge({0, 0, 0}, {4, 0, 0});
  const Point3d bend[] = {{3, 1, 0}, {1.5, -1, 0}, {0.5, 1, 0}};
  const VertexId a = source.vertex(bend[0]);
  const VertexId b = source.vertex(bend[2]);
  EdgeId e;
  source.model->m_e(source.region(), b->uses.front(), a->uses.front(), e);
  e->curve = db_SmartPtr<Curve3d>(new SegmentedCurve3d(bend, 3, false));
  source.model->edgeChanged(e, Model::Added);
  ASSERT_TRUE(geometryInStep(*source.model->topModel()));

  MergeTask merge(target.model.get(), source.model.release());
  ASSERT_EQ(merge.execute(), 0);
  EXPECT_EQ(countsOf(*target.model), (Counts{6, 6}));
  EXPECT_TRUE(whole(*target.model));
  for (const Point3d& p : {Point3d(1, 0, 0), Point3d(2.25, 0, 0)}) {
    const VertexId crossing = vertexNear(*target.model, p);
    ASSERT_TRUE(crossing) << p.x;
    int edges = 0;
    for (TopEdge* edge : target.model->topModel()->edges)
      edges += (tail(edge) == crossing ? 1 : 0) + (head(edge) == crossing ? 1 : 0);
    EXPECT_EQ(edges, 4) << p.x;
  }
  merge.undo();
  EXPECT_EQ(countsOf(*target.model), (Counts{2, 1}));
}
