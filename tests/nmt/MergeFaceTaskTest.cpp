// Whole faces added with AddFaceTask, so that the face steps run after the
// vertex and edge steps as in every merge: a square crossing another along
// a line, the same square again, and a large square through a closed box
// with the outer region excluded. Counts, the topology, undo and redo.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "geom/PlanarSurface.h"
#include "nmt/AddFaceTask.h"
#include "nmt/FaceTaskSupport.h"
#include "nmt/MergeFaceFixture.h"
#include "support/ModelSnapshot.h"
#include "support/SurfacesInModel.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace mergefacetask_cases {

using namespace nmt;
using facetest::modelHolds;
using mergefacetest::idsOf;
using topotest::sameModel;
using topotest::snapshotModel;

db_SmartPtr<Surface> plane(const Point3d& origin, const Vector& u, const Vector& v) {
  return db_SmartPtr<Surface>(new PlanarSurface(origin, u, v));
}

// The plane z = c with (x, y) as its parameters.
db_SmartPtr<Surface> planeZ(double c) {
  return plane(Point3d(0, 0, c), Vector(1, 0, 0), Vector(0, 1, 0));
}

std::vector<Point2d> rect(double u0, double v0, double u1, double v1) {
  return {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
}

struct Counts {
  int64_t vertices, edges, faces;
};

::testing::AssertionResult hasCounts(const Model& model, const Counts& want) {
  const topotest::TopologyCounts c = topotest::countTopology(*model.topModel());
  if (c.vertices == want.vertices && c.edges == want.edges && c.faces == want.faces)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "vertices " << c.vertices << ", edges " << c.edges << ", faces " << c.faces;
}

TEST(MergeFaceTaskTest, SquaresCrossingAlongALineSplitEachOtherUndoably) {
  Model model;
  model.init();
  AddFaceTask first(&model, 1, planeZ(0), rect(0, 0, 1, 1));
  ASSERT_EQ(first.execute(), 0);
  EXPECT_TRUE(hasCounts(model, {4, 4, 1}));
  const topotest::ModelSnapshot before = snapshotModel(model);

  // Upright in y = 0.5, with (x, z) as its parameters: its sides x = 0 and
  // x = 1 cross the first square's, and both faces are cut along the line
  // between the crossings.
  AddFaceTask second(&model, 2, plane(Point3d(0, 0.5, 0), Vector(1, 0, 0), Vector(0, 0, 1)),
                     rect(0, -1, 1, 1));
  ASSERT_EQ(second.execute(), 0);
  EXPECT_TRUE(second.messages().empty());
  EXPECT_TRUE(hasCounts(model, {10, 13, 4}));
  EXPECT_TRUE(modelHolds(model));
  // The common edge runs along the line and belongs to all four faces.
  int common = 0;
  for (auto e = overEdges(*model.topModel()); e.more(); e.next()) {
    const Curve3d& c = *e.item()->curve.get();
    if (c.evaluate(0.5).distance(Point3d(0.5, 0.5, 0)) > 1e-9) continue;
    ++common;
    EXPECT_EQ(idsOf(*e.item()), (std::vector<int>{1, 2}));
    int faces = 0;
    for (FacesAboutEdgeIter it(e.item()); it.isValid() != 0; it.next())
      faces += it.current() ? 1 : 0;
    EXPECT_EQ(faces, 4);
  }
  EXPECT_EQ(common, 1);
  const topotest::ModelSnapshot after = snapshotModel(model);

  second.undo();
  EXPECT_TRUE(sameModel(before, snapshotModel(model)));
  second.redo();
  EXPECT_TRUE(sameModel(after, snapshotModel(model)));
  second.undo();
  EXPECT_TRUE(sameModel(before, snapshotModel(model)));
  EXPECT_TRUE(modelHolds(model));
}

TEST(MergeFaceTaskTest, TheSameSquareAgainIsJoinedToTheFirst) {
  Model model;
  model.init();
  AddFaceTask first(&model, 1, planeZ(0), rect(0, 0, 1, 1));
  ASSERT_EQ(first.execute(), 0);
  const topotest::ModelSnapshot before = snapshotModel(model);

  AddFaceTask again(&model, 2, planeZ(0), rect(0, 0, 1, 1));
  ASSERT_EQ(again.execute(), 0);
  EXPECT_TRUE(hasCounts(model, {4, 4, 1}));
  EXPECT_TRUE(modelHolds(model));
  const TopFace* face = model.topModel()->faces.front();
  EXPECT_EQ(idsOf(*face), (std::vector<int>{1, 2}));

  again.undo();
  EXPECT_TRUE(sameModel(before, snapshotModel(model)));
  EXPECT_EQ(idsOf(*face), std::vector<int>{1});
}

TEST(MergeFaceTaskTest, WithTheOuterRegionExcludedOnlyThePartInsideTheBoxIsAdded) {
  // A closed box from 0 to 4; the new square spans -2 to 6 at z = 2, so its
  // middle lies inside the box and cuts the four upright sides.
  mergefacetest::Scene scene;
  const RegionId inside = mergefacetest::closedBox(scene, 4);
  ASSERT_TRUE(inside);
  Model& model = scene.model;
  const topotest::ModelSnapshot before = snapshotModel(model);

  AddFaceTask cut(&model, 9, planeZ(2), rect(-2, -2, 6, 6), model.outerRegion());
  EXPECT_EQ(cut.execute(), 0);
  EXPECT_TRUE(cut.messages().empty());
  EXPECT_TRUE(modelHolds(model));
  // Each upright side is cut in two; the square's inside part is the one
  // new face, bounded by the four cuts, and parts the box in two regions.
  EXPECT_TRUE(hasCounts(model, {12, 20, 11}));
  EXPECT_EQ(topotest::countTopology(*model.topModel()).regions, 3);
  int added = 0;
  for (auto f = overFaces(*model.topModel()); f.more(); f.next()) {
    if (idsOf(*f.item()) != std::vector<int>{9}) continue;
    ++added;
    const RegionId front = f.item()->front->shell->region;
    const RegionId back = f.item()->back->shell->region;
    EXPECT_TRUE(front == inside || back == inside);
    EXPECT_FALSE(front == model.outerRegion() || back == model.outerRegion());
  }
  EXPECT_EQ(added, 1);

  cut.undo();
  EXPECT_TRUE(sameModel(before, snapshotModel(model)));
}

// Far from the origin, where a crossing computed in rounded coordinates
// lands beside the vertex it is: two terrain triangles sharing a side and
// a wall triangle across that side, each triangle a face.
TEST(MergeFaceTaskTest, AWallTriangleAcrossTheSharedSideOfTwoTriangles) {
  auto mesh = [](const std::vector<std::array<Point3d, 3>>& triangles) {
    meshpair::TriMesh m;
    for (const auto& t : triangles) {
      for (const Point3d& p : t) {
        m.indices.push_back(m.points.size());
        m.points.push_back(p);
      }
    }
    return m;
  };
  const Point3d a(500187.13582541107, 6000460.1257412964, -85.626721941149071);
  const Point3d c(500189.69725832151, 6000462.3197867796, -84.764995998820055);
  const meshpair::TriMesh terrain =
      mesh({{a, Point3d(500189.5719744552, 6000460.7222874053, -86.389453480260869), c},
            {a, c, Point3d(500186.25804892572, 6000462.2774479985, -83.696512339929768)}});
  const meshpair::TriMesh wall =
      mesh({{Point3d(500184.3777671624, 6000458.246668011, -86.802797620074756),
             Point3d(500188.69243754435, 6000460.0943474136, -86.616988781564942),
             Point3d(500187.99474009551, 6000461.1720742164, -84.982958382969429)}});
  Model model;
  model.init();
  meshpair::AddedMesh first = meshpair::addTriangles(model, terrain, 1);
  meshpair::AddedMesh second = meshpair::addTriangles(model, wall, 2);
  EXPECT_EQ(first.failures + second.failures, 0) << first.firstFailure << second.firstFailure;
  EXPECT_TRUE(modelHolds(model));
}

}  // namespace mergefacetask_cases
