#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geom/GeomCreators.h"
#include "geom/Line.h"
#include "geom/Line2d.h"
#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/PlanarSurface.h"
#include "geom/SegmentedCurve2d.h"
#include "geom/SegmentedCurve3d.h"
#include "geom/TrimmedCurve.h"
#include "geom/db_SmartPtr.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/ObjdbCreators.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_BinaryStream.h"
#include "objdb/db_FileError.h"
#include "support/TempDir.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace geomfile_cases {

int gCurvesDeleted = 0;

// A segment that counts its destructions, stored under a class of its own.
class CountedCurve : public LinearCurve3d {
 public:
  CountedCurve() = default;
  CountedCurve(const Point3d& a, const Point3d& b) : LinearCurve3d(a, b) {}
  ~CountedCurve() override { ++gCurvesDeleted; }
  const char* className() const override { return "class TestCountedCurve"; }
};

// Records that hold shared geometry in place, as topology records do.
template <class T>
class Holder : public db_Persistent {
 public:
  db_SmartPtr<T> geometry;
  void read(db_ObjectStream& stream) override { stream.readBody(&geometry); }
  void write(db_ObjectStream& stream) override { stream.writeBody(&geometry); }
  const char* className() const override { return "class TestHolder"; }
};
using Edge = Holder<Curve3d>;
using Face = Holder<Surface>;

class FaceHolder : public Face {
 public:
  const char* className() const override { return "class TestFaceHolder"; }
};

// Owns a list of records, each stored as a deferred reference.
template <class R>
class Group : public db_Persistent {
 public:
  std::vector<std::unique_ptr<R>> items;
  void write(db_ObjectStream& stream) override {
    stream.writeInt(static_cast<std::int32_t>(items.size()));
    for (auto& item : items) stream.writeRef(item.get());
  }
  void read(db_ObjectStream& stream) override {
    std::int32_t n = 0;
    stream.readInt(n);
    stream.checkCount(n);
    for (std::int32_t i = 0; i < n; ++i) {
      R* item = nullptr;
      stream.readRefAs(item);
      items.emplace_back(item);
    }
  }
  const char* className() const override { return "class TestGroup"; }
};

class FaceGroup : public Group<FaceHolder> {
 public:
  const char* className() const override { return "class TestFaceGroup"; }
};

// The body an old file holds for a trimmed curve: the basis handle in place,
// then the two parameters.
class OldTrimmedCurve3d : public db_Persistent {
 public:
  db_SmartPtr<Curve3d> basis;
  double t0 = 0;
  double t1 = 0;
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream& stream) override {
    stream.writeBody(&basis);
    stream.writeDouble(t0);
    stream.writeDouble(t1);
  }
  const char* className() const override { return "class TrimmedCurve3d"; }
};

// A rep record as a damaged file may hold it: any target, any count.
class ForgedRep : public db_Persistent {
 public:
  db_Persistent* target = nullptr;
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream& stream) override {
    stream.writeRef(target);
    stream.writeInt(1);
  }
  const char* className() const override { return "class ObjectRep"; }
};

// An old trimmed curve whose basis is the curve itself, held by one share.
class SelfTrimmedCurve3d : public LinearCurve3d {
 public:
  ForgedRep rep;
  SelfTrimmedCurve3d() { rep.target = this; }
  void write(db_ObjectStream& stream) override {
    stream.writeRef(&rep);
    stream.writeDouble(0);
    stream.writeDouble(1);
  }
  const char* className() const override { return "class TrimmedCurve3d"; }
};

// An old trimmed curve whose basis handle refers to the given rep record.
class TrimmedOnRep3d : public LinearCurve3d {
 public:
  ForgedRep* basis = nullptr;
  void write(db_ObjectStream& stream) override {
    stream.writeRef(basis);
    stream.writeDouble(0);
    stream.writeDouble(1);
  }
  const char* className() const override { return "class TrimmedCurve3d"; }
};

// An old 2D trimmed curve whose basis rep holds whatever a damaged file put
// there.
class ForgedTrimmedCurve2d : public db_Persistent {
 public:
  ForgedRep rep;
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream& stream) override {
    stream.writeRef(&rep);
    stream.writeDouble(0);
    stream.writeDouble(1);
  }
  const char* className() const override { return "class TrimmedCurve2d"; }
};

