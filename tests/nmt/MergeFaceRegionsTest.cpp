// The end of the merge on small models: which new faces coincide with
// existing ones (same boundary over corresponding edges and lone vertices,
// on the same surface), their joining with the ids united and undoable,
// and the adding of the remaining new faces over the counterparts of their
// boundary, in the region that holds them unless that region is excluded,
// with the message and the failure for a face whose boundary is missing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nmt/FaceTaskSupport.h"
#include "nmt/MergeFaceFixture.h"
#include "nmt/TopIterators.h"
#include "support/LogCapture.h"
#include "support/ModelSnapshot.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace mergefaceregions_cases {
using namespace nmt::detail;

using namespace nmt;
using facetest::modelHolds;
using mergefacetest::idList;
using mergefacetest::idsOf;
using mergefacetest::MergeScene;
using mergefacetest::rectZ;
using topotest::sameModel;
using topotest::snapshotModel;

// A vertex alone on face at p.
VertexId loneVertex(Model& model, const FaceId& face, const Point3d& p) {
  Point2d uv;
  double distance = 0;
  face->surface->project(p, uv, distance);
  AddVertexToFaceTask task(&model, {}, face, uv);
  return task.execute() == 0 ? task.newVertex() : VertexId();
}

std::vector<Point3d> reversed(std::vector<Point3d> corners) {
  return {corners.rbegin(), corners.rend()};
}

