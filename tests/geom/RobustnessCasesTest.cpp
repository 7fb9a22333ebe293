// Regression cases for the tolerances of the curve intersections and the
// polyline evaluation: each case is a configuration that once gave a wrong
// answer. Every case runs at the origin and again at map coordinates.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geom/CurveIntersect.h"
#include "geom/LinearCurve.h"
#include "geom/SegmentedCurve.h"
#include "support/MapFrames.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace robustnesscases_cases {

// Parameters found at map coordinates carry the rounding of coordinates
// near 6e6 (about 1e-9) divided by the segment length.
double paramEps(const MapFrame& f, double length) {
  return (f.x == 0 ? 1e-12 : 2e-9) / length;
}

struct SegmentCase2d {
  const char* name;
  double a0x, a0y, a1x, a1y, b0x, b0y, b1x, b1y;
  bool hit;
  double tA, tB;
  double shortest;  // length of the shorter segment, for the parameter eps
};

// A 1 mm segment at 0.3 degrees to another through its middle.
constexpr double kC = 5e-4 * 0.99998629224742674;    // cos 0.3°
constexpr double kS = 5e-4 * 0.0052359638314195836;  // sin 0.3°

const SegmentCase2d kSegmentCases2d[] = {
    // Parallelism is a question of the angle, not of |A|·|B|·sin θ.
    {"short perpendicular segments cross", 0, 0, 5e-5, 0, 2.5e-5, -2.5e-5, 2.5e-5, 2.5e-5, true,
     0.5, 0.5, 5e-5},
    {"1 mm segments crossing at 0.3 degrees", 0, 0, 1e-3, 0, 5e-4 - kC, -kS, 5e-4 + kC, kS, true,
     0.5, 0.5, 1e-3},
    // A segment shorter than 1e-4 still meets what its points lie on.
    {"short segment sharing an end", 0, 0, 0.13, 0.01, 0.12992, 0.00996, 0.13, 0.01, true, 1, 1,
     8.9e-5},
    {"short segment ending on a segment", 0, 0, 1, 0, 0.5, 5e-5, 0.5, 0, true, 0.5, 1, 5e-5},
    {"short segment 1e-6 away", 0, 0, 1, 0, 0.5, 5e-5, 0.5, 1e-6, false, 0, 0, 5e-5},
};

TEST(RobustSegments2d, ContactIsADistanceAndParallelismAnAngle) {
  for (const MapFrame& f : kMapFrames) {
    for (const SegmentCase2d& c : kSegmentCases2d) {
      SCOPED_TRACE(std::string(c.name) + " at " + f.name);
      const LinearCurve2d a(at(f, c.a0x, c.a0y), at(f, c.a1x, c.a1y));
      const LinearCurve2d b(at(f, c.b0x, c.b0y), at(f, c.b1x, c.b1y));
      double tA = -1;
      double tB = -1;
      const bool hit = GeomUtil::intersectLinear2d(a, b, tA, tB);
      EXPECT_EQ(hit, c.hit);
      if (!hit || !c.hit) continue;
      EXPECT_NEAR(tA, c.tA, paramEps(f, c.shortest) * 10 + 1e-12);
      EXPECT_NEAR(tB, c.tB, paramEps(f, c.shortest) * 10 + 1e-12);
    }
  }
}

struct SegmentCase3d {
  const char* name;
  Point3d a0, a1, b0, b1;
  bool hit;
  double tA, tB;
};

const SegmentCase3d kSegmentCases3d[] = {
    // sin θ = 2e-3 between two 1 mm segments: |A × B| is only 2e-9.
    {"1 mm segments at sin 2e-3",
     {0, 0, 0},
     {1e-3, 0, 0},
     {0, -1e-6, 0},
     {1e-3, 1e-6, 0},
     true,
     0.5,
     0.5},
    {"short perpendicular segments",
     {0, 0, 1},
     {5e-5, 0, 1},
     {2.5e-5, -2.5e-5, 1},
     {2.5e-5, 2.5e-5, 1},
     true,
     0.5,
     0.5},
    // The slack at a segment's end is the point tolerance, not 1e-8 of its
    // parameter: 5e-6 past the end of a 1000 long segment is a miss.
    {"5e-6 past the end of a long segment",
     {-1000, 0, 0},
     {0, 0, 0},
     {5e-6, -1, 0},
     {5e-6, 1, 0},
     false,
     0,
     0},
    {"0.5e-8 past the end of a long segment",
     {-1000, 0, 0},
     {0, 0, 0},
     {0.5e-8, -1, 0},
     {0.5e-8, 1, 0},
     true,
     1,
     0.5},
};

TEST(RobustSegments3d, ContactIsADistanceAndParallelismAnAngle) {
  for (const MapFrame& f : kMapFrames) {
    for (const SegmentCase3d& c : kSegmentCases3d) {
      SCOPED_TRACE(std::string(c.name) + " at " + f.name);
      auto move = [&](const Point3d& p) { return at(f, p.x, p.y, p.z); };
      const LinearCurve3d a(move(c.a0), move(c.a1));
      const LinearCurve3d b(move(c.b0), move(c.b1));
      std::vector<double> tA;
      std::vector<double> tB;
      const bool hit = GeomUtil::intersectLinear3d(a, b, &tA, &tB);
      EXPECT_EQ(hit, c.hit);
      if (!hit || !c.hit) continue;
      ASSERT_EQ(tA.size(), 1u);
      // Map coordinates round the 1 mm segments' ends by about 1e-9.
      const double eps = f.x == 0 ? 1e-9 : 1e-5;
      EXPECT_NEAR(tA[0], c.tA, eps);
      EXPECT_NEAR(tB[0], c.tB, eps);
    }
  }
}

