/*
 * Saves each value type to an object file, reads it back in the binary and text forms and compares
 * the numbers. Also compares, byte by byte, a file whose members are written in place with one
 * made of bare doubles. Each test registers the themath creators before it looks up a key or reads
 * a file.
 */
#include "objdb/CreatorRegistry.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_ObjectStream.h"
#include "support/TempDir.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/Point3dHash.h"
#include "themath/ThemathCreators.h"
#include "themath/Vector.h"
#include "themath/Vector2d.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

class TempFile {
 public:
  std::string path() const { return dir_.file("values.obj"); }

 private:
  TempDir dir_;
};

// Holds a point and a vector in place, as lines and surfaces hold theirs.
class Holder : public db_Persistent {
 public:
  Point3d origin;
  Vector axis;
  void write(db_ObjectStream& s) override {
    // The bodies are bare doubles with nothing to tell them apart, so read must take them in this
    // order. Swapped, the axis (0, 0, 1) would land in origin.
    s.writeBody(&origin);
    s.writeBody(&axis);
  }
  void read(db_ObjectStream& s) override {
    s.readBody(&origin);
    s.readBody(&axis);
  }
  const char* className() const override { return "class TestValueHolder"; }
};

// Writes the same bytes as a Holder of (1, 2, 3) and (0, 0, 1), under the
// same key.
class RawHolder : public db_Persistent {
 public:
  void write(db_ObjectStream& s) override {
    for (double v : {1.0, 2.0, 3.0, 0.0, 0.0, 1.0}) s.writeDouble(v);
  }
  // Nothing to restore: the test uses this class only to write a file and then compares the raw
  // bytes.
  void read(db_ObjectStream&) override {}
  const char* className() const override { return "class TestValueHolder"; }
};

// Binary mode keeps line ends untranslated, so the comparison sees the bytes on disk. A file that
// cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns null when the file yields no object or one of another type. The wrong object is deleted
// here, since the cast result no longer points to it. The caller owns the result, which outlives
// the temporary file.
template <class T>
std::unique_ptr<T> roundTrip(T& value, db_FileForm form) {
  TempFile file;
  writeObjectFile(file.path().c_str(), &value, form);
  db_Persistent* read = readObjectFile(file.path().c_str(), form);
  auto* typed = dynamic_cast<T*>(read);
  if (typed == nullptr) delete read;
  return std::unique_ptr<T>(typed);
}

TEST(ValuePersistence, CreatorsMakeZeroValuesUnderTheirKeys) {
  registerThemathCreators();
  for (const char* key : {"class Vector", "class Vector2d", "class Point3d", "class Point2d"}) {
    db_CreatorBase* creator = CreatorRegistry::lookup(key);
    ASSERT_NE(creator, nullptr) << key;
    std::unique_ptr<db_Persistent> made(creator->create());
    EXPECT_STREQ(made->className(), key);
  }
  std::unique_ptr<db_Persistent> p(CreatorRegistry::lookup("class Point3d")->create());
  auto* point = dynamic_cast<Point3d*>(p.get());
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->x, 0);
  EXPECT_EQ(point->y, 0);
  EXPECT_EQ(point->z, 0);
}

TEST(ValuePersistence, RoundTripsInBothFileForms) {
  registerThemathCreators();
  for (db_FileForm form : {db_FileForm::Binary, db_FileForm::Text}) {
    // Minus zero equals plus zero, so y needs signbit to show that its sign survived. The text
    // form must also keep enough digits and the exponent of 1e-300, as z is compared without a
    // tolerance.
    Point3d p(1.5, -0.0, 1e-300);
    auto p2 = roundTrip(p, form);
    ASSERT_TRUE(p2);
    EXPECT_EQ(p2->x, 1.5);
    EXPECT_TRUE(std::signbit(p2->y));
    EXPECT_EQ(p2->z, 1e-300);

    Vector v(0.1, 0.2, 0.3);
    auto v2 = roundTrip(v, form);
    ASSERT_TRUE(v2);
    EXPECT_EQ(*v2, v);

    Point2d q(3, 4);
    auto q2 = roundTrip(q, form);
    ASSERT_TRUE(q2);
    EXPECT_EQ(*q2, q);

    Vector2d w(-1, 1.0 / 3);
    auto w2 = roundTrip(w, form);
    ASSERT_TRUE(w2);
    EXPECT_EQ(*w2, w);
  }
}

TEST(ValuePersistence, BodiesInPlaceAreJustTheDoubles) {
  registerThemathCreators();
  // Static because the registry is given its address, which must stay valid after this test ends.
  static db_Creator<Holder> holderCreator;
  CreatorRegistry::add("class TestValueHolder", &holderCreator);
  Holder h;
  h.origin = Point3d(1, 2, 3);
  h.axis = Vector(0, 0, 1);

  // A body in place is exactly the coordinates: the file is byte for byte
  // the one of an object writing the six doubles itself.
  TempFile members, raw;
  writeObjectFile(members.path().c_str(), &h, db_FileForm::Binary);
  RawHolder six;
  writeObjectFile(raw.path().c_str(), &six, db_FileForm::Binary);
  EXPECT_EQ(readAll(members.path()), readAll(raw.path()));

  auto back = roundTrip(h, db_FileForm::Binary);
  ASSERT_TRUE(back);
  // Point3dEqual tells even 0 from 1e-300, where equals would accept a difference below the point
  // tolerance.
  EXPECT_TRUE(Point3dEqual()(back->origin, h.origin));
  EXPECT_EQ(back->axis, h.axis);
}

}  // namespace
