#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DocTestSupport.h"
#include "geom/Plane.h"
#include "objdb/ObjectFileIO.h"
#include "support/TempDir.h"
#include "themath/Tolerance.h"

namespace {

using doctest::ModelPtr;

class ResModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { doctest::registerAll(); }

  // A model of the box [lo, hi]; box_ is the region it closes off.
  ModelPtr boxModel(const Point3d& lo, const Point3d& hi) {
    ModelPtr model(new ResModel());
    model->init();
    box_ = doctest::addBox(*model, lo, hi);
    return model;
  }
  static int count(const ResModel& model, int kind) {
    int n = 0;
    const nmt::TopModel& top = *model.topModel();
    if (kind == 0)
      for (auto c = nmt::overFaces(top); c.more(); c.next()) ++n;
    if (kind == 1)
      for (auto c = nmt::overEdges(top); c.more(); c.next()) ++n;
    if (kind == 2)
      for (auto c = nmt::overVertices(top); c.more(); c.next()) ++n;
    return n;
  }

  nmt::TopRegion* box_ = nullptr;
};

TEST_F(ResModelTest, PlanesAgainstTheModelBox) {
  ModelPtr model = boxModel({0, 0, 0}, {1, 1, 1});
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  ASSERT_TRUE(model->planeIntersectsModel(Plane({0, 0, 0.5}, {0, 0, 1}), u0, u1, v0, v1));
  EXPECT_NEAR(u1 - u0, 1.0, 1e-9);
  EXPECT_NEAR(v1 - v0, 1.0, 1e-9);
  // Through the top face only: it touches the box and spans it.
  EXPECT_TRUE(model->planeIntersectsModel(Plane({0, 0, 1}, {0, 0, 1}), u0, u1, v0, v1));
  EXPECT_FALSE(model->planeIntersectsModel(Plane({0, 0, 1.5}, {0, 0, 1}), u0, u1, v0, v1));
  // Through one corner only: within the tolerance counts as meeting.
  Vector diagonal(1, 1, 1);
  diagonal.normalize();
  EXPECT_TRUE(model->planeIntersectsModel(Plane({1, 1, 1}, diagonal), u0, u1, v0, v1));
  EXPECT_FALSE(model->planeIntersectsModel(Plane({1.01, 1, 1}, diagonal), u0, u1, v0, v1));
  ResModel empty;
  empty.init();
  EXPECT_FALSE(empty.planeIntersectsModel(Plane({0, 0, 0}, {0, 0, 1}), u0, u1, v0, v1));
}

TEST_F(ResModelTest, PickingFacesAndRegions) {
  ModelPtr model = boxModel({0, 0, 0}, {1, 1, 1});
  std::vector<ResModel::FaceHit> hits;
  model->pickFaces({0.5, 0.5, -1}, {0.5, 0.5, 2}, hits);
  ASSERT_EQ(hits.size(), 2u);
  std::vector<double> distances{hits[0].distance, hits[1].distance};
  std::sort(distances.begin(), distances.end());
  EXPECT_NEAR(distances[0], 1.0 / 3, 1e-9);
  EXPECT_NEAR(distances[1], 2.0 / 3, 1e-9);
  // The bottom face looks at the start with one side, the top with the other.
  EXPECT_NE(hits[0].side, hits[1].side);

  hits.clear();
  model->pickFaces({0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, hits);  // from = to
  model->pickFaces({5, 5, 5}, {6, 5, 5}, hits);              // misses
  EXPECT_TRUE(hits.empty());

  // Entering the box from below: halfway between its bottom and top.
  EXPECT_EQ(model->pickRegion({0.5, 0.5, -1}, {0.5, 0.5, 0}).get(), box_);
  // From inside the box the ray meets one face and leaves into the outside.
  const nmt::RegionId outside = model->pickRegion({0.5, 0.5, 0.5}, {0.5, 0.5, 0.9});
  EXPECT_EQ(outside, model->outerRegion());
  EXPECT_FALSE(model->pickRegion({0.5, 0.5, -1}, {0.5, 0.5, -1}));
  EXPECT_FALSE(model->pickRegion({5, 5, 5}, {6, 5, 5}));
}

TEST_F(ResModelTest, RemovingEveryFaceTakesWhatItLeftFree) {
  ModelPtr model = boxModel({0, 0, 0}, {1, 1, 1});
  std::vector<nmt::FaceId> faces;
  for (auto c = nmt::overFaces(*model->topModel()); c.more(); c.next())
    faces.emplace_back(c.item());
  ASSERT_EQ(faces.size(), 6u);
  // The first face dissolves the box's region; its edges and corners still
  // bound other faces and stay.
  model->removeFace(faces[0], nmt::RegionId(box_), true, true);
  EXPECT_EQ(count(*model, 0), 5);
  EXPECT_EQ(count(*model, 1), 12);
  EXPECT_EQ(count(*model, 2), 8);
  for (size_t k = 1; k < faces.size(); ++k) model->removeFace(faces[k], {}, true, true);
  EXPECT_EQ(count(*model, 0), 0);
  EXPECT_EQ(count(*model, 1), 0);
  EXPECT_EQ(count(*model, 2), 0);
}

TEST_F(ResModelTest, ReadingFindsTheOuterRegionAndFitsTheTolerance) {
  TempDir dir;
  // A box of diagonal 10.
  ModelPtr model = boxModel({0, 0, 0}, {1e-3, 6, 8});
  const int outerId = model->outerRegion()->id;
  model->setOuterRegion({});
  const std::string path = dir.file("model.txt");
  writeObjectFile(path.c_str(), model.get(), db_FileForm::Text);

  ModelPtr read(dynamic_cast<ResModel*>(readObjectFile(path.c_str(), db_FileForm::Text)));
  ASSERT_NE(read, nullptr);
  ASSERT_TRUE(read->outerRegion());
  EXPECT_EQ(read->outerRegion()->id, outerId);
  EXPECT_NEAR(read->pointTolerance(), 1e-9, 1e-15);

  // Each model keeps its own tolerance; the process's stays as it was.
  const double processTolerance = getPointTolerance();
  ModelPtr large = boxModel({0, 0, 0}, {0.1, 600, 800});
  EXPECT_NEAR(large->adaptPointTolerance(), 1e-7, 1e-13);
  EXPECT_NEAR(read->pointTolerance(), 1e-9, 1e-15);
  std::vector<ResModel::FaceHit> hits;
  large->pickFaces({-1, 300, 400}, {0.05, 300, 400}, hits);
  EXPECT_EQ(hits.size(), 1u);
  EXPECT_EQ(getPointTolerance(), processTolerance);
}

}  // namespace
