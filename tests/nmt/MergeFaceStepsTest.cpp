// The merge's face step on small models: a new square crossing an existing
// one in the ways a line can cut two squares, pieces from two existing
// faces meeting on the new one, points where the faces only touch, the
// pairing of two edges split at one point, and a piece that cannot be
// placed. After each step both models hold, the target changes are
// recorded, undo gives the target back and redo makes it again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nmt/FaceTaskSupport.h"
#include "nmt/MergeFaceFixture.h"
#include "support/LogCapture.h"
#include "support/ModelSnapshot.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace mergefacesteps_cases {
using namespace nmt::detail;

using namespace nmt;
using facetest::modelHolds;
using mergefacetest::idList;
using mergefacetest::idsOf;
using mergefacetest::MergeScene;
using mergefacetest::rectY;
using mergefacetest::rectZ;
using topotest::sameModel;
using topotest::snapshotModel;

struct Counts {
  int64_t vertices, edges, faces;
};

::testing::AssertionResult hasCounts(const mergefacetest::Scene& scene, const Counts& want) {
  const topotest::TopologyCounts c = scene.counts();
  if (c.vertices == want.vertices && c.edges == want.edges && c.faces == want.faces)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "vertices " << c.vertices << ", edges " << c.edges << ", faces " << c.faces;
}

// The source edges with a counterpart, each checked to run where its
// counterpart runs.
int matchedEdges(const MergeScene& m) {
  int n = 0;
  for (const auto& entry : m.run->edgeMap) {
    if (!entry.value) continue;
    ++n;
    const Point3d a = entry.key->curve->evaluate(0.5);
    const Point3d b = entry.value->curve->evaluate(0.5);
    EXPECT_LT(a.distance(b), 1e-9) << "edge " << entry.key->id << " and " << entry.value->id;
  }
  return n;
}

// Every mapped vertex pair lies at one point, both ways.
void expectVertexMapsAgree(const MergeScene& m) {
  for (const auto& entry : m.run->vertexMap) {
    if (!entry.value) continue;
    EXPECT_LT(entry.key->position.distance(entry.value->position), 1e-9);
    EXPECT_EQ(lookup(m.run->reverseVertexMap, entry.value), entry.key);
  }
}