// A polyline whose long legs make two crossings 3e-5 apart differ in
// parameter by only 5e-9: they are still two crossings.
std::vector<Point3d> narrowU(const MapFrame& f) {
  return {at(f, 0, -5000, 0), at(f, 0, 1e-5, 0), at(f, 3e-5, 1e-5, 0), at(f, 3e-5, -5000, 0)};
}

TEST(RobustPolylines, CrossingsCloserInParameterThanTheToleranceStayDistinct) {
  for (const MapFrame& f : kMapFrames) {
    SCOPED_TRACE(f.name);
    const std::vector<Point3d> u3 = narrowU(f);
    std::vector<Point2d> u2;
    for (const Point3d& p : u3) u2.emplace_back(p.x, p.y);

    const LinearCurve2d line2(at(f, -1, 0), at(f, 1, 0));
    const SegmentedCurve2d poly2(u2.data(), u2.size(), nullptr, false);
    std::vector<double> tA;
    std::vector<double> tB;
    ASSERT_TRUE(GeomUtil::intersectLinearPolyline2d(line2, poly2, &tA, &tB));
    ASSERT_EQ(tA.size(), 2u);
    EXPECT_NEAR(tA[0], 0.5, 1e-9);
    EXPECT_NEAR(tA[1], 0.5 + 1.5e-5, 1e-9);

    const LinearCurve3d line3(at(f, -1, 0, 0), at(f, 1, 0, 0));
    const SegmentedCurve3d poly3(u3.data(), u3.size(), false);
    tA.clear();
    tB.clear();
    ASSERT_TRUE(GeomUtil::intersectLinearPolyline3d(line3, poly3, &tA, &tB));
    EXPECT_EQ(tA.size(), 2u);

    // The same crossings seen from a bent polyline.
    const Point3d bent[] = {at(f, -1, 0, 0), at(f, 1, 0, 0), at(f, 1, 1, 0)};
    const SegmentedCurve3d a(bent, 3, false);
    tA.clear();
    tB.clear();
    ASSERT_TRUE(GeomUtil::intersectPolylines3d(a, poly3, &tA, &tB));
    EXPECT_EQ(tA.size(), 2u);
    EXPECT_EQ(tB.size(), 2u);
  }
}

TEST(RobustPolylines, PolylinePairsKeepTheEndSlackADistance) {
  for (const MapFrame& f : kMapFrames) {
    SCOPED_TRACE(f.name);
    const Point3d aPoints[] = {at(f, -1000, 0, 0), at(f, 0, 0, 0), at(f, 0, 0, 1000)};
    const SegmentedCurve3d a(aPoints, 3, false);
    const Point3d gap[] = {at(f, 5e-6, -1, 0), at(f, 5e-6, 1, 0), at(f, 2, 1, 0)};
    const SegmentedCurve3d b(gap, 3, false);
    std::vector<double> tA;
    EXPECT_FALSE(GeomUtil::intersectPolylines3d(a, b, &tA, nullptr));
    EXPECT_FALSE(GeomUtil::intersectLinearPolyline3d(LinearCurve3d(aPoints[0], aPoints[1]), b, &tA,
                                                     nullptr));
    EXPECT_TRUE(tA.empty());
  }
}

TEST(RobustPolylines, EvaluateNearAVertexStaysOnTheSegmentOfTheParameter) {
  const Point2d corner2[] = {{0, 0}, {1e4, 0}, {1e4, 1e4}};
  const SegmentedCurve2d c2(corner2, 3, nullptr, false);
  const Point3d corner3[] = {{0, 0, 0}, {1e4, 0, 0}, {1e4, 1e4, 0}};
  const SegmentedCurve3d c3(corner3, 3, false);
  struct Case {
    double t, x, y;
  };
  const Case cases[] = {{0.5 - 5e-9, 9999.9999, 0}, {0.5 + 5e-9, 1e4, 1e-4}, {0.5, 1e4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const Point2d p2 = c2.evaluate(c.t);
    EXPECT_NEAR(p2.x, c.x, 1e-9);
    EXPECT_NEAR(p2.y, c.y, 1e-9);
    const Point3d p3 = c3.evaluate(c.t);
    EXPECT_NEAR(p3.x, c.x, 1e-9);
    EXPECT_NEAR(p3.y, c.y, 1e-9);
  }
  // A polyline whose plane image has two coincident points (their 3D
  // originals differ in height) evaluates their shared parameter to them.
  const Point2d doubled[] = {{0, 0}, {1, 0}, {1, 0}, {1, 1}};
  const SegmentedCurve2d d2(doubled, 4, nullptr, false);
  for (double t : {0.5, d2.paramOf(1), d2.paramOf(2)}) {
    const Point2d p = d2.evaluate(t);
    EXPECT_EQ(p.x, 1.0) << t;
    EXPECT_EQ(p.y, 0.0) << t;
  }
  // A stretch ending just before the corner ends on the first leg.
  const Curve2d* part = c2.subCurve(0.25, 0.5 - 5e-9);
  EXPECT_NEAR(part->evaluate(1).y, 0, 1e-9);
  EXPECT_NEAR(part->evaluate(1).x, 9999.9999, 1e-9);
  delete part;
}

}  // namespace robustnesscases_cases
