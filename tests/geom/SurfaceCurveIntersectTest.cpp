#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geom/ExpectGeometry.h"
#include "geom/Intersect.h"
#include "geom/Line.h"
#include "geom/LinearCurve3d.h"
#include "geom/MeshFixtures.h"
#include "geom/PlanarSurface.h"
#include "geom/SegmentedCurve3d.h"
#include "geom/SurfaceCurveIntersect.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace surfacecurveintersect_cases {

using expectgeom::expectPoint;

struct Hits {
  bool found = false;
  std::vector<Point2d> points;
  std::vector<double> params;
};

Hits intersect(const Surface& s, const Curve3d& c) {
  Hits h;
  h.found = GeomUtil::intersect(s, c, &h.points, &h.params);
  EXPECT_EQ(h.points.size(), h.params.size());
  return h;
}

SegmentedCurve3d polyline(std::vector<Point3d> points) {
  return SegmentedCurve3d(points.data(), points.size(), false);
}

const PlanarSurface kPlaneZ0(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));

TEST(SurfaceCurveIntersectTest, SegmentsAndLinesAgainstAPlane) {
  Hits h = intersect(kPlaneZ0, LinearCurve3d(Point3d(0, 0, -1), Point3d(0, 0, 1)));
  ASSERT_TRUE(h.found);
  ASSERT_EQ(h.params.size(), 1u);
  EXPECT_DOUBLE_EQ(h.params[0], 0.5);
  expectPoint(h.points[0], 0, 0);

  // t = 2 is past the end of the segment.
  EXPECT_FALSE(intersect(kPlaneZ0, LinearCurve3d(Point3d(0, 0, -1), Point3d(0, 0, -0.5))).found);
  // An unbounded line counts in units of its direction.
  h = intersect(kPlaneZ0, Line(Point3d(3, 4, -1), Vector(0, 0, 4)));
  ASSERT_EQ(h.params.size(), 1u);
  EXPECT_DOUBLE_EQ(h.params[0], 0.25);
  expectPoint(h.points[0], 3, 4);
  // In the plane: parallel, no hit.
  EXPECT_FALSE(intersect(kPlaneZ0, LinearCurve3d(Point3d(0, 0, 0), Point3d(1, 1, 0))).found);
}

TEST(SurfaceCurveIntersectTest, PolylinesAgainstAPlaneSkipTouchesAndRepeats) {
  // The segment in the plane is skipped as parallel; its two ends are hits.
  Hits h = intersect(kPlaneZ0, polyline({Point3d(0, 0, -1), Point3d(0, 0, 0), Point3d(1, 0, 0),
                                         Point3d(1, 0, 1)}));
  ASSERT_TRUE(h.found);
  ASSERT_EQ(h.params.size(), 2u);
  EXPECT_NEAR(h.params[0], 1.0 / 3, 1e-12);
  EXPECT_NEAR(h.params[1], 2.0 / 3, 1e-12);
  expectPoint(h.points[1], 1, 0);

  // Both segments meet the plane at the middle point: one hit.
  h = intersect(kPlaneZ0, polyline({Point3d(-1, 0, -1), Point3d(0, 0, 0), Point3d(1, 0, 1)}));
  ASSERT_EQ(h.params.size(), 1u);
  EXPECT_DOUBLE_EQ(h.params[0], 0.5);

  // Without lists the answer alone is given.
  EXPECT_TRUE(GeomUtil::intersect(kPlaneZ0, polyline({Point3d(0, 0, -1), Point3d(0, 0, 1)}),
                                  nullptr, nullptr));
}

// A plane whose axes are too close to parallel has no parameter point for a
// hit: the hit is not reported (it used to come back as the point (0, 0)).
TEST(SurfaceCurveIntersectTest, HitsWithoutAParameterPointAreNotReported) {
  const PlanarSurface degenerate(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(1, 1e-11, 0));
  const LinearCurve3d through(Point3d(0, 0, -1e6), Point3d(0, 0, 1e6));
  Hits h = intersect(degenerate, through);
  EXPECT_FALSE(h.found);
  EXPECT_TRUE(h.points.empty());
  h = intersect(degenerate, polyline({Point3d(1, 0, -1e6), Point3d(0, 0, 1e6), Point3d(5, 0, 0)}));
  EXPECT_FALSE(h.found);
  EXPECT_TRUE(h.points.empty());
}