// Two records referred to in order, neither owned.
class Pair : public db_Persistent {
 public:
  db_Persistent* first = nullptr;
  db_Persistent* second = nullptr;
  void read(db_ObjectStream& stream) override {
    stream.readRef(first);
    stream.readRef(second);
  }
  void write(db_ObjectStream& stream) override {
    stream.writeRef(first);
    stream.writeRef(second);
  }
  const char* className() const override { return "class TestPair"; }
};

// A polyline body with a point count and nothing after it.
class BadPolyline : public db_Persistent {
 public:
  std::int32_t count = 0;
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream& stream) override {
    stream.writeInt(1);
    stream.writeInt(count);
  }
  const char* className() const override { return "class SegmentedCurve3d"; }
};

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::int32_t intAt(const std::string& bytes, std::size_t at) {
  std::int32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Number of table entries per class key, from a binary file's trailer.
std::map<std::string, int> entriesPerClass(const std::string& path) {
  const std::string bytes = readBytes(path);
  std::size_t at = static_cast<std::size_t>(intAt(bytes, 4));
  const std::int32_t names = intAt(bytes, at);
  at += 4;
  std::vector<std::string> keys;
  for (std::int32_t i = 0; i < names; ++i) {
    const std::int32_t length = intAt(bytes, at);
    keys.push_back(bytes.substr(at + 4, static_cast<std::size_t>(length)));
    at += 4 + static_cast<std::size_t>(length);
  }
  const std::int32_t objects = intAt(bytes, at);
  at += 4;
  std::map<std::string, int> counts;
  for (std::int32_t i = 0; i < objects; ++i, at += 4) ++counts[keys.at(intAt(bytes, at))];
  return counts;
}

class GeomFileTest : public testing::TestWithParam<db_FileForm> {
 protected:
  static void SetUpTestSuite() {
    registerObjdbCreators();
    registerGeomCreators();
    registerTrimmedCurveCreators();
    static db_Creator<CountedCurve> counted;
    static db_Creator<Edge> edge;
    static db_Creator<Group<Edge>> group;
    static db_Creator<FaceHolder> face;
    static db_Creator<FaceGroup> faceGroup;
    static db_Creator<Pair> pair;
    CreatorRegistry::add("class TestCountedCurve", &counted);
    CreatorRegistry::add("class TestHolder", &edge);
    CreatorRegistry::add("class TestGroup", &group);
    CreatorRegistry::add("class TestFaceHolder", &face);
    CreatorRegistry::add("class TestFaceGroup", &faceGroup);
    CreatorRegistry::add("class TestPair", &pair);
  }

  void SetUp() override { gCurvesDeleted = 0; }
  void TearDown() override {
    for (const std::string& p : paths_) std::remove(p.c_str());
  }

  std::string path(const std::string& name) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string file = std::string("geom_") + info->name() + "_" + name;
    for (char& c : file) {
      if (c == '/') c = '_';
    }
    const std::string p = dir_.file(file);
    paths_.push_back(p);
    return p;
  }

  template <class T>
  std::unique_ptr<T> roundTrip(db_Persistent* object) {
    const std::string p = path("roundtrip");
    writeObjectFile(p.c_str(), object, GetParam());
    std::unique_ptr<db_Persistent> back(readObjectFile(p.c_str(), GetParam()));
    auto* typed = dynamic_cast<T*>(back.get());
    if (typed != nullptr) back.release();
    return std::unique_ptr<T>(typed);
  }

 private:
  // A folder of the test's own: the same test of another build tree may run at the same time.
  TempDir dir_;
  std::vector<std::string> paths_;
};

