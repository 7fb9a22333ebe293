#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geom/GeomUtil.h"
#include "geom/InfiniteLine.h"
#include "geom/MeshFixtures.h"
#include "geom/PlanarSurface.h"
#include "geom/SurfaceIntersect.h"

namespace {

using Box = themath::BoundingBox3<double>;

struct Curves {
  std::vector<Curve3d*> c3;
  std::vector<Curve2d*> c1;
  std::vector<Curve2d*> c2;
  ~Curves() {
    for (Curve3d* c : c3) delete c;
    for (Curve2d* c : c1) delete c;
    for (Curve2d* c : c2) delete c;
  }
};

// A surface of no supported kind.
class OtherSurface : public Surface {
 public:
  bool isPlanar() const override { return false; }
  Point2d sampleParam() const override { return Point2d(0, 0); }
  Box& getBounds(Box& box, ITrimmedSurf*, bool) const override { return box; }
  Point3d evaluate(const Point2d& uv) const override { return Point3d(uv.x, uv.y, 0); }
  bool project(const Point3d&, Point2d&, double&) const override { return false; }
  Vector mapDirection(const Point2d&, const Vector2d&) const override { return Vector(0, 0, 0); }
  Vector normal(const Point2d&) const override { return Vector(0, 0, 1); }
  void sideDirections(std::vector<Vector2d>&, const Point2d&, const IPlane&,
                      std::vector<int>*) const override {}
  Surface* trimmed(ITrimmedSurf&) const override { return nullptr; }
};

bool intersectSurfaces(const Surface& a, const Surface& b, Curves& out) {
  return GeomUtil::intersect(a, Box(), b, Box(), nullptr, nullptr, nullptr, &out.c3, &out.c1,
                             &out.c2, 0.5235987755983);
}

TEST(PlanarPlanar, CrossingPlanesGiveOneLineAndTwoMatchingParameterLines) {
  // z = 0, x = 1, and a plane tilted against both.
  const PlanarSurface ground(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
  const PlanarSurface wall(Point3d(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
  const PlanarSurface tilted(Point3d(3, -2, 5), Vector(1, 1, 0), Vector(0, 1, 2));
  const PlanarSurface* pairs[][2] = {
      {&ground, &wall}, {&wall, &ground}, {&ground, &tilted}, {&tilted, &wall}};
  for (auto& pair : pairs) {
    const PlanarSurface& s1 = *pair[0];
    const PlanarSurface& s2 = *pair[1];
    Curves out;
    ASSERT_TRUE(intersectSurfaces(s1, s2, out));
    ASSERT_EQ(out.c3.size(), 1u);
    ASSERT_EQ(out.c1.size(), 1u);
    ASSERT_EQ(out.c2.size(), 1u);
    ASSERT_NE(dynamic_cast<Line*>(out.c3[0]), nullptr);
    ASSERT_NE(dynamic_cast<Line2d*>(out.c1[0]), nullptr);
    ASSERT_NE(dynamic_cast<Line2d*>(out.c2[0]), nullptr);
    for (double t : {-7.5, 0.0, 0.3, 1.0, 42.0}) {
      const Point3d p = out.c3[0]->evaluate(t);
      EXPECT_NEAR(PlaneEq(s1.plane()).evaluate(p), 0.0, 1e-9);
      EXPECT_NEAR(PlaneEq(s2.plane()).evaluate(p), 0.0, 1e-9);
      EXPECT_LT(s1.evaluate(out.c1[0]->evaluate(t)).distance(p), 1e-9) << t;
      EXPECT_LT(s2.evaluate(out.c2[0]->evaluate(t)).distance(p), 1e-9) << t;
    }
  }
  // The perpendicular pair meets along x = 1, z = 0.
  Curves out;
  ASSERT_TRUE(intersectSurfaces(ground, wall, out));
  const Vector d = out.c3[0]->direction(0.0, 0, true);
  EXPECT_NEAR(std::fabs(d.y), 1.0, 1e-12);
  EXPECT_NEAR(out.c3[0]->evaluate(0.0).x, 1.0, 1e-12);
}

TEST(PlanarPlanar, ParallelPlanesGiveNothing) {
  const PlanarSurface a(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
  const PlanarSurface b(Point3d(0, 0, 3), Vector(0, 1, 0), Vector(1, 0, 0));
  for (const PlanarSurface* other : {&a, &b}) {
    Curves out;
    EXPECT_FALSE(intersectSurfaces(a, *other, out));
    EXPECT_TRUE(out.c3.empty());
    EXPECT_TRUE(out.c1.empty());
    EXPECT_TRUE(out.c2.empty());
  }
  // Without lists the answer still says whether the planes meet.
  const PlanarSurface wall(Point3d(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
  EXPECT_TRUE(intersectPlanarPlanar(a, wall, nullptr, nullptr, nullptr));
}

TEST(PlanarPlanar, CommonPointIsTheCandidateNearestTheReference) {
  const PlaneEq ground(0, 0, 1, 0);
  const PlaneEq wall(1, 0, 0, -1);
  Point3d p;
  ASSERT_TRUE(planesCommonPoint(ground, wall, Point3d(5, 5, 5), p));
  EXPECT_LT(p.distance(Point3d(1, 5, 0)), 1e-12);
  // A plane x + z = 2 against z = 0: fixing y or z gives (2, 4, 0) for the
  // reference (0, 4, 0); fixing x is impossible.
  ASSERT_TRUE(planesCommonPoint(PlaneEq(1, 0, 1, -2), ground, Point3d(0, 4, 0), p));
  EXPECT_LT(p.distance(Point3d(2, 4, 0)), 1e-12);
  EXPECT_FALSE(planesCommonPoint(ground, PlaneEq(0, 0, 2, 5), Point3d(0, 0, 0), p));
}

TEST(SurfaceDispatch, UnsupportedPairsPrintTheirClassNames) {
  const PlanarSurface plane(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
  const OtherSurface other;
  const struct {
    const Surface* a;
    const Surface* b;
    const char* line;
  } cases[] = {
      {&other, &plane, "intersect unimplemented for class Surface and class PlanarSurface\n"},
      {&plane, &other, "intersect unimplemented for class PlanarSurface and class Surface\n"},
      {&other, &other, "intersect unimplemented for class Surface and class Surface\n"},
  };
  for (const auto& c : cases) {
    Curves out;
    std::vector<Point3d> points;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GeomUtil::intersect(*c.a, Box(), *c.b, Box(), &points, nullptr, nullptr, &out.c3,
                                     &out.c1, &out.c2, 0.5));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.line));
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(out.c3.empty());
  }
}

}  // namespace
