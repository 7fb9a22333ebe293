/*
 * Checks polylines in 2D and 3D and the straight segments they reduce to, with expected values
 * worked out by hand. A fixture supplies one corner polyline for parameters, evaluation, vertex
 * lookup, directions, sub-curves and projection; the free tests build their own points for
 * linearity, simplification, degenerate input and single segments. Results of subCurve and
 * simplify arrive as base class pointers, so the tests cast them to learn whether a polyline or a
 * plain segment came back, and hold them in a unique_ptr because the caller owns a newly made
 * curve.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ExpectGeometry.h"

#include <cmath>
#include <memory>
#include <vector>

#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/SegmentedCurve2d.h"
#include "geom/SegmentedCurve3d.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace segmentedcurve_cases {

using expectgeom::expectPoint;
using expectgeom::kEps;

// Lists the parameters in point order, so that one ElementsAre checks their values and their
// number together. The match is exact, which suits parameters such as 0.5 that a double holds
// without rounding.
std::vector<double> paramsOf(const SegmentedCurve2d& c) {
  std::vector<double> params;
  for (std::size_t k = 0; k < c.pointCount(); ++k) params.push_back(c.paramOf(k));
  return params;
}

// The corner polyline (0,0), (1,0), (1,1): chord parameters 0, 0.5, 1.
class CornerPolyline : public testing::Test {
 protected:
  // Must stay declared above curve_: members are initialised in declaration order, and curve_
  // reads these points in its initialiser.
  const Point2d points_[3] = {Point2d(0, 0), Point2d(1, 0), Point2d(1, 1)};
  const SegmentedCurve2d curve_{points_, 3, nullptr, false};
};

TEST_F(CornerPolyline, HasChordParametersAndEvaluatesBetweenThem) {
  EXPECT_THAT(paramsOf(curve_), testing::ElementsAre(0.0, 0.5, 1.0));
  EXPECT_DOUBLE_EQ(curve_.totalLength(), 2.0);
  // The total length is 2, so 0.75 lies 1.5 along: the whole first leg and half of the second.
  expectPoint(curve_.evaluate(0.75), 1, 0.5);
  expectPoint(curve_.evaluate(0.25), 0.5, 0);
  // Clamped outside [0, 1].
  expectPoint(curve_.evaluate(2), 1, 1);
  expectPoint(curve_.evaluate(-1), 0, 0);
}

TEST_F(CornerPolyline, FindSegmentTellsPointsFromSegmentInteriors) {
  // An exact hit gives the index of a point, otherwise the index is that of a segment. Hence 1.0
  // gives point 2, while 3, beyond the end, gives the last segment, 1, and is not exact. A
  // parameter 0.5e-8 past the corner still counts as the corner.
  const struct {
    double t;
    std::size_t index;
    bool exact;
  } cases[] = {
      {0.0, 0, true},   {1.0, 2, true},   {0.5, 1, true}, {0.5 + 0.5e-8, 1, true},
      {0.25, 0, false}, {0.75, 1, false}, {-3, 0, false}, {3, 1, false},
  };
  for (const auto& c : cases) {
    const PolylineSegment at = curve_.findSegment(c.t);
    EXPECT_EQ(at.index, c.index) << c.t;
    EXPECT_EQ(at.exact, c.exact) << c.t;
  }
}

TEST_F(CornerPolyline, DirectionsUseTheSegmentOnTheRequestedSide) {
  // The second argument selects the sense (0 forward, 1 reversed) and the third asks for a unit
  // vector. At the corner the sense also selects the leg: forward looks along the second one, (0,
  // 1) times length 2, and reversed looks back along the first one, (-1, 0).
  const Vector2d forward = curve_.direction(0.5, 0, false);
  EXPECT_DOUBLE_EQ(forward.x, 0.0);
  EXPECT_DOUBLE_EQ(forward.y, 2.0);  // unit tangent times the length
  const Vector2d backward = curve_.direction(0.5, 1, true);
  EXPECT_DOUBLE_EQ(backward.x, -1.0);
  EXPECT_DOUBLE_EQ(backward.y, 0.0);
  // At the ends the only segment there is used, either way round.
  const Vector2d atEnd = curve_.direction(1.0, 0, true);
  EXPECT_DOUBLE_EQ(atEnd.y, 1.0);
  const Vector2d atStartReversed = curve_.direction(0.0, 1, true);
  EXPECT_DOUBLE_EQ(atStartReversed.x, -1.0);
  const Vector2d inside = curve_.direction(0.25, 1, true);
  EXPECT_DOUBLE_EQ(inside.x, -1.0);
}

TEST_F(CornerPolyline, SubCurvesKeepTheCornerAndRunFromTheFirstParameter) {
  // The cut points lie at lengths 0.5 and 1.5, so the piece has length 1 with the corner in its
  // middle. Its parameters are computed afresh over 0 to 1 instead of being carried over from the
  // parent.
  std::unique_ptr<Curve2d> forward(curve_.subCurve(0.25, 0.75));
  auto* f = dynamic_cast<SegmentedCurve2d*>(forward.get());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->pointCount(), 3u);
  expectPoint(f->point(0), 0.5, 0);
  expectPoint(f->point(1), 1, 0);
  expectPoint(f->point(2), 1, 0.5);
  EXPECT_THAT(paramsOf(*f), testing::ElementsAre(0.0, 0.5, 1.0));

  std::unique_ptr<Curve2d> reversed(curve_.subCurve(0.75, 0.25));
  auto* r = dynamic_cast<SegmentedCurve2d*>(reversed.get());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->pointCount(), 3u);
  expectPoint(r->point(0), 1, 0.5);
  expectPoint(r->point(1), 1, 0);
  expectPoint(r->point(2), 0.5, 0);
  EXPECT_THAT(paramsOf(*r), testing::ElementsAre(0.0, 0.5, 1.0));
}

TEST_F(CornerPolyline, SubCurveWithinOneStraightPieceIsASegment) {
  // A cut exactly at the corner must not leave a second, zero length leg, or the result would be a
  // polyline. In the middle case a leg of length 1 spans 0.5 of the parameter, so 0.1 and 0.4
  // become x = 0.2 and 0.8.
  const struct {
    double t0, t1;
    Point2d start, end;
  } cases[] = {
      {0.5, 1.0, Point2d(1, 0), Point2d(1, 1)},
      {0.1, 0.4, Point2d(0.2, 0), Point2d(0.8, 0)},
      {0.5, 0.0, Point2d(1, 0), Point2d(0, 0)},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Curve2d> part(curve_.subCurve(c.t0, c.t1));
    auto* segment = dynamic_cast<LinearCurve2d*>(part.get());
    ASSERT_NE(segment, nullptr) << c.t0 << " " << c.t1;
    expectPoint(segment->start(), c.start.x, c.start.y);
    expectPoint(segment->end(), c.end.x, c.end.y);
  }
}

TEST_F(CornerPolyline, ProjectsOntoTheNearestSegment) {
  double t = 0;
  double distance = 0;
  // The nearest point is (1, 0.5), halfway up the second leg: t = 0.5 + 0.5 * 0.5 = 0.75.
  ASSERT_TRUE(curve_.project(Point2d(2, 0.5), t, distance));
  EXPECT_DOUBLE_EQ(t, 0.75);
  EXPECT_DOUBLE_EQ(distance, 1.0);
  // Equally near both segments: the first one wins.
  ASSERT_TRUE(curve_.project(Point2d(2, -1), t, distance));
  EXPECT_DOUBLE_EQ(t, 0.5);
}

TEST(SegmentedCurve, LinearityNeedsCollinearPointsAndIn2dEvenParameters) {
  const Point2d points[3] = {Point2d(0, 0), Point2d(0.5, 0), Point2d(1, 0)};
  const double even[3] = {0, 0.5, 1};
  // The middle point is halfway along the chord but is reached at 0.9, so a plain segment could
  // not reproduce the same evaluation. The 3D constructor takes no parameter array, which leaves
  // only the shape to test there.
  const double uneven[3] = {0, 0.9, 1};
  EXPECT_TRUE(SegmentedCurve2d(points, 3, even, false).isLinear());
  EXPECT_FALSE(SegmentedCurve2d(points, 3, uneven, false).isLinear());
  const Point3d points3d[3] = {Point3d(0, 0, 0), Point3d(0.5, 0, 0), Point3d(1, 0, 0)};
  EXPECT_TRUE(SegmentedCurve3d(points3d, 3, false).isLinear());
  const Point3d bent[3] = {Point3d(0, 0, 0), Point3d(0.5, 1e-6, 0), Point3d(1, 0, 0)};
  EXPECT_FALSE(SegmentedCurve3d(bent, 3, false).isLinear());
  // Backtracking along the chord is not a segment.
  const Point3d back[3] = {Point3d(0, 0, 0), Point3d(2, 0, 0), Point3d(1, 0, 0)};
  EXPECT_FALSE(SegmentedCurve3d(back, 3, false).isLinear());
}

TEST(SegmentedCurve, SimplifyDropsPointsOnTheWayOnly) {
  const Point3d points[4] = {Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(2, 0, 0),
                             Point3d(2, 1, 0)};
  std::vector<Point3d> kept;
  // The point (1, 0, 0) lies on the way to (2, 0, 0) and is dropped; (2, 0, 0) is a real corner
  // and stays.
  simplifyPoints(points, 4, static_cast<const double*>(nullptr), kept, nullptr);
  ASSERT_EQ(kept.size(), 3u);
  expectPoint(kept[1], 2, 0, 0);

  SegmentedCurve3d bent(points, 4, false);
  // Owning the result is right only because a point can be dropped here, which makes simplify
  // return a new object. For a curve already minimal it returns the curve itself, and this pointer
  // would then delete a local variable.
  std::unique_ptr<Curve3d> simpler(bent.simplify());
  auto* poly = dynamic_cast<SegmentedCurve3d*>(simpler.get());
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(poly->pointCount(), 3u);

  // Already minimal: the same object comes back and must not be deleted.
  EXPECT_EQ(poly->simplify(), poly);

  const Point3d straight[5] = {Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(2, 0, 0),
                               Point3d(3, 0, 0), Point3d(4, 0, 0)};
  SegmentedCurve3d line(straight, 5, false);
  std::unique_ptr<Curve3d> segment(line.simplify());
  auto* s = dynamic_cast<LinearCurve3d*>(segment.get());
  ASSERT_NE(s, nullptr);
  expectPoint(s->start(), 0, 0, 0);
  expectPoint(s->end(), 4, 0, 0);
}

TEST(SegmentedCurve, SimplifyIn2dKeepsUnevenlyParameterisedPoints) {
  const Point2d points[3] = {Point2d(0, 0), Point2d(0.5, 0), Point2d(1, 0)};
  const double uneven[3] = {0, 0.9, 1};
  // The last constructor argument asks for simplification during construction. Without given
  // parameters the chord lengths put the middle point at 0.5, so it is dropped just as with the
  // even array.
  EXPECT_EQ(SegmentedCurve2d(points, 3, uneven, true).pointCount(), 3u);
  const double even[3] = {0, 0.5, 1};
  EXPECT_EQ(SegmentedCurve2d(points, 3, even, true).pointCount(), 2u);
  EXPECT_EQ(SegmentedCurve2d(points, 3, nullptr, true).pointCount(), 2u);
}

TEST(SegmentedCurve, SubCurveIn3dHasChordParameters) {
  const Point3d points[4] = {Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(1, 3, 0),
                             Point3d(2, 3, 0)};
  const SegmentedCurve3d curve(points, 4, false);  // length 5: parameters 0, 0.2, 0.8, 1
  // The cuts lie at lengths 0.5 and 4.5, leaving a piece of length 4. Its inner points are 0.5 and
  // 3.5 along it, hence parameters 0.125 and 0.875.
  std::unique_ptr<Curve3d> part(curve.subCurve(0.1, 0.9));
  auto* p = dynamic_cast<SegmentedCurve3d*>(part.get());
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->pointCount(), 4u);
  expectPoint(p->point(0), 0.5, 0, 0);
  expectPoint(p->point(3), 1.5, 3, 0);
  EXPECT_NEAR(p->paramOf(1), 0.5 / 4, kEps);
  EXPECT_NEAR(p->paramOf(2), 3.5 / 4, kEps);
}

TEST(SegmentedCurve, CoincidentPointsKeepDefinedParameters) {
  // With a total length of zero, dividing by it would give no usable parameter. The middle one of
  // three points gets 0.5 instead, and evaluation still returns the common point.
  const Point3d points[3] = {Point3d(1, 1, 1), Point3d(1, 1, 1), Point3d(1, 1, 1)};
  const SegmentedCurve3d curve(points, 3, false);
  EXPECT_DOUBLE_EQ(curve.paramOf(1), 0.5);
  expectPoint(curve.evaluate(0.3), 1, 1, 1);
  EXPECT_TRUE(curve.isLinear());
}

TEST(SegmentedCurve, FewerThanTwoPointsAreRefused) {
  const Point3d one[1] = {Point3d(0, 0, 0)};
  EXPECT_THROW(SegmentedCurve3d(one, 1, false), std::invalid_argument);
  const Point2d one2d[1] = {Point2d(0, 0)};
  EXPECT_THROW(SegmentedCurve2d(one2d, 1, nullptr, false), std::invalid_argument);
}

TEST(LinearCurve, ProjectionClampsAndShortSegmentsActAsPoints) {
  const LinearCurve2d segment(Point2d(0, 0), Point2d(2, 0));
  double t = 0;
  double distance = 0;
  // The foot at x = 5 is clamped to the end (2, 0), which leaves the offset (3, 4) and so the
  // distance 5. Evaluation of a segment does not clamp, unlike that of a polyline.
  ASSERT_TRUE(segment.project(Point2d(5, 4), t, distance));
  EXPECT_EQ(t, 1.0);
  EXPECT_DOUBLE_EQ(distance, 5.0);
  // Unclamped evaluation lies on the extension.
  expectPoint(segment.evaluate(2), 4, 0);

  // At 0.5e-4 long the segment is projected onto as if it were its start point: t stays 0 even for
  // a query at its far end, and the distance is the full length.
  const LinearCurve3d tiny(Point3d(0, 0, 0), Point3d(0.5e-4, 0, 0));
  ASSERT_TRUE(tiny.project(Point3d(0.5e-4, 0, 0), t, distance));
  EXPECT_EQ(t, 0.0);
  EXPECT_DOUBLE_EQ(distance, 0.5e-4);
}

TEST(LinearCurve, DirectionBoundsAndSubCurve) {
  const LinearCurve3d segment(Point3d(1, 1, 1), Point3d(1, 1, 4));
  const Vector d = segment.direction(0.3, 1, true);
  EXPECT_DOUBLE_EQ(d.z, -1.0);
  EXPECT_DOUBLE_EQ(segment.direction(0.3, 0, false).z, 3.0);
  themath::BoundingBox3<double> box;
  segment.addToBounds(box);
  EXPECT_EQ(box, themath::BoundingBox3<double>(1, 1, 1, 1, 1, 4));

  const LinearCurve2d flat(Point2d(1, 2), Point2d(3, 4));
  // A 2D curve enters the 3D box at z = 0.
  themath::BoundingBox3<double> box2d;
  flat.addToBounds(box2d);
  EXPECT_EQ(box2d, themath::BoundingBox3<double>(1, 2, 0, 3, 4, 0));

  // Parameters outside 0 to 1 extend the segment: z runs from 1 - 3 = -2 to 1 + 2 * 3 = 7.
  std::unique_ptr<Curve3d> part(segment.subCurve(-1, 2));
  auto* s = dynamic_cast<LinearCurve3d*>(part.get());
  ASSERT_NE(s, nullptr);
  expectPoint(s->start(), 1, 1, -2);
  expectPoint(s->end(), 1, 1, 7);
}

}  // namespace segmentedcurve_cases