TEST_P(GeomFileTest, PolylinesKeepExplicitParametersIn2dAndChordParametersIn3d) {
  const Point2d points[3] = {Point2d(0, 0), Point2d(1, 0), Point2d(1, 1)};
  const double params[3] = {0, 0.9, 1};
  SegmentedCurve2d curve2d(points, 3, params, false);
  auto back2d = roundTrip<SegmentedCurve2d>(&curve2d);
  ASSERT_NE(back2d, nullptr);
  ASSERT_EQ(back2d->pointCount(), 3u);
  EXPECT_EQ(back2d->paramOf(1), 0.9);
  EXPECT_DOUBLE_EQ(back2d->totalLength(), 2.0);
  EXPECT_EQ(back2d->point(2).y, 1.0);

  const Point3d points3d[3] = {Point3d(0, 0, 0), Point3d(3, 0, 0), Point3d(3, 1, 0)};
  SegmentedCurve3d curve3d(points3d, 3, false);
  auto back3d = roundTrip<SegmentedCurve3d>(&curve3d);
  ASSERT_NE(back3d, nullptr);
  EXPECT_DOUBLE_EQ(back3d->paramOf(1), 0.75);
  EXPECT_DOUBLE_EQ(back3d->totalLength(), 4.0);
}

TEST_P(GeomFileTest, LinesSegmentsAndPlanesReadBackAsWritten) {
  Line2d line2d(Point2d(1, 2), Vector2d(3, 4));
  auto l2 = roundTrip<Line2d>(&line2d);
  ASSERT_NE(l2, nullptr);
  EXPECT_EQ(l2->origin().y, 2.0);
  EXPECT_EQ(l2->directionVector().x, 3.0);

  Line line(Point3d(1, 2, 3), Vector(4, 5, 6));
  auto l3 = roundTrip<Line>(&line);
  ASSERT_NE(l3, nullptr);
  EXPECT_EQ(l3->origin().z, 3.0);
  EXPECT_EQ(l3->directionVector().z, 6.0);

  LinearCurve2d segment(Point2d(1, 2), Point2d(3, 4));
  auto s = roundTrip<LinearCurve2d>(&segment);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->end().x, 3.0);

  PlanarSurface plane(Point3d(1, 2, 3), Vector(0, 2, 0), Vector(0, 0, 5));
  auto p = roundTrip<PlanarSurface>(&plane);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->origin().x, 1.0);
  EXPECT_EQ(p->axisU().y, 1.0);
  EXPECT_EQ(p->axisV().z, 1.0);
}

TEST_P(GeomFileTest, OldTrimmedCurveReadsAsASegmentAndIsSavedAsOne) {
  OldTrimmedCurve3d old;
  old.basis = db_SmartPtr<Curve3d>(new Line(Point3d(0, 0, 0), Vector(1, 0, 0)));
  old.t0 = 2;
  old.t1 = 5;
  const std::string oldFile = path("old");
  writeObjectFile(oldFile.c_str(), &old, GetParam());
  ASSERT_NE(readBytes(oldFile).find("class TrimmedCurve3d"), std::string::npos);

  std::unique_ptr<db_Persistent> read(readObjectFile(oldFile.c_str(), GetParam()));
  auto* segment = dynamic_cast<LinearCurve3d*>(read.get());
  ASSERT_NE(segment, nullptr);
  EXPECT_STREQ(segment->className(), "class LinearCurve3d");
  EXPECT_EQ(segment->start().x, 2.0);
  EXPECT_EQ(segment->end().x, 5.0);
  EXPECT_EQ(segment->end().y, 0.0);

  const std::string saved = path("saved");
  writeObjectFile(saved.c_str(), read.get(), GetParam());
  const std::string bytes = readBytes(saved);
  EXPECT_NE(bytes.find("class LinearCurve3d"), std::string::npos);
  EXPECT_EQ(bytes.find("Trimmed"), std::string::npos);
  EXPECT_EQ(bytes.find("class Line\n"), std::string::npos);
  EXPECT_EQ(bytes.find("class ObjectRep"), std::string::npos);
}

TEST_P(GeomFileTest, OldPlanarSurfaceKeyReadsAsAPlanarSurface) {
  db_CreatorBase* creator = CreatorRegistry::lookup("class TriSurface");
  ASSERT_NE(creator, nullptr);
  std::unique_ptr<db_Persistent> made(creator->create());
  EXPECT_NE(dynamic_cast<PlanarSurface*>(made.get()), nullptr);
  EXPECT_STREQ(made->className(), "class PlanarSurface");
}

INSTANTIATE_TEST_SUITE_P(BothForms, GeomFileTest,
                         testing::Values(db_FileForm::Binary, db_FileForm::Text),
                         [](const auto& info) {
                           return info.param == db_FileForm::Binary ? "Binary" : "Text";
                         });

class SharedGeometryFileTest : public GeomFileTest {};

