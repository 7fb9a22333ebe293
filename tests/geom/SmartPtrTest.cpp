#include <gtest/gtest.h>

#include <vector>

#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/PlanarSurface.h"
#include "geom/db_SmartPtr.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace smartptr_cases {

// Geometry that counts its destructions.
int gDeleted = 0;

class CountedSurface : public PlanarSurface {
 public:
  ~CountedSurface() override { ++gDeleted; }
};

class CountedCurve : public LinearCurve3d {
 public:
  ~CountedCurve() override { ++gDeleted; }
};

class SmartPtrTest : public testing::Test {
 protected:
  void SetUp() override { gDeleted = 0; }
};

TEST_F(SmartPtrTest, CopiesShareOneRepAndTheLastReleaseDeletesOnce) {
  auto* surface = new CountedSurface();
  {
    db_SmartPtr<Surface> first(surface);
    EXPECT_EQ(first.rep()->count(), 1);
    {
      db_SmartPtr<Surface> second(first);
      EXPECT_EQ(second.rep(), first.rep());
      EXPECT_EQ(first.rep()->count(), 2);
      EXPECT_EQ(second.get(), surface);
    }
    EXPECT_EQ(gDeleted, 0);
    EXPECT_EQ(first.rep()->count(), 1);
  }
  EXPECT_EQ(gDeleted, 1);
}

// Every model on every thread holds null handles, so the null rep's count is
// never touched (an update lost between two threads could otherwise free it).
TEST_F(SmartPtrTest, NullHandlesShareTheNullRepWithoutCountingOrFreeingIt) {
  ObjectRep* nullRep = db_SmartPtr<Curve3d>::nullRep();
  const int before = nullRep->count();
  {
    std::vector<db_SmartPtr<Curve3d>> handles(5);
    db_SmartPtr<Curve3d> fromNull(nullptr);
    db_SmartPtr<Curve3d> owned(new CountedCurve());
    handles[0] = owned;
    handles[0] = fromNull;
    owned.release();
    EXPECT_EQ(nullRep->count(), before);
    EXPECT_EQ(handles[2].rep(), nullRep);
    EXPECT_EQ(owned.rep(), nullRep);
    EXPECT_TRUE(fromNull.isNull());
  }
  EXPECT_EQ(nullRep->count(), before);
  EXPECT_EQ(gDeleted, 1);
  // Each handle type has a null rep of its own.
  EXPECT_NE(db_SmartPtr<Curve2d>::nullRep(), nullRep);
  EXPECT_NE(db_SmartPtr<Surface>::nullRep(), nullRep);
  EXPECT_EQ(nullRep->object(), nullptr);
}

TEST_F(SmartPtrTest, AssignmentMovesTheShareAndDropsTheOldObject) {
  db_SmartPtr<Curve3d> a(new CountedCurve());
  db_SmartPtr<Curve3d> b(new CountedCurve());
  ObjectRep* repB = b.rep();
  a = b;
  EXPECT_EQ(gDeleted, 1);  // a's curve had no other share
  EXPECT_EQ(a.rep(), repB);
  EXPECT_EQ(repB->count(), 2);
  a = b;  // same rep: nothing changes
  EXPECT_EQ(repB->count(), 2);
  a = db_SmartPtr<Curve3d>();
  EXPECT_EQ(repB->count(), 1);
  b.release();
  EXPECT_EQ(gDeleted, 2);
  EXPECT_TRUE(b.isNull());
  EXPECT_EQ(b.rep(), db_SmartPtr<Curve3d>::nullRep());
}

TEST_F(SmartPtrTest, ABorrowedObjectOutlivesEveryHandle) {
  CountedCurve curve;
  {
    db_SmartPtr<Curve3d> borrowed(&curve, false);
    EXPECT_EQ(borrowed.rep()->count(), 2);
    db_SmartPtr<Curve3d> copy(borrowed);
    EXPECT_EQ(copy.get(), &curve);
  }
  EXPECT_EQ(gDeleted, 0);
}

TEST_F(SmartPtrTest, ClassNamesAreTheStoredKeys) {
  db_SmartPtr<Curve3d> curve(new CountedCurve());
  EXPECT_STREQ(curve.className(), "class db_SmartPtr<T>");
  EXPECT_STREQ(curve.rep()->className(), "class ObjectRep");
}

TEST_F(SmartPtrTest, MakeCurveHandlesWrapsEachPointerInOrder) {
  std::vector<Curve2d*> curves = {new LinearCurve2d(), nullptr, new LinearCurve2d()};
  std::vector<db_SmartPtr<Curve2d>> handles;
  makeCurveHandles(curves, handles);
  ASSERT_EQ(handles.size(), 3u);
  EXPECT_EQ(handles[0].get(), curves[0]);
  EXPECT_EQ(handles[0].rep()->count(), 1);
  EXPECT_EQ(handles[1].rep(), db_SmartPtr<Curve2d>::nullRep());
  EXPECT_EQ(handles[2].get(), curves[2]);
  EXPECT_GE(handles.capacity(), 3u);
}

}  // namespace smartptr_cases
