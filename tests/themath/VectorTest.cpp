#include "themath/Angles.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/Point3dHash.h"
#include "themath/Tolerance.h"
#include "themath/Vector.h"
#include "themath/Vector2d.h"

#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <memory>
#include <set>
#include <thread>
#include <unordered_set>

namespace {

using themath::kPi;

TEST(Vector2d, AngleTable) {
  struct Case {
    Vector2d from, to;
    double angle;
  };
  const Case cases[] = {
      {{1, 0}, {0, 1}, kPi / 2}, {{1, 0}, {0, -1}, 3 * kPi / 2},
      {{1, 0}, {-1, 0}, kPi},  // exactly pi, not 2 pi - acos(-1)
      {{1, 0}, {2, 0}, 0},       {{1, 0}, {1, -1}, 7 * kPi / 4},
      {{1, 0}, {5e-9, 0}, 0},  // shorter than the vector tolerance
      {{0, 0}, {0, 1}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.from.angleTo(c.to), c.angle, 1e-15) << c.to.x << "," << c.to.y;
  }
  EXPECT_EQ(Vector2d(1, 0).angleTo(Vector2d(-1, 0)), kPi);
}

TEST(Vector, AngleTable) {
  const Vector x(1, 0, 0), y(0, 1, 0);
  const Vector up(0, 0, 1), down(0, 0, -1);
  EXPECT_DOUBLE_EQ(x.angleTo(y), kPi / 2);
  EXPECT_DOUBLE_EQ(x.angleTo(y, &down), -kPi / 2);
  EXPECT_DOUBLE_EQ(x.angleTo(y, &up), kPi / 2);
  EXPECT_EQ(x.angleTo(-x), kPi);
  EXPECT_EQ(x.angleTo(x * 3), 0);
  EXPECT_EQ(x.angleTo(Vector(5e-9, 0, 0)), 0);

  // A triple product between -tolerance and 0 keeps the angle positive; the
  // reference normal is used as given, not normalised.
  const Vector faintlyDown(0, 0, -0.5e-8);
  EXPECT_DOUBLE_EQ(x.angleTo(y, &faintlyDown), kPi / 2);
  const Vector longDown(0, 0, -3);
  EXPECT_DOUBLE_EQ(x.angleTo(-x + Vector(0, 1e-3, 0), &longDown),
                   -x.angleTo(-x + Vector(0, 1e-3, 0)));
  EXPECT_EQ(x.angleTo(-x, &down), kPi);  // antiparallel: the cross product is zero
}

TEST(Vector, NormalizeAndEquality) {
  Vector tiny(1e-9, 0, 0);
  tiny.normalize();
  EXPECT_EQ(tiny, Vector(1e-9, 0, 0));

  Vector v(3, 4, 0);
  v.normalize();
  EXPECT_DOUBLE_EQ(v.x, 0.6);
  EXPECT_DOUBLE_EQ(v.y, 0.8);
  EXPECT_EQ(v.z, 0.0);

  Vector2d v2(3, 4);
  v2.normalize();
  EXPECT_DOUBLE_EQ(v2.x, 0.6);
  EXPECT_DOUBLE_EQ(v2.y, 0.8);

  EXPECT_TRUE(Vector(0, 0, 0).equals(Vector(5e-9, 0, 0)));
  EXPECT_FALSE(Vector(0, 0, 0) == Vector(5e-9, 0, 0));
  EXPECT_FALSE(Point3d(0, 0, 0).equals(Point3d(1e-8, 0, 0)));  // strict comparison
  EXPECT_TRUE(Point3d(0, 0, 0).equals(Point3d(0.9e-8, 0, 0)));
  EXPECT_TRUE(Point2d(1, 1).equals(Point2d(1, 1 + 0.5e-8)));
}

TEST(Vector, Arithmetic) {
  const Vector a(1, 2, 3), b(4, 5, 6);
  EXPECT_EQ(a.cross(b), Vector(-3, 6, -3));
  EXPECT_EQ(a.dot(b), 32);
  EXPECT_EQ(a + b, Vector(5, 7, 9));
  EXPECT_EQ(-a, Vector(-1, -2, -3));

  Point3d p(1, 1, 1);
  p += Vector(1, 0, 0);
  EXPECT_EQ(p - Point3d(0, 1, 1), Vector(2, 0, 0));
  EXPECT_DOUBLE_EQ(Point3d(0, 0, 0).distance(Point3d(2, 3, 6)), 7);

  const Point3d::xyz raw = Point3d(1, 2, 3);
  EXPECT_EQ(Point3d(raw).z, 3);

  EXPECT_EQ(Point2d(3, 4) - Point2d(1, 1), Vector2d(2, 3));
  EXPECT_EQ(Vector2d(1, 0).cross(Vector2d(0, 1)), 1);
}

TEST(Point3dHash, ValuesAndSignedZero) {
  Point3dHash hash;
  EXPECT_EQ(hash(Point3d(0, 0, 0)), 0x9233ffafULL);
  EXPECT_EQ(hash(Point3d(1, 0, 0)), 0x3ff0000000000000ULL + 0x9233ffafULL);

  // Both zeros must land on one key, or a face boundary through the origin
  // gets two vertices at one point.
  EXPECT_EQ(hash(Point3d(-0.0, 0, -0.0)), hash(Point3d(0, 0, 0)));
  std::unordered_set<Point3d, Point3dHash, Point3dEqual> vertices;
  vertices.insert(Point3d(0.0, 1, 2));
  vertices.insert(Point3d(-0.0, 1, 2));
  vertices.insert(Point3d(0.0, 1, -0.0));
  vertices.insert(Point3d(-0.0, 1, 0.0));
  EXPECT_EQ(vertices.size(), 2u);

  EXPECT_FALSE(Point3dEqual()(Point3d(0, 0, 0), Point3d(1e-300, 0, 0)));
}

TEST(Tolerance, ScopeRaisesAndRestores) {
  EXPECT_EQ(getVectorTolerance(), 1e-8);
  EXPECT_EQ(getPointTolerance(), 1e-8);
  {
    PointToleranceScope wide(1e-4);
    EXPECT_EQ(getPointTolerance(), 1e-4);
    EXPECT_TRUE(Point3d(0, 0, 0).equals(Point3d(1e-5, 0, 0)));
    {
      PointToleranceScope wider(1e-2);
      EXPECT_EQ(getPointTolerance(), 1e-2);
    }
    EXPECT_EQ(getPointTolerance(), 1e-4);
  }
  EXPECT_EQ(getPointTolerance(), 1e-8);

  // A holder that keeps a scope across calls replaces it in reverse order.
  auto held = std::make_unique<PointToleranceScope>(1e-3);
  held.reset();
  held = std::make_unique<PointToleranceScope>(1e-5);
  EXPECT_EQ(getPointTolerance(), 1e-5);
  held.reset();
  EXPECT_EQ(getPointTolerance(), 1e-8);
  EXPECT_EQ(getVectorTolerance(), 1e-8);
}

// Two threads, each inside a scope of its own at the same time (two models
// built at once): each compares with its own tolerance, and both leave the
// default behind, whatever order their scopes end in.
TEST(Tolerance, ScopesOfTwoThreadsAtOnceKeepTheirOwn) {
  std::barrier step(2);
  std::array<double, 2> seen{};
  std::array<double, 2> after{};
  auto run = [&](int side, double tolerance) {
    {
      // The second thread opens its scope after the first and closes it last.
      if (side == 1) step.arrive_and_wait();
      PointToleranceScope scope(tolerance);
      if (side == 0) step.arrive_and_wait();
      step.arrive_and_wait();
      seen[static_cast<size_t>(side)] = getPointTolerance();
      if (side == 1) step.arrive_and_wait();
    }
    if (side == 0) step.arrive_and_wait();
    after[static_cast<size_t>(side)] = getPointTolerance();
  };
  std::thread other(run, 1, 1e-5);
  run(0, 1e-3);
  other.join();
  EXPECT_EQ(seen[0], 1e-3);
  EXPECT_EQ(seen[1], 1e-5);
  EXPECT_EQ(after[0], 1e-8);
  EXPECT_EQ(after[1], 1e-8);
  EXPECT_EQ(getPointTolerance(), 1e-8);
}

TEST(ToleranceLess, KeysWithinToleranceAreOneKey) {
  std::set<double, ToleranceLess> keys;
  keys.insert(0.5);
  keys.insert(0.5 + 5e-9);
  keys.insert(0.5 + 2e-8);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(*keys.begin(), 0.5);
}

}  // namespace
