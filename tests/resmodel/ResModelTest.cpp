#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ModelTestSupport.h"
#include "geom/Plane.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_Progress.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "themath/Tolerance.h"

namespace {

using modeltest::ModelPtr;

class ResModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { modeltest::registerAll(); }

  // A model of the box [lo, hi]; box_ is the region it closes off.
  ModelPtr boxModel(const Point3d& lo, const Point3d& hi) {
    ModelPtr model(new ResModel());
    model->init();
    box_ = modeltest::addBox(*model, lo, hi);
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

bool carries(const nmt::TopObj& obj, int id) {
  return std::find(obj.ids.begin(), obj.ids.end(), id) != obj.ids.end();
}

// What a face added with an id brought: its faces and the box of its
// vertices.
struct Added {
  int faces = 0;
  Point3d lo{1e300, 1e300, 1e300};
  Point3d hi{-1e300, -1e300, -1e300};
};
Added addedWith(const ResModel& model, int id) {
  Added a;
  const nmt::TopModel& top = *model.topModel();
  for (auto c = nmt::overFaces(top); c.more(); c.next()) a.faces += carries(*c.item(), id);
  for (auto c = nmt::overVertices(top); c.more(); c.next()) {
    if (!carries(*c.item(), id)) continue;
    const Point3d& p = c.item()->position;
    a.lo = Point3d(std::min(a.lo.x, p.x), std::min(a.lo.y, p.y), std::min(a.lo.z, p.z));
    a.hi = Point3d(std::max(a.hi.x, p.x), std::max(a.hi.y, p.y), std::max(a.hi.z, p.z));
  }
  return a;
}
void expectBox(const Added& a, const Point3d& lo, const Point3d& hi) {
  EXPECT_NEAR(a.lo.x, lo.x, 1e-9);
  EXPECT_NEAR(a.lo.y, lo.y, 1e-9);
  EXPECT_NEAR(a.lo.z, lo.z, 1e-9);
  EXPECT_NEAR(a.hi.x, hi.x, 1e-9);
  EXPECT_NEAR(a.hi.y, hi.y, 1e-9);
  EXPECT_NEAR(a.hi.z, hi.z, 1e-9);
}
int regionCount(const ResModel& model) {
  int n = 0;
  for (auto c = nmt::overRegions(*model.topModel()); c.more(); c.next()) ++n;
  return n;
}

// A plane at z = 0.5 through the unit cube's model: the face spans the
// model's box with 5 percent to spare on each side, cut by the cube's
// sides; with the outer region left out only the part inside the cube
// stays, splitting the cube's region in two.
TEST_F(ResModelTest, PlaneFaceSpansTheModelWithAMargin) {
  ModelPtr model = boxModel({0, 0, 0}, {1, 1, 1});
  ASSERT_EQ(model->addPlaneFace(7, Plane({0, 0, 0.5}, {0, 0, 1}), false), 0);
  const Added whole = addedWith(*model, 7);
  EXPECT_EQ(whole.faces, 2);  // inside the cube and the ring around it
  expectBox(whole, {-0.05, -0.05, 0.5}, {1.05, 1.05, 0.5});
  EXPECT_NEAR(whole.hi.x - whole.lo.x, 1.1, 1e-9);
  EXPECT_NEAR(whole.hi.y - whole.lo.y, 1.1, 1e-9);
  EXPECT_EQ(regionCount(*model), 3);
  EXPECT_NEAR(model->pointTolerance(), 1e-10 * std::sqrt(1.1 * 1.1 * 2 + 1), 1e-18);

  ModelPtr inside = boxModel({0, 0, 0}, {1, 1, 1});
  ASSERT_EQ(inside->addPlaneFace(7, Plane({0, 0, 0.5}, {0, 0, 1}), true), 0);
  const Added cut = addedWith(*inside, 7);
  EXPECT_EQ(cut.faces, 1);
  expectBox(cut, {0, 0, 0.5}, {1, 1, 0.5});
  EXPECT_EQ(regionCount(*inside), 3);

  // A plane beside the model adds nothing and says why.
  LogCapture capture;
  EXPECT_EQ(inside->addPlaneFace(8, Plane({0, 0, 2}, {0, 0, 1}), false), 1);
  EXPECT_EQ(capture.messages(), "Plane does not intersect model.\n");
  EXPECT_EQ(addedWith(*inside, 8).faces, 0);
}

// A polygon half in the cube (x from 0.5 to 1.5 at z = 0.5): whole with the
// outer region taking part, only the half inside without it. A model that
// holds nothing but its outer region takes the whole face either way.
TEST_F(ResModelTest, PolygonFaceWithAndWithoutTheOuterRegion) {
  const std::vector<Point3d> polygon{
      {0.5, 0.25, 0.5}, {1.5, 0.25, 0.5}, {1.5, 0.75, 0.5}, {0.5, 0.75, 0.5}};
  struct Case {
    const char* name;
    bool cube;
    bool withOuterRegion;
    int faces;
    double hiX;
  };
  const Case cases[] = {
      {"cube, outer region takes part", true, false, 2, 1.5},
      {"cube, outer region left out", true, true, 1, 1.0},
      {"empty model, outer region left out", false, true, 1, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPtr model(new ResModel());
    model->init();
    if (c.cube) box_ = modeltest::addBox(*model, {0, 0, 0}, {1, 1, 1});
    ASSERT_EQ(model->addPolygonFace(3, polygon.data(), polygon.size(), c.withOuterRegion), 0);
    const Added a = addedWith(*model, 3);
    EXPECT_EQ(a.faces, c.faces);
    expectBox(a, {0.5, 0.25, 0.5}, {c.hiX, 0.75, 0.5});
  }
}

// The plane of a polygon comes from the fan sum of its corners, so first
// sides on one line do not matter; points that give no plane add nothing.
TEST_F(ResModelTest, PolygonFacePlaneAndRefusals) {
  ModelPtr model(new ResModel());
  model->init();
  const std::vector<Point3d> collinearStart{{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}};
  ASSERT_EQ(model->addPolygonFace(1, collinearStart.data(), collinearStart.size(), false), 0);
  EXPECT_EQ(count(*model, 0), 1);
  EXPECT_EQ(count(*model, 1), 5);
  EXPECT_EQ(count(*model, 2), 5);
  const nmt::TopFace& face = *model->topModel()->faces.front();
  const Surface& surface = *face.surface.get();
  const Vector n = surface.normal(surface.sampleParam());
  EXPECT_NEAR(std::fabs(n.z) / n.length(), 1.0, 1e-12);
  expectBox(addedWith(*model, 1), {0, 0, 1}, {2, 2, 1});

  // Sides that cross close no face: the task's failure is the answer.
  const std::vector<Point3d> bowTie{{3, 0, 0}, {4, 1, 0}, {4, 0, 0}, {3, 1, 0}};
  LogCapture capture;
  EXPECT_EQ(model->addPolygonFace(5, bowTie.data(), bowTie.size(), false), 1);
  EXPECT_NE(capture.text().find("[warning] "), std::string::npos);
  EXPECT_EQ(addedWith(*model, 5).faces, 0);

  const std::vector<Point3d> line{{0, 0, 0}, {1, 1, 1}, {3, 3, 3}};
  const std::vector<Point3d> repeatedStart{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
  LogCapture degenerate;
  EXPECT_EQ(model->addPolygonFace(2, collinearStart.data(), 2, false), 1);
  EXPECT_EQ(model->addPolygonFace(2, line.data(), line.size(), false), 1);
  EXPECT_EQ(model->addPolygonFace(2, repeatedStart.data(), repeatedStart.size(), false), 1);
  const std::string log = degenerate.text();
  EXPECT_NE(log.find("[warning] The polygon's points give no plane"), std::string::npos) << log;
  EXPECT_EQ(count(*model, 0), 1);
  EXPECT_EQ(count(*model, 2), 5);
}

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

// A sheet folded back along x = 1: a floor from x = 0 to 1 and a flap
// over it reaching back to x = 0.1 at z = 0.2, each of two triangles. The
// first triangle meets the other floor triangle before the flap, so the
// floor's mean normal turns the flap away: the import adds two faces that
// share the fold.
struct BentSheet {
  std::vector<Point3d> points{{0, 0, 0}, {1, 0, 0},     {1, 1, 0},
                              {0, 1, 0}, {0.1, 1, 0.2}, {0.1, 0, 0.2}};
  std::vector<std::int32_t> indices{2, 0, 1, 0, 2, 3, 2, 1, 5, 2, 5, 4};
};

class Patches : public db_ProgressListener {
 public:
  void progress(uint64_t done, uint64_t total) override { heard.emplace_back(done, total); }
  std::vector<std::pair<uint64_t, uint64_t>> heard;
};

TEST_F(ResModelTest, TriangulatedFaceIsAddedPatchByPatch) {
  ModelPtr model(new ResModel());
  model->init();
  const BentSheet sheet;
  Patches listener;
  LogCapture capture;
  ASSERT_EQ(model->addTriangulatedFace(4, sheet.points.data(), sheet.points.size(),
                                       sheet.indices.data(), sheet.indices.size(), true, &listener),
            0);
  const std::string out = capture.messages();
  EXPECT_EQ(out.rfind("Adding triangulated surface...\nnum tris = 4\nadding surf 1/2\n", 0), 0u)
      << out;
  EXPECT_NE(out.find("adding surf 2/2\ndone ("), std::string::npos) << out;
  EXPECT_EQ(listener.heard, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 2}, {2, 2}}));

  // Two faces over the six points, joined along the fold.
  EXPECT_EQ(count(*model, 0), 2);
  EXPECT_EQ(count(*model, 2), 6);
  const Added a = addedWith(*model, 4);
  EXPECT_EQ(a.faces, 2);
  expectBox(a, {0, 0, 0}, {1, 1, 0.2});
  // A ray down through the flap meets both faces.
  std::vector<ResModel::FaceHit> hits;
  model->pickFaces({0.3, 0.6, 1}, {0.3, 0.6, -1}, hits);
  EXPECT_EQ(hits.size(), 2u);
}

// A listener that stops the import after the first patch: the exception
// reaches the caller and the patch added before it stays.
TEST_F(ResModelTest, TriangulatedImportStoppedByItsListener) {
  struct Stop : db_ProgressListener {
    void progress(uint64_t, uint64_t) override { throw db_Stopped("stopped"); }
  } stop;
  ModelPtr model(new ResModel());
  model->init();
  const BentSheet sheet;
  LogCapture capture;
  EXPECT_THROW(model->addTriangulatedFace(4, sheet.points.data(), sheet.points.size(),
                                          sheet.indices.data(), sheet.indices.size(), false, &stop),
               db_Stopped);
  EXPECT_EQ(capture.messages().find("adding surf 2/2"), std::string::npos);
  EXPECT_EQ(count(*model, 0), 1);
  EXPECT_GT(model->pointTolerance(), 0.0);
}

TEST_F(ResModelTest, TriangulatedFaceRefusesBadMeshes) {
  const BentSheet sheet;
  struct Case {
    const char* name;
    std::vector<std::int32_t> indices;
    const char* message;
  };
  const Case cases[] = {
      {"count not a multiple of three", {0, 1, 2, 0, 2}, "not a multiple of three"},
      {"index past the points", {0, 1, 2, 0, 2, 6}, "Triangle index 5 is 6, outside the 6 points"},
      {"negative index", {0, 1, 2, -1, 2, 3}, "Triangle index 3 is -1"},
      {"no triangles", {}, "no triangles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPtr model(new ResModel());
    model->init();
    LogCapture capture;
    EXPECT_EQ(model->addTriangulatedFace(1, sheet.points.data(), sheet.points.size(),
                                         c.indices.data(), c.indices.size(), false),
              1);
    // The refusal is logged, and no progress line was printed.
    const std::string out = capture.text();
    EXPECT_EQ(out.find("Adding triangulated surface"), std::string::npos) << out;
    EXPECT_NE(out.find("[warning] "), std::string::npos) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(count(*model, 0), 0);
    EXPECT_EQ(count(*model, 2), 0);
  }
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

// A removal dissolves the region it names (with none named, the one behind
// the face): a face of the box removed with the outer region named leaves the
// model without an outer region, hence without an exact box. The stored model
// names none either; reading it finds the region that now reaches outward and
// answers its box, and meets the same faces (in the order of an index built
// afresh).
TEST_F(ResModelTest, ReadingAModelWhoseOuterRegionARemovalDissolved) {
  TempDir dir;
  ModelPtr model = boxModel({0, 0, 0}, {1, 1, 1});
  nmt::FaceId face(nmt::overFaces(*model->topModel()).item());
  model->removeFace(face, model->outerRegion(), false, false);
  ASSERT_FALSE(model->outerRegion());
  nmt::Model::Box box;
  EXPECT_FALSE(model->getBounds(box, true).isValid());

  const std::string path = dir.file("model.vbin");
  writeObjectFile(path.c_str(), model.get(), db_FileForm::Binary);
  ModelPtr read(dynamic_cast<ResModel*>(readObjectFile(path.c_str(), db_FileForm::Binary)));
  ASSERT_NE(read, nullptr);
  ASSERT_TRUE(read->outerRegion());
  EXPECT_EQ(read->outerRegion()->id, box_->id);
  nmt::Model::Box readBox;
  read->getBounds(readBox, true);
  EXPECT_EQ(readBox, nmt::Model::Box(0, 0, 0, 1, 1, 1));

  const auto distances = [](const ResModel& m, double x) {
    std::vector<ResModel::FaceHit> hits;
    m.pickFaces({x, 0.5, -1}, {x, 0.5, 2}, hits);
    std::vector<double> out;
    for (const ResModel::FaceHit& hit : hits) out.push_back(hit.distance);
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_FALSE(distances(*model, 0.5).empty());
  for (const double x : {0.25, 0.5, 0.75}) EXPECT_EQ(distances(*read, x), distances(*model, x));
}

}  // namespace