TEST_F(SharedGeometryFileTest, TwoEdgesSharingACurveStoreOneRepAndFreeTheCurveOnce) {
  const std::string file = path("edges");
  {
    Group<Edge> model;
    model.items.push_back(std::make_unique<Edge>());
    model.items.push_back(std::make_unique<Edge>());
    model.items[0]->geometry =
        db_SmartPtr<Curve3d>(new CountedCurve(Point3d(0, 0, 0), Point3d(1, 0, 0)));
    model.items[1]->geometry = model.items[0]->geometry;
    writeObjectFile(file.c_str(), &model, db_FileForm::Binary);
  }
  EXPECT_EQ(gCurvesDeleted, 1);
  const auto entries = entriesPerClass(file);
  EXPECT_EQ(entries.at("class ObjectRep"), 1);
  EXPECT_EQ(entries.at("class TestCountedCurve"), 1);

  gCurvesDeleted = 0;
  std::unique_ptr<db_Persistent> read(readObjectFile(file.c_str(), db_FileForm::Binary));
  auto* model = dynamic_cast<Group<Edge>*>(read.get());
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->items.size(), 2u);
  EXPECT_EQ(model->items[0]->geometry.rep(), model->items[1]->geometry.rep());
  EXPECT_EQ(model->items[0]->geometry.rep()->count(), 2);
  EXPECT_EQ(model->items[1]->geometry->evaluate(1).x, 1.0);
  model->items[0].reset();
  EXPECT_EQ(gCurvesDeleted, 0);
  model->items[1].reset();
  EXPECT_EQ(gCurvesDeleted, 1);
}

TEST_F(SharedGeometryFileTest, NullHandlesComeBackSharingTheNullRep) {
  const std::string file = path("faces");
  {
    FaceGroup model;
    for (int i = 0; i < 3; ++i) model.items.push_back(std::make_unique<FaceHolder>());
    writeObjectFile(file.c_str(), &model, db_FileForm::Binary);
  }
  EXPECT_EQ(entriesPerClass(file).at("class ObjectRep"), 1);
  std::unique_ptr<db_Persistent> read(readObjectFile(file.c_str(), db_FileForm::Binary));
  auto* model = dynamic_cast<FaceGroup*>(read.get());
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->items.size(), 3u);
  ObjectRep* rep = model->items[0]->geometry.rep();
  EXPECT_EQ(model->items[1]->geometry.rep(), rep);
  EXPECT_EQ(model->items[2]->geometry.rep(), rep);
  EXPECT_TRUE(model->items[0]->geometry.isNull());
  // The stored rep is not kept: each handle shares the process-wide null rep
  // of its type.
  EXPECT_EQ(rep, db_SmartPtr<Surface>::nullRep());
}

// The null rep is stored with a fixed count: the bytes of a file do not
// change with the null handles that other models hold.
TEST_F(SharedGeometryFileTest, NullHandlesAreStoredAlikeWhateverOtherModelsHold) {
  const auto written = [this](const std::string& name) {
    const std::string file = path(name);
    FaceGroup model;
    for (int i = 0; i < 2; ++i) model.items.push_back(std::make_unique<FaceHolder>());
    writeObjectFile(file.c_str(), &model, db_FileForm::Binary);
    return readBytes(file);
  };
  const std::string alone = written("alone");
  std::vector<db_SmartPtr<Surface>> elsewhere(100);
  const std::string beside = written("beside");
  EXPECT_EQ(alone, beside);
}

TEST_F(SharedGeometryFileTest, ReadingIntoAHandleDropsTheShareItHeldFirst) {
  const std::string file = path("edge");
  {
    Edge stored;
    stored.geometry = db_SmartPtr<Curve3d>(new CountedCurve(Point3d(0, 0, 0), Point3d(0, 7, 0)));
    db_BinaryStream out(file.c_str(), db_ObjectStream::Write);
    out.writeBody(&stored);
    out.close();
  }
  gCurvesDeleted = 0;
  Edge edge;
  edge.geometry = db_SmartPtr<Curve3d>(new CountedCurve());
  db_BinaryStream in(file.c_str(), db_ObjectStream::Read);
  in.readBody(&edge);
  in.close();
  EXPECT_EQ(gCurvesDeleted, 1);
  ASSERT_FALSE(edge.geometry.isNull());
  EXPECT_EQ(edge.geometry->evaluate(1).y, 7.0);
}