// Whether every parameter curve of the face's side-0 loops starts where the
// loop's walk enters its edge.
::testing::AssertionResult curvesFollowTheWalk(const FaceId& face) {
  for (auto loops = overLoops(*face->front); loops.more(); loops.next()) {
    for (EdgesInLoopIter it(loops.item()); it.isValid() != 0; it.next()) {
      const EdgeId e = it.current();
      const int o = it.orientation();
      const db_SmartPtr<Curve2d> pc = e->getCurve2d(face.get(), o);
      if (pc.isNull()) return ::testing::AssertionFailure() << "edge " << e->id << " has no curve";
      const Point3d start = face->surface->evaluate(pc->evaluate(0));
      const VertexId entry = o == 0 ? tail(e) : head(e);
      if (start.distance(entry->position) > 1e-9)
        return ::testing::AssertionFailure() << "edge " << e->id << " is walked against its curve";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(MergeFaceRegionsTest, FacesCoincideWhenBoundariesCorrespondOnOneSurface) {
  const std::vector<Point3d> square = rectZ(0, 0, 1, 1);
  struct Case {
    const char* name;
    std::vector<Point3d> newCorners;
    bool pyramid;  // the new face bulges over the same boundary
    const Point3d* existingLone;
    const Point3d* newLone;
    bool coincide;
  };
  const Point3d middle(0.5, 0.5, 0);
  const Point3d offMiddle(0.25, 0.5, 0);
  const Case cases[] = {
      {"the same square", square, false, nullptr, nullptr, true},
      {"the same square walked the other way", reversed(square), false, nullptr, nullptr, true},
      {"another surface over the same boundary", square, true, nullptr, nullptr, false},
      {"a lone vertex on the existing face only", square, false, &middle, nullptr, false},
      {"a lone vertex on the new face only", square, false, nullptr, &middle, false},
      {"corresponding lone vertices", square, false, &middle, &middle, true},
      {"lone vertices at different points", square, false, &middle, &offMiddle, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MergeScene m;
    const FaceId g = m.target.polygon(square);
    const FaceId h = c.pyramid ? m.source.pyramid(c.newCorners, Point3d(0.5, 0.5, 1))
                               : m.source.polygon(c.newCorners);
    ASSERT_TRUE(g && h);
    if (c.existingLone != nullptr) {
      ASSERT_TRUE(loneVertex(m.target.model, g, *c.existingLone));
    }
    if (c.newLone != nullptr) {
      ASSERT_TRUE(loneVertex(m.source.model, h, *c.newLone));
    }
    MergeRun& run = m.start();
    m.matchByPosition();
    EXPECT_EQ(facesCoincide(run, g, h), c.coincide);
  }
}

TEST(MergeFaceRegionsTest, ALoopCorrespondsOnlyToTheLoopItsCounterpartsBound) {
  // Two new squares: one over the existing square's corners, one beside it.
  MergeScene m;
  const FaceId g = m.target.polygon(rectZ(0, 0, 1, 1));
  const FaceId over = m.source.polygon(rectZ(0, 0, 1, 1));
  const FaceId beside = m.source.polygon(rectZ(2, 0, 3, 1));
  ASSERT_TRUE(g && over && beside);
  MergeRun& run = m.start();
  m.matchByPosition();
  const Loop* loop = g->front->loops.front();
  EXPECT_TRUE(loopsCorrespond(run, loop, over->front->loops.front()));
  EXPECT_FALSE(loopsCorrespond(run, loop, beside->front->loops.front()));
}

TEST(MergeFaceRegionsTest, ACoincidentFaceIsJoinedWithItsIdsUnitedUnlessExcluded) {
  for (const bool excludeOuter : {false, true}) {
    SCOPED_TRACE(excludeOuter ? "outer region excluded" : "nothing excluded");
    MergeScene m;
    const FaceId g = m.target.polygon(rectZ(0, 0, 1, 1), idList({1, 3}));
    const FaceId h = m.source.polygon(rectZ(0, 0, 1, 1), idList({2, 3}));
    ASSERT_TRUE(g && h);
    const topotest::ModelSnapshot before = snapshotModel(m.target.model);
    MergeRun& run = m.start(excludeOuter ? m.target.outer() : RegionId());
    m.matchByPosition();

    joinCoincidentFaces(run);

    EXPECT_FALSE(run.failed());
    EXPECT_EQ(m.target.counts().faces, 1);
    if (excludeOuter) {
      EXPECT_FALSE(m.mapped(h));
      EXPECT_EQ(idsOf(*g), (std::vector<int>{1, 3}));
      EXPECT_TRUE(m.done.empty());
      continue;
    }
    EXPECT_EQ(m.mapped(h), g);
    EXPECT_EQ(idsOf(*g), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(idsOf(*h), (std::vector<int>{2, 3, 1}));
    // The target's ids are a recorded change.
    m.undoAll();
    EXPECT_TRUE(sameModel(before, snapshotModel(m.target.model)));
    m.redoAll();
    EXPECT_EQ(idsOf(*g), (std::vector<int>{1, 3, 2}));
  }
}

TEST(MergeFaceRegionsTest, ANewFaceIsAddedOverTheCounterpartsOfItsBoundary) {
  // The target holds the square's edges as wires, running with the new
  // face's edges or against them, and a lone vertex where the new face has
  // one.
  for (const bool against : {false, true}) {
    SCOPED_TRACE(against ? "edges against the new face's" : "edges along the new face's");
    MergeScene m;
    const std::vector<Point3d> square = rectZ(0, 0, 1, 1);
    m.target.wires(against ? reversed(square) : square);
    facetest::vertexAt(m.target.model, m.target.outer(), Point3d(0.5, 0.5, 0));
    const FaceId f = m.source.polygon(square, idList({5}));
    ASSERT_TRUE(f);
    ASSERT_TRUE(loneVertex(m.source.model, f, Point3d(0.5, 0.5, 0)));
    const topotest::ModelSnapshot before = snapshotModel(m.target.model);
    MergeRun& run = m.start();
    m.matchByPosition();

    placeFacesInRegions(run);

    EXPECT_FALSE(run.failed());
    const FaceId added = m.mapped(f);
    ASSERT_TRUE(added);
    EXPECT_EQ(m.target.counts().faces, 1);
    EXPECT_EQ(idsOf(*added), std::vector<int>{5});
    EXPECT_TRUE(curvesFollowTheWalk(added));
    EXPECT_EQ(added->front->loopCount(), 2);
    bool lone = false;
    for (auto loops = overLoops(*added->front); loops.more(); loops.next()) {
      if (loops.item()->isVertexOnly())
        lone = loops.item()->vertexUse()->vertex->position.distance(Point3d(0.5, 0.5, 0)) < 1e-12;
    }
    EXPECT_TRUE(lone);
    EXPECT_TRUE(modelHolds(m.target.model));
    EXPECT_EQ(m.done.size(), 1u);
    m.undoAll();
    EXPECT_TRUE(sameModel(before, snapshotModel(m.target.model)));
  }
}

TEST(MergeFaceRegionsTest, ANewFaceGoesIntoTheRegionThatHoldsItUnlessThatIsExcluded) {
  // The target is a closed box from 0 to 4; the new square lies inside it
  // or beside it, with wire edges ready in the region around it.
  struct Case {
    const char* name;
    double x0;
    bool inside;
    bool excludeOuter;
    bool added;
  };
  const Case cases[] = {
      {"inside the box", 1, true, false, true},
      {"outside the box", 5, false, false, true},
      {"inside the box, outer region excluded", 1, true, true, true},
      {"outside the box, outer region excluded", 5, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MergeScene m;
    mergefacetest::Scene& t = m.target;
    const RegionId inner = mergefacetest::closedBox(t, 4);
    ASSERT_TRUE(inner);
    const std::vector<Point3d> square = rectZ(c.x0, 1, c.x0 + 1, 2, 2);
    const RegionId around = c.inside ? inner : t.outer();
    t.wires(square, around);
    const FaceId f = m.source.polygon(square);
    ASSERT_TRUE(f);
    MergeRun& run = m.start(c.excludeOuter ? t.outer() : RegionId());
    m.matchByPosition();

    LogCapture capture;
    placeFacesInRegions(run);
    const std::string err = capture.messages();

    EXPECT_FALSE(run.failed());
    EXPECT_EQ(err, "");
    EXPECT_EQ(static_cast<bool>(m.mapped(f)), c.added);
    EXPECT_EQ(t.counts().faces, c.added ? 7 : 6);
    if (c.added) {
      EXPECT_EQ(RegionId(m.mapped(f)->front->shell->region), around);
      EXPECT_EQ(RegionId(m.mapped(f)->back->shell->region), around);
    }
    EXPECT_TRUE(modelHolds(t.model));
  }
}

TEST(MergeFaceRegionsTest, ANewFaceThatCannotBePlacedIsReportedOnceAndFailsTheMerge) {
  struct Case {
    const char* name;
    bool edgeMissing;
    bool loneMissing;
    bool onExistingFace;  // no single region holds it
  };
  const Case cases[] = {{"an edge without counterpart", true, false, false},
                        {"a lone vertex without counterpart", false, true, false},
                        {"lying on a face between two regions", false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MergeScene m;
    const std::vector<Point3d> square = rectZ(1, 1, 2, 2);
    if (c.onExistingFace) {
      ASSERT_TRUE(mergefacetest::closedBox(m.target, 4));
    }
    const std::vector<EdgeId> wires = m.target.wires(square);
    const FaceId f = m.source.polygon(square);
    ASSERT_TRUE(f);
    if (c.loneMissing) {
      ASSERT_TRUE(loneVertex(m.source.model, f, Point3d(1.5, 1.5, 0)));
    }
    MergeRun& run = m.start();
    m.matchByPosition();
    if (c.edgeMissing) {
      for (const auto& entry : run.edgeMap) {
        if (entry.value == wires[2]) run.edgeMap.set(entry.key, EdgeId());
      }
    }
    const topotest::ModelSnapshot before = snapshotModel(m.target.model);

    LogCapture capture;
    placeFacesInRegions(run);
    const std::string err = capture.messages();

    EXPECT_TRUE(run.failed());
    // The region query tells its own reason first.
    const std::string tag = kFaceNotAddedMessage;
    ASSERT_GE(err.size(), tag.size());
    EXPECT_EQ(err.substr(err.size() - tag.size()), tag);
    EXPECT_EQ(err.find(tag), err.size() - tag.size());
    EXPECT_EQ(run.messages(), std::vector<std::string>{kFaceNotAddedMessage});
    EXPECT_FALSE(m.mapped(f));
    EXPECT_TRUE(m.done.empty());
    EXPECT_TRUE(sameModel(before, snapshotModel(m.target.model)));
  }
}

TEST(MergeFaceRegionsTest, AFaceTheRegionRefusesIsNotRecorded) {
  // The new square lies inside a closed box, but the wires it maps to were
  // put in the outer region: the face task finds no use of them in the box.
  MergeScene m;
  ASSERT_TRUE(mergefacetest::closedBox(m.target, 4));
  m.target.wires(rectZ(1, 1, 2, 2, 2));
  const FaceId f = m.source.polygon(rectZ(1, 1, 2, 2, 2));
  ASSERT_TRUE(f);
  MergeRun& run = m.start();
  m.matchByPosition();
  const topotest::ModelSnapshot before = snapshotModel(m.target.model);

  LogCapture capture;
  placeFacesInRegions(run);
  const std::string err = capture.messages();

  EXPECT_TRUE(run.failed());
  ASSERT_EQ(run.messages().size(), 1u);
  EXPECT_NE(err.find(run.messages()[0]), std::string::npos);
  EXPECT_FALSE(m.mapped(f));
  EXPECT_TRUE(m.done.empty());
  EXPECT_TRUE(sameModel(before, snapshotModel(m.target.model)));
}

}  // namespace mergefaceregions_cases