TEST(SurfaceCurveIntersectTest, SegmentsAgainstATriangulatedSurface) {
  auto square = meshfix::square();
  // Through the edge the two triangles share: one hit.
  Hits h = intersect(*square, LinearCurve3d(Point3d(0.5, 0.5, -1), Point3d(0.5, 0.5, 1)));
  ASSERT_TRUE(h.found);
  ASSERT_EQ(h.params.size(), 1u);
  EXPECT_DOUBLE_EQ(h.params[0], 0.5);
  expectPoint(h.points[0], 0.5, 0.5);

  auto wavy = meshfix::grid(8, [](double x, double y) { return 0.3 * std::sin(x + 2 * y); });
  h = intersect(*wavy, Line(Point3d(2.3, 5.6, 0), Vector(0, 0, 1)));
  ASSERT_EQ(h.params.size(), 1u);
  expectPoint(h.points[0], 2.3, 5.6);
  EXPECT_NEAR(h.params[0], wavy->evaluate(Point2d(2.3, 5.6)).z, 1e-12);
  // Outside the mesh and lying in it: nothing.
  EXPECT_FALSE(intersect(*square, LinearCurve3d(Point3d(2, 2, -1), Point3d(2, 2, 1))).found);
  EXPECT_FALSE(intersect(*square, LinearCurve3d(Point3d(0.1, 0.2, 0), Point3d(0.9, 0.3, 0))).found);
}

TEST(SurfaceCurveIntersectTest, PolylinesAgainstATriangulatedSurface) {
  auto square = meshfix::square();
  // Lying in the plane of the triangles it passes over.
  EXPECT_FALSE(intersect(*square, polyline({Point3d(0.1, 0.1, 0), Point3d(0.5, 0.2, 0),
                                            Point3d(0.9, 0.8, 0)}))
                   .found);

  // A hill with its ridge along x = 1. The polyline rises to the surface,
  // runs over the ridge on the surface and leaves it: the ridge point, where
  // it runs along the surface on both sides, is no crossing.
  auto hill = meshfix::grid(2, [](double x, double) { return -std::fabs(x - 1); });
  const SegmentedCurve3d over =
      polyline({Point3d(0.5, 0.5, -2), Point3d(0.5, 0.5, -0.5), Point3d(1, 0.5, 0),
                Point3d(1.5, 0.5, -0.5), Point3d(1.5, 0.5, -2)});
  Hits h = intersect(*hill, over);
  ASSERT_EQ(h.params.size(), 2u);
  EXPECT_NEAR(h.params[0], over.paramOf(1), 1e-12);
  EXPECT_NEAR(h.params[1], over.paramOf(3), 1e-12);
  expectPoint(h.points[0], 0.5, 0.5);
  expectPoint(h.points[1], 1.5, 0.5);

  // Crossing through: every crossing is kept, in curve order.
  const SegmentedCurve3d zigzag = polyline(
      {Point3d(0.2, 0.2, -1), Point3d(0.4, 0.2, 1), Point3d(0.6, 0.2, -1), Point3d(0.8, 0.2, 1)});
  h = intersect(*square, zigzag);
  ASSERT_EQ(h.params.size(), 3u);
  EXPECT_LT(h.params[0], h.params[1]);
  EXPECT_LT(h.params[1], h.params[2]);
  expectPoint(h.points[1], 0.5, 0.2);
}

TEST(SurfaceCurveIntersectTest, RunsAlongSurfaceLooksOnlyAtPointsOnTheSurface) {
  auto square = meshfix::square();
  const std::vector<Point3d> above = {Point3d(0, 0, 1), Point3d(0.5, 0.2, 1), Point3d(1, 0.5, 1)};
  EXPECT_FALSE(GeomUtil::runsAlongSurface(*square, above, 1));
  const std::vector<Point3d> on = {Point3d(0, 0.1, 0), Point3d(0.5, 0.2, 0), Point3d(1, 0.5, 0)};
  EXPECT_TRUE(GeomUtil::runsAlongSurface(*square, on, 1));
  EXPECT_FALSE(GeomUtil::runsAlongSurface(*square, on, 0));
  // At a mesh vertex and on the shared edge.
  const std::vector<Point3d> corner = {Point3d(0.5, 0, 0), Point3d(1, 0, 0), Point3d(1, 0.5, 0)};
  EXPECT_TRUE(GeomUtil::runsAlongSurface(*square, corner, 1));
  const std::vector<Point3d> edge = {Point3d(0.5, 0, 0), Point3d(0.5, 0.5, 0), Point3d(0, 0.5, 0)};
  EXPECT_TRUE(GeomUtil::runsAlongSurface(*square, edge, 1));
  const std::vector<Point3d> leaving = {Point3d(0.5, 0, 0), Point3d(0.5, 0.5, 0),
                                        Point3d(0.5, 0.5, 1)};
  EXPECT_FALSE(GeomUtil::runsAlongSurface(*square, leaving, 1));
}

}  // namespace surfacecurveintersect_cases