TEST_F(SharedGeometryFileTest, DamagedPolylineCountsFailTheRead) {
  for (std::int32_t count : {1, 0, -5, 1 << 30}) {
    SCOPED_TRACE(count);
    BadPolyline bad;
    bad.count = count;
    const std::string file = path("bad" + std::to_string(count));
    writeObjectFile(file.c_str(), &bad, db_FileForm::Binary);
    EXPECT_ANY_THROW(delete readObjectFile(file.c_str(), db_FileForm::Binary));
  }
}

// The curve would be owned by its own rep and by the caller at once.
TEST_F(SharedGeometryFileTest, AnOldTrimmedCurveTrimmingItselfAsTheRootIsRefused) {
  SelfTrimmedCurve3d damaged;
  const std::string file = path("self");
  writeObjectFile(file.c_str(), &damaged, db_FileForm::Binary);
  EXPECT_THROW(delete readObjectFile(file.c_str(), db_FileForm::Binary), db_FileError);
}

// The root is the rep of a trimmed curve whose basis is that same rep, stored
// with one share: the curve letting go of its basis must not free the root.
TEST_F(SharedGeometryFileTest, AnOldTrimmedCurveOnTheRootsRepLeavesTheRootWithItsShare) {
  ForgedRep rootRep;
  TrimmedOnRep3d curve;
  curve.basis = &rootRep;
  rootRep.target = &curve;
  const std::string file = path("rootrep");
  {
    // The same rep twice at the top level: the second reference comes after
    // the curve's afterRead has let go of it.
    db_BinaryStream out(file.c_str(), db_ObjectStream::Write);
    out.writeRef(&rootRep);
    out.writeRef(&rootRep);
    out.close();
  }
  for (int twice = 0; twice < 2; ++twice) {
    db_BinaryStream in(file.c_str(), db_ObjectStream::Read);
    db_Persistent* first = nullptr;
    db_Persistent* second = nullptr;
    in.readRef(first);
    in.readRef(second);
    in.close();
    ASSERT_EQ(first, second);
    auto* rep = dynamic_cast<ObjectRep*>(first);
    ASSERT_NE(rep, nullptr);
    // One share per top-level reference.
    EXPECT_EQ(rep->count(), 2);
    EXPECT_NE(dynamic_cast<LinearCurve3d*>(rep->object()), nullptr);
    rep->releaseShare();
    EXPECT_EQ(rep->count(), 1);
    rep->releaseShare();  // frees the rep and the curve
  }
}

// The rep would own a curve that the pair owns too.
TEST_F(SharedGeometryFileTest, AnOldTrimmedCurveWhoseRepOwnsACurveHeldElsewhereIsRefused) {
  // The 2D curve's basis rep names the 3D curve that the pair holds.
  OldTrimmedCurve3d first;
  first.basis = db_SmartPtr<Curve3d>(new Line(Point3d(0, 0, 0), Vector(1, 0, 0)));
  first.t0 = 2;
  first.t1 = 5;
  ForgedTrimmedCurve2d second;
  second.rep.target = &first;
  Pair pair;
  pair.first = &first;
  pair.second = &second;
  const std::string file = path("wrongkind");
  writeObjectFile(file.c_str(), &pair, db_FileForm::Binary);
  EXPECT_THROW(delete readObjectFile(file.c_str(), db_FileForm::Binary), db_FileError);
}

TEST_F(SharedGeometryFileTest, AHandleReferringToSomethingElseFailsTheRead) {
  // Stands where an edge's rep reference belongs, pointing at a curve.
  class WrongHandle : public db_Persistent {
   public:
    LinearCurve3d target;
    void read(db_ObjectStream&) override {}
    void write(db_ObjectStream& stream) override { stream.writeRef(&target); }
    const char* className() const override { return "class TestHolder"; }
  };
  WrongHandle wrong;
  const std::string file = path("wrong");
  writeObjectFile(file.c_str(), &wrong, db_FileForm::Binary);
  EXPECT_THROW(delete readObjectFile(file.c_str(), db_FileForm::Binary), db_FileError);
}

}  // namespace geomfile_cases