TEST(MergeFaceStepsTest, ANewSquareCrossingAnExistingOneSplitsWhatThePieceCrosses) {
  // The existing square is the unit square of z = 0; the new one stands in
  // y = 0.5 between x0 and x1 and z from zBottom to 1. Their common line
  // runs along x at y = 0.5, z = 0.
  struct Case {
    const char* name;
    double x0, x1, zBottom;
    Counts target, source;
    int pieces;
  };
  const Case cases[] = {
      {"both cut through", 0, 1, -1, {6, 7, 2}, {6, 7, 2}, 1},
      {"new face cut through, existing one slit", 0.25, 0.75, -1, {6, 5, 1}, {6, 7, 2}, 1},
      {"existing face cut through, new one slit", -1, 2, -1, {6, 7, 2}, {6, 5, 1}, 1},
      {"piece ending on an existing edge", 0.5, 2, -1, {6, 6, 1}, {6, 6, 1}, 1},
      {"new face touching along its boundary", 0.25, 0.75, 0, {4, 4, 1}, {4, 4, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MergeScene m;
    ASSERT_TRUE(m.target.polygon(rectZ(0, 0, 1, 1), idList({1})));
    ASSERT_TRUE(m.source.polygon(rectY(c.x0, c.zBottom, c.x1, 1, 0.5), idList({2})));
    const topotest::ModelSnapshot before = snapshotModel(m.target.model);

    MergeRun& run = m.start();
    intersectFaces(run);

    EXPECT_FALSE(run.failed());
    EXPECT_TRUE(hasCounts(m.target, c.target));
    EXPECT_TRUE(hasCounts(m.source, c.source));
    EXPECT_TRUE(modelHolds(m.target.model));
    EXPECT_TRUE(modelHolds(m.source.model));
    EXPECT_EQ(matchedEdges(m), c.pieces);
    expectVertexMapsAgree(m);
    for (const auto& entry : run.edgeMap) {
      if (!entry.value) continue;
      EXPECT_EQ(idsOf(*entry.key), (std::vector<int>{1, 2}));
      EXPECT_EQ(idsOf(*entry.value), (std::vector<int>{1, 2}));
      EXPECT_EQ(lookup(run.reverseEdgeMap, entry.value), entry.key);
    }
    // A face split off the new one waits, unmatched, for the region step.
    for (const auto& entry : run.faceMap) EXPECT_FALSE(entry.value);
    EXPECT_EQ(run.faceMap.size(), static_cast<uint64_t>(c.source.faces));

    const topotest::ModelSnapshot after = snapshotModel(m.target.model);
    m.undoAll();
    EXPECT_TRUE(sameModel(before, snapshotModel(m.target.model)));
    m.redoAll();
    EXPECT_TRUE(sameModel(after, snapshotModel(m.target.model)));
    EXPECT_TRUE(modelHolds(m.target.model));
  }
}

TEST(MergeFaceStepsTest, PiecesFromTwoExistingFacesMeetOnTheNewFace) {
  // Two existing squares side by side share the edge x = 1; the new square
  // crosses both. The two pieces meet at one vertex on the shared edge, and
  // the second closes a cut through the new face.
  MergeScene m;
  ASSERT_TRUE(m.target.polygon(rectZ(0, 0, 1, 1)));
  ASSERT_TRUE(m.target.polygon(rectZ(1, 0, 2, 1)));
  ASSERT_TRUE(m.source.polygon(rectY(0.25, -1, 1.75, 1, 0.5)));
  const topotest::ModelSnapshot before = snapshotModel(m.target.model);

  MergeRun& run = m.start();
  intersectFaces(run);

  EXPECT_FALSE(run.failed());
  EXPECT_TRUE(hasCounts(m.target, {9, 10, 2}));
  EXPECT_TRUE(hasCounts(m.source, {7, 8, 2}));
  EXPECT_TRUE(modelHolds(m.target.model));
  EXPECT_TRUE(modelHolds(m.source.model));
  EXPECT_EQ(matchedEdges(m), 2);
  expectVertexMapsAgree(m);
  m.undoAll();
  EXPECT_TRUE(sameModel(before, snapshotModel(m.target.model)));
}

TEST(MergeFaceStepsTest, APointWhereTheFacesOnlyTouchBecomesAVertexOnBoth) {
  // The new face is a pyramid's mantle over a square at z = 1 whose apex
  // touches the plane of the existing unit square.
  struct Case {
    const char* name;
    Point3d apex;
    bool vertexAlreadyThere;
    int newVertices;
  };
  const Case cases[] = {
      {"inside the existing face", Point3d(0.5, 0.5, 0), false, 1},
      {"at an existing vertex", Point3d(0.5, 0.5, 0), true, 0},
      {"on the existing face's boundary", Point3d(1, 0.5, 0), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MergeScene m;
    const FaceId square = m.target.polygon(rectZ(0, 0, 1, 1));
    ASSERT_TRUE(square);
    if (c.vertexAlreadyThere) {
      AddVertexToFaceTask lone(&m.target.model, {}, square, Point2d(0.5, 0.5));
      ASSERT_EQ(lone.execute(), 0);
      ASSERT_LT(lone.newVertex()->position.distance(c.apex), 1e-12);
    }
    ASSERT_TRUE(m.source.pyramid(rectZ(0, 0, 1, 1, 1), c.apex));
    const int64_t targetVertices = m.target.counts().vertices;

    MergeRun& run = m.start();
    intersectFaces(run);

    EXPECT_FALSE(run.failed());
    EXPECT_EQ(m.target.counts().vertices, targetVertices + c.newVertices);
    EXPECT_EQ(m.source.counts().vertices, 4 + c.newVertices);
    EXPECT_EQ(m.target.counts().faces, 1);
    EXPECT_EQ(m.source.counts().faces, 1);
    EXPECT_TRUE(modelHolds(m.target.model));
    EXPECT_TRUE(modelHolds(m.source.model));
    int mapped = 0;
    for (const auto& entry : run.vertexMap) {
      if (!entry.value) continue;
      ++mapped;
      EXPECT_LT(entry.value->position.distance(c.apex), 1e-9);
    }
    EXPECT_EQ(mapped, c.newVertices);
    expectVertexMapsAgree(m);
    EXPECT_EQ(m.done.size(), static_cast<size_t>(c.newVertices));
  }
}

TEST(MergeFaceStepsTest, TwoEdgesSplitAtOnePointArePairedTheWayTheyRun) {
  // The existing square's edge x = 0 and an edge of the new face in x = 0
  // run between the same two corners, whose vertices correspond: split both
  // at their middle, the halves at each corner become counterparts whichever
  // way the new edge runs.
  struct Case {
    const char* name;
    std::vector<Point3d> corners;
  };
  const Case cases[] = {
      {"same way", {Point3d(0, 0, 0), Point3d(0, 1, 0), Point3d(0, 1, 1), Point3d(0, 0, 1)}},
      {"against each other",
       {Point3d(0, 1, 0), Point3d(0, 0, 0), Point3d(0, 0, 1), Point3d(0, 1, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MergeScene m;
    const FaceId g = m.target.polygon(rectZ(0, 0, 1, 1));
    const FaceId f = m.source.polygon(c.corners);
    ASSERT_TRUE(g && f);
    MergeRun& run = m.start();
    for (const Point3d& p : {Point3d(0, 0, 0), Point3d(0, 1, 0)}) {
      run.mapVertices(findNearestVertex(m.source.model, p), findNearestVertex(m.target.model, p));
    }
    const Point3d p(0, 0.5, 0);
    Point2d uvG;
    Point2d uvF;
    double distance = 0;
    ASSERT_TRUE(g->surface->project(p, uvG, distance));
    ASSERT_TRUE(f->surface->project(p, uvF, distance));

    const auto [vt, vs] = findOrMakeVertexPair(run, g, f, p, uvG, uvF, idList({7}));

    ASSERT_TRUE(vt && vs);
    EXPECT_EQ(m.mapped(vs), vt);
    EXPECT_EQ(idsOf(*vt), std::vector<int>{7});
    EXPECT_EQ(matchedEdges(m), 2);
    EXPECT_TRUE(modelHolds(m.target.model));
    EXPECT_TRUE(modelHolds(m.source.model));
  }
}

TEST(MergeFaceStepsTest, APieceWithoutFacesToHoldItIsReportedAndFailsTheMerge) {
  // Two existing faces lie one on the other (which a sound model never
  // has): both give the same piece, and once the first has cut the new face
  // the second lies on that cut, inside no face.
  MergeScene m;
  ASSERT_TRUE(m.target.polygon(rectZ(0, 0, 1, 1)));
  // The second square over vertices of its own.
  mergefacetest::Scene& t = m.target;
  std::vector<VertexId> v;
  for (const Point3d& p : rectZ(0, 0, 1, 1)) v.push_back(facetest::vertexAt(t.model, t.outer(), p));
  facetest::FaceBoundary b(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
  for (size_t i = 0; i < 4; ++i)
    b.walk(facetest::wireEdge(t.model, t.outer(), v[i], v[(i + 1) % 4]), v[i]);
  ASSERT_EQ(b.task(t.model, {}, t.outer()).execute(), 0);
  ASSERT_TRUE(m.source.polygon(rectY(0.25, -1, 0.75, 1, 0.5)));

  MergeRun& run = m.start();
  LogCapture capture;
  intersectFaces(run);
  const std::string err = capture.messages();

  EXPECT_TRUE(run.failed());
  EXPECT_EQ(run.messages(), std::vector<std::string>{kNoFaceForCurveMessage});
  EXPECT_NE(err.find(kNoFaceForCurveMessage), std::string::npos);
  EXPECT_EQ(matchedEdges(m), 1);
  EXPECT_TRUE(modelHolds(m.target.model));
  EXPECT_TRUE(modelHolds(m.source.model));
}

TEST(MergeFaceStepsTest, APieceTheExistingFaceRefusesIsTakenBackFromTheNewFace) {
  // A vertex lies alone in space at one end of the piece, over the existing
  // square but not on it: the piece's end there is that vertex, and the
  // existing face has no corner at it for the piece's edge.
  MergeScene m;
  ASSERT_TRUE(m.target.polygon(rectZ(0, 0, 1, 1)));
  facetest::vertexAt(m.target.model, m.target.outer(), Point3d(0.25, 0.5, 0));
  ASSERT_TRUE(m.source.polygon(rectY(0.25, -1, 0.75, 1, 0.5)));

  MergeRun& run = m.start();
  LogCapture capture;
  intersectFaces(run);
  const std::string err = capture.messages();

  EXPECT_TRUE(run.failed());
  ASSERT_EQ(run.messages().size(), 1u);
  EXPECT_EQ(err, run.messages()[0]);
  EXPECT_EQ(matchedEdges(m), 0);
  // Neither face is cut along the piece; only the vertex made at its other
  // end is recorded.
  EXPECT_EQ(m.target.counts().faces, 1);
  EXPECT_EQ(m.source.counts().faces, 1);
  EXPECT_EQ(m.target.counts().edges, 4);
  EXPECT_EQ(m.done.size(), 1u);
  EXPECT_TRUE(modelHolds(m.target.model));
  EXPECT_TRUE(modelHolds(m.source.model));
}

TEST(MergeFaceStepsTest, BentIntersectionCurvesAreCutAtTheFaceBoundaries) {
  // The new face is a pyramid's mantle with its apex below the plane of the
  // existing unit square: the plane cuts it along a square around the
  // apex, in straight pieces between its corners. Through the existing
  // square's middle the cut lies inside it and cuts it out; off to one
  // side, two of its sides cross the square's edges x = 1 and y = 1, and
  // only their parts inside the square become edges.
  struct Case {
    const char* name;
    double base0, base1;
    Counts target, source;
    int pieces;
  };
  const Case cases[] = {
      {"inside the existing square", 0, 1, {8, 8, 2}, {8, 8, 2}, 4},
      {"across the existing square's corner", 0, 2, {7, 8, 2}, {7, 6, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MergeScene m;
    ASSERT_TRUE(m.target.polygon(rectZ(0, 0, 1, 1)));
    const double mid = (c.base0 + c.base1) / 2;
    ASSERT_TRUE(
        m.source.pyramid(rectZ(c.base0, c.base0, c.base1, c.base1, 1), Point3d(mid, mid, -1)));
    const topotest::ModelSnapshot before = snapshotModel(m.target.model);

    MergeRun& run = m.start();
    intersectFaces(run);

    EXPECT_FALSE(run.failed());
    EXPECT_TRUE(hasCounts(m.target, c.target));
    EXPECT_TRUE(hasCounts(m.source, c.source));
    EXPECT_EQ(matchedEdges(m), c.pieces);
    expectVertexMapsAgree(m);
    EXPECT_TRUE(modelHolds(m.target.model));
    EXPECT_TRUE(modelHolds(m.source.model));
    m.undoAll();
    EXPECT_TRUE(sameModel(before, snapshotModel(m.target.model)));
  }
}

}  // namespace mergefacesteps_cases
