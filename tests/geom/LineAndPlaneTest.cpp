/*
 * Pins down the parameter conventions of lines, segments, planes and planar surfaces: which
 * parameters a curve accepts, in what units a projection answers, and how axes follow from a
 * normal. Plane keeps the axes it is given, so its parameters scale with their length, whereas
 * PlanarSurface makes them unit vectors and measures in plain distance. Degenerate input is
 * covered too, including which outputs must stay untouched.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ExpectGeometry.h"

#include <cmath>
#include <limits>
#include <memory>

#include "geom/Line.h"
#include "geom/Line2d.h"
#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/PlanarSurface.h"
#include "geom/Plane.h"
#include "geom/PlaneParams.h"
#include "support/LogCapture.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace lineandplane_cases {

using expectgeom::expectPoint;
using expectgeom::expectVector;
using expectgeom::kEps;

// Both segments have length 1, so parameter and distance overshoot coincide: 0.5e-8 passes and
// 2e-8 does not. NaN compares false with everything, so a range check written as "not below and
// not above" would wrongly let it in.
TEST(CurveParamRange, BoundedCurvesAcceptTheUnitIntervalWidenedByTheVectorTolerance) {
  const LinearCurve2d segment2d(Point2d(0, 0), Point2d(1, 0));
  const LinearCurve3d segment3d(Point3d(0, 0, 0), Point3d(1, 0, 0));
  const struct {
    double t;
    bool inRange;
  } cases[] = {
      {0.0, true},    {1.0, true},       {-0.5e-8, true},       {1 + 0.5e-8, true},
      {-2e-8, false}, {1 + 2e-8, false}, {std::nan(""), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(segment2d.isParamInRange(c.t), c.inRange) << c.t;
    EXPECT_EQ(segment3d.isParamInRange(c.t), c.inRange) << c.t;
  }
}

TEST(CurveParamRange, LinesAcceptEveryParameterAndLeaveBoxesAlone) {
  const Line2d line2d(Point2d(1, 2), Vector2d(1, 0));
  const Line line(Point3d(1, 2, 3), Vector(0, 1, 0));
  for (double t : {-1e300, -2.0, 0.5, 7.0, std::numeric_limits<double>::infinity()}) {
    EXPECT_TRUE(line2d.isParamInRange(t));
    EXPECT_TRUE(line.isParamInRange(t));
  }
  themath::BoundingBox3<double> box(0, 0, 0, 1, 1, 1);
  // A copy is needed because addToBounds takes box by reference and could change it.
  const themath::BoundingBox3<double> before = box;
  EXPECT_EQ(line2d.addToBounds(box), before);
  EXPECT_EQ(line.addToBounds(box), before);
}

// From (1, 1) to (3, 5) is (2, 4): one whole step of (2, 0) along the line, leaving 4 across it.
// In the degenerate case the distance is simply that from (1, 1) to (4, 5), a 3-4-5 triangle, and
// the call still succeeds.
TEST(Line2d, ProjectsOntoTheLineInUnitsOfItsDirection) {
  double t = -1;
  double distance = -1;
  EXPECT_TRUE(Line2d(Point2d(1, 1), Vector2d(2, 0)).project(Point2d(3, 5), t, distance));
  EXPECT_DOUBLE_EQ(t, 1.0);
  EXPECT_DOUBLE_EQ(distance, 4.0);

  // A degenerate direction projects everything to the origin.
  EXPECT_TRUE(Line2d(Point2d(1, 1), Vector2d(0, 0)).project(Point2d(4, 5), t, distance));
  EXPECT_EQ(t, 0.0);
  EXPECT_DOUBLE_EQ(distance, 5.0);
}

TEST(Line2d, SubCurveIsASegmentBetweenTheTwoParameters) {
  const Line2d line(Point2d(0, 0), Vector2d(1, 1));
  // The caller owns the returned curve. The parameters are deliberately descending: their order is
  // kept, so the segment runs from (1, 1) back to (0, 0).
  std::unique_ptr<Curve2d> part(line.subCurve(1, 0));
  auto* segment = dynamic_cast<LinearCurve2d*>(part.get());
  ASSERT_NE(segment, nullptr);
  expectPoint(segment->start(), 1, 1);
  expectPoint(segment->end(), 0, 0);
}

TEST(Line, DefaultRunsAlongXAndDirectionHonoursReversalAndUnit) {
  const Line created;
  const Point3d p = created.evaluate(2);
  EXPECT_EQ(p.x, 2.0);
  EXPECT_EQ(p.y, 0.0);
  EXPECT_EQ(p.z, 0.0);

  const Line up(Point3d(0, 0, 0), Vector(0, 0, 3));
  // With 1 and true the stored (0, 0, 3) comes back reversed and at unit length; with 0 and false
  // it comes back as stored.
  expectVector(up.direction(0, 1, true), 0, 0, -1);
  expectVector(up.direction(5, 0, false), 0, 0, 3);
}

TEST(Plane, AxesFromANormalFollowTheFirstUsableCoordinateAxis) {
  // The rows obey u = n × axis and v = n × u with n the unit normal. For (0, 0, 2), n = (0, 0, 1),
  // so u = n × (1, 0, 0) = (0, 1, 0) and v = (-1, 0, 0).
  const struct {
    Vector normal;
    Vector u, v, n;
  } cases[] = {
      // n × (1,0,0) vanishes, so the y axis is used.
      {Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, -1, 0), Vector(1, 0, 0)},
      {Vector(0, 0, 2), Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 1)},
  };
  for (const auto& c : cases) {
    const Plane plane(Point3d(0, 0, 0), c.normal);
    expectVector(plane.axisU(), c.u.x, c.u.y, c.u.z);
    expectVector(plane.axisV(), c.v.x, c.v.y, c.v.z);
    expectVector(plane.normal(), c.n.x, c.n.y, c.n.z);
  }
  // A slanted normal gives axes as long as the sine to the x axis.
  const Plane slanted(Point3d(0, 0, 0), Vector(1, 1, 0));
  EXPECT_NEAR(slanted.axisU().length(), std::sqrt(0.5), kEps);
  EXPECT_NEAR(slanted.axisU().dot(slanted.axisV()), 0.0, kEps);
  Vector n = slanted.normal();
  // Normalised first, so only the direction of a slanted normal is checked, not its length.
  n.normalize();
  expectVector(n, std::sqrt(0.5), std::sqrt(0.5), 0);
}

TEST(Plane, EquationPointAtAndProjection) {
  const Plane plane(Point3d(1, 2, 3), Vector(2, 0, 0), Vector(0, 1, 0));
  double a, b, c, d;
  plane.equation(a, b, c, d);
  // The axes' cross product is (0, 0, 2), so c = 1 shows that the equation uses a unit normal; d =
  // -3 then puts the plane at z = 3.
  EXPECT_DOUBLE_EQ(c, 1.0);
  EXPECT_DOUBLE_EQ(d, -3.0);
  const Point3d p = plane.pointAt(1, 1);
  EXPECT_DOUBLE_EQ(p.x, 3.0);
  EXPECT_DOUBLE_EQ(p.y, 3.0);

  Point2d uv;
  double distance = 0;
  // The offset from the origin point is (4, 2, 7): 4 / 2 = 2 steps of the first axis, 2 of the
  // second, and 7 along the normal.
  ASSERT_TRUE(plane.project(Point3d(5, 4, 10), uv, distance));
  expectPoint(uv, 2, 2);  // in units of the stored (unnormalised) axes
  EXPECT_DOUBLE_EQ(distance, 7.0);
}

TEST(Plane, ProjectionFailsForParallelAxes) {
  const Plane degenerate(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0));
  // Recognisable values, since a failed projection must leave both outputs as they were.
  Point2d uv(9, 9);
  double distance = -1;
  LogCapture capture;
  EXPECT_FALSE(degenerate.project(Point3d(1, 1, 1), uv, distance));
  EXPECT_EQ(capture.messages(), "0x99238f !!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
  expectPoint(uv, 9, 9);
  EXPECT_EQ(distance, -1);
}

TEST(PlaneParams, SolvesFromTheFirstUsableRowPair) {
  Point2d uv;
  // Axes in the x-z plane: rows (x, y) are singular, rows (x, z) solve.
  ASSERT_TRUE(GeomUtil::planeParams(Point3d(3, 0, 4), Point3d(1, 0, 1), Vector(1, 0, 0),
                                    Vector(0, 0, 1), uv));
  // The offset (2, 0, 3) is two steps of the first axis and three of the second.
  expectPoint(uv, 2, 3);
  // Axes in the y-z plane: only rows (z, y) solve.
  ASSERT_TRUE(GeomUtil::planeParams(Point3d(0, 5, 7), Point3d(0, 0, 0), Vector(0, 1, 0),
                                    Vector(0, 0, 1), uv));
  expectPoint(uv, 5, 7);
}

TEST(PlanarSurface, NormalisesItsAxesAndProjectsOrthogonally) {
  const PlanarSurface surface(Point3d(0, 0, 0), Vector(2, 0, 0), Vector(0, 3, 0));
  expectVector(surface.axisU(), 1, 0, 0);
  expectVector(surface.axisV(), 0, 1, 0);
  Point2d uv;
  double distance = 0;
  ASSERT_TRUE(surface.project(Point3d(5, 7, 9), uv, distance));
  // With the axes as passed in, lengths 2 and 3, this would be (2.5, 7/3).
  expectPoint(uv, 5, 7);
  EXPECT_DOUBLE_EQ(distance, 9.0);

  const Point3d back = surface.evaluate(Point2d(5, 7));
  EXPECT_DOUBLE_EQ(back.x, 5.0);
  EXPECT_DOUBLE_EQ(back.y, 7.0);
  expectVector(surface.mapDirection(Point2d(0, 0), Vector2d(1, 2)), 1, 2, 0);
  expectVector(surface.normal(Point2d(0, 0)), 0, 0, 1);
  EXPECT_TRUE(surface.isPlanar());
}

TEST(PlanarSurface, ProjectsAtMapCoordinates) {
  const Point3d origin(5e5, 6e6, 0);
  const PlanarSurface surface(origin, Vector(1, 1, 0), Vector(0, 0, 1));
  Point2d uv;
  double distance = 0;
  ASSERT_TRUE(surface.project(Point3d(5e5 + 3, 6e6 + 1, 2), uv, distance));
  // The offset (3, 1, 2) along the unit axis (1, 1, 0) / √2 gives 4 / √2 = 2√2. What remains off
  // the surface is (1, -1, 0), of length √2.
  EXPECT_NEAR(uv.x, 2 * std::sqrt(2.0), 1e-8);
  EXPECT_NEAR(uv.y, 2.0, 1e-8);
  EXPECT_NEAR(distance, std::sqrt(2.0), 1e-8);
}

TEST(PlanarSurface, SideDirectionsFollowTheCutLine) {
  const PlanarSurface surface(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
  std::vector<Vector2d> directions;
  std::vector<int> sides;
  // The plane x = 0 cuts the surface along the y axis, so the two directions are opposite ways
  // along that line, with sides 0 and 1 in matching order.
  surface.sideDirections(directions, Point2d(0, 0), Plane(Point3d(0, 0, 0), Vector(1, 0, 0)),
                         &sides);
  ASSERT_EQ(directions.size(), 2u);
  expectPoint(Point2d(directions[0].x, directions[0].y), 0, 1);
  expectPoint(Point2d(directions[1].x, directions[1].y), 0, -1);
  EXPECT_THAT(sides, testing::ElementsAre(0, 1));

  // A parallel cutting plane (either orientation) gives nothing.
  for (const Vector& n : {Vector(0, 0, 5), Vector(0, 0, -1)}) {
    surface.sideDirections(directions, Point2d(0, 0), Plane(Point3d(0, 0, 1), n), nullptr);
  }
  // The list still holds the two entries from the first call, so a parallel plane neither adds to
  // it nor clears it.
  EXPECT_EQ(directions.size(), 2u);
}

TEST(PlanarSurface, BoundsAreNotAvailableAndTrimmingAnswersNull) {
  const PlanarSurface surface(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
  themath::BoundingBox3<double> box;
  LogCapture capture;
  surface.getBounds(box, nullptr, true);
  EXPECT_EQ(capture.messages(), "getBounds() unimplemented for class PlanarSurface.\n");
  // Nothing but the log reports the missing result: the box stays as default-constructed, so a
  // caller must not take it for real bounds.
  EXPECT_EQ(box, themath::BoundingBox3<double>());
  const Point2d sample = surface.sampleParam();
  EXPECT_EQ(sample.x, 0.0);
  EXPECT_EQ(sample.y, 0.0);
}

}  // namespace lineandplane_cases
