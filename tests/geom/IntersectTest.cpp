/*
 * Exercises GeomUtil's curve intersection calls in two and three dimensions: whether two curves
 * meet, at which parameters, and what is logged for a pair of kinds that dispatch does not handle.
 * Tabulated cases are written near zero and moved by the at overloads, so the same parameters must
 * come out at the origin and at map coordinates. intersect returns its results in one list per
 * operand, where equal indices belong to the same crossing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "geom/CurveIntersect.h"
#include "geom/Intersect.h"
#include "geom/Line.h"
#include "geom/Line2d.h"
#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/SegmentedCurve2d.h"
#include "geom/SegmentedCurve3d.h"
#include "support/LogCapture.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace intersect_cases {

// Every case runs at the origin and again at real map coordinates.
struct Frame {
  const char* name;
  double x, y;
};
// Doubles near 6e6 lie about 9.3e-10 apart, so in the map frame a 0.5e-8 offset survives as
// roughly five steps and 1e-6 as about a thousand. Much smaller offsets would round away.
constexpr Frame kFrames[] = {{"origin", 0, 0}, {"map", 5e5, 6e6}};

// Parameters agree to well below the tolerances at both places.
constexpr double kParamEps = 1e-9;

struct Case2d {
  const char* name;
  bool aIsLine;  // a is the unbounded line a0 + t·(a1 − a0)
  Point2d a0, a1, b0, b1;
  bool hit;
  // Compared only when hit is true. Each counts from its curve's first point (0) to its second
  // (1); tA may go beyond 1 when a is a line.
  double tA, tB;
};

// In the two touching rows the exact solution lies just past a segment end, at tA = 1 + 0.5e-8 in
// one and tB = -0.5e-8 in the other. Both are further than kParamEps from the listed 1 and 0, so a
// parameter accepted through the tolerance must also be moved onto the end.
const Case2d kCases2d[] = {
    {"segments meeting at a corner", false, {0, 0}, {1, 0}, {1, 0}, {1, 1}, true, 1, 0},
    {"touching within half the tolerance",
     false,
     {0, 0},
     {1, 0},
     {1 + 0.5e-8, 0},
     {1 + 0.5e-8, 1},
     true,
     1,
     0},
    {"a 1e-6 gap misses", false, {0, 0}, {1, 0}, {1 + 1e-6, 0}, {1 + 1e-6, 1}, false, 0, 0},
    {"collinear overlap is not reported", false, {0, 0}, {2, 0}, {1, 0}, {3, 0}, false, 0, 0},
    {"proper crossing", false, {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, 0.5, 0.5},
    {"crossing beyond both ends misses", false, {0, 0}, {1, 0}, {2, -1}, {2, 1}, false, 0, 0},
    {"line against segment", true, {0, 0}, {2, 0}, {1, -1}, {1, 1}, true, 0.5, 0.5},
    {"line touching a segment end", true, {0, 0}, {1, 0}, {3, 0.5e-8}, {3, 1}, true, 3, 0},
    {"line missing a segment", true, {0, 0}, {1, 0}, {3, 1e-6}, {3, 1}, false, 0, 0},
};

// For positions only: a direction is a difference of points, and shifting it would add the frame
// offset to it.
Point2d at(const Frame& f, const Point2d& p) {
  return Point2d(f.x + p.x, f.y + p.y);
}
Point3d at(const Frame& f, const Point3d& p) {
  return Point3d(f.x + p.x, f.y + p.y, p.z);
}

TEST(CurveIntersect2d, EdgeCasesGiveTheSameAnswersAtTheOriginAndAtMapCoordinates) {
  for (const Frame& frame : kFrames) {
    for (const Case2d& c : kCases2d) {
      SCOPED_TRACE(std::string(frame.name) + ": " + c.name);
      const Point2d a0 = at(frame, c.a0);
      const Point2d a1 = at(frame, c.a1);
      // The direction is taken from the unshifted points, so it carries no rounding from the
      // frame, unlike the end points of the segments.
      const Line2d line(a0, c.a1 - c.a0);
      const LinearCurve2d segmentA(a0, a1);
      const Curve2d& a = c.aIsLine ? static_cast<const Curve2d&>(line) : segmentA;
      const LinearCurve2d b(at(frame, c.b0), at(frame, c.b1));

      // No row expects -7, so a hit that leaves a parameter unwritten fails below.
      double tA = -7;
      double tB = -7;
      ASSERT_EQ(GeomUtil::intersectLinear2d(a, b, tA, tB), c.hit);
      if (c.hit) {
        EXPECT_NEAR(tA, c.tA, kParamEps);
        EXPECT_NEAR(tB, c.tB, kParamEps);
      }
      // Exchanged operands give the same intersection, the lists exchanged.
      std::vector<double> la;
      std::vector<double> lb;
      EXPECT_EQ(GeomUtil::intersect(b, a, &lb, &la), c.hit);
      EXPECT_EQ(la.size(), c.hit ? 1u : 0u);
      if (c.hit) {
        EXPECT_NEAR(la[0], c.tA, kParamEps);
        EXPECT_NEAR(lb[0], c.tB, kParamEps);
      }
    }
  }
}

// The second pair meets at (3, 0): three steps of (1, 0) from the origin, and half a step of (0,
// 2) back from (3, 1). The negative t2 shows that lineLine2d applies no segment range.
TEST(CurveIntersect2d, ParallelLinesDoNotMeet) {
  double t1 = 0;
  double t2 = 0;
  EXPECT_FALSE(
      GeomUtil::lineLine2d(Point2d(0, 0), Vector2d(1, 0), Point2d(0, 1), Vector2d(2, 0), t1, t2));
  EXPECT_TRUE(
      GeomUtil::lineLine2d(Point2d(0, 0), Vector2d(1, 0), Point2d(3, 1), Vector2d(0, 2), t1, t2));
  EXPECT_DOUBLE_EQ(t1, 3.0);
  EXPECT_DOUBLE_EQ(t2, -0.5);
}

// The corner (1, 0) ends the first segment and starts the second, so both segments contain the hit
// and a plain segment-by-segment search would list it twice. The line climbs from y = -1 to 0,
// hence its parameter 1.
TEST(CurveIntersect2d, LineThroughAPolylineCornerIsReportedOnce) {
  for (const Frame& frame : kFrames) {
    SCOPED_TRACE(frame.name);
    const Point2d points[3] = {at(frame, {0, 0}), at(frame, {1, 0}), at(frame, {2, 1})};
    const SegmentedCurve2d polyline(points, 3, nullptr, false);
    const Line2d line(at(frame, {1, -1}), Vector2d(0, 1));
    std::vector<double> tLine;
    std::vector<double> uPolyline;
    EXPECT_TRUE(GeomUtil::intersect(line, polyline, &tLine, &uPolyline));
    ASSERT_EQ(uPolyline.size(), 1u);
    EXPECT_NEAR(uPolyline[0], polyline.paramOf(1), kParamEps);
    EXPECT_NEAR(tLine[0], 1.0, kParamEps);
  }
}

// The zigzag and the vee do cross, at (0.5, 0.5) and (1.5, 0.5). False therefore means "not
// handled" here, which only the log line tells apart from "no intersection".
TEST(CurveIntersect2d, DispatchReportsPolylinePairsAndTreatsCollinearPolylinesAsLinear) {
  const Point2d zigzag[3] = {Point2d(0, 0), Point2d(1, 1), Point2d(2, 0)};
  const Point2d vee[3] = {Point2d(0, 1), Point2d(1, 0), Point2d(2, 1)};
  const SegmentedCurve2d a(zigzag, 3, nullptr, false);
  const SegmentedCurve2d b(vee, 3, nullptr, false);
  std::vector<double> la{42};
  LogCapture capture;
  EXPECT_FALSE(GeomUtil::intersect(a, b, &la, nullptr));
  EXPECT_EQ(capture.messages(),
            "GeomUtil::intersect unimplemented for class SegmentedCurve2d-class "
            "SegmentedCurve2d\n");
  EXPECT_THAT(la, testing::ElementsAre(42));

  // A straight polyline is the linear operand, whichever side it is on.
  const Point2d straight[3] = {Point2d(0, 0.5), Point2d(1, 0.5), Point2d(2, 0.5)};
  // Height 0.5 cuts the zigzag halfway along each segment, at x = 0.5 and 1.5. Both polylines have
  // their middle vertex at parameter 0.5, so both lists read 0.25 and 0.75.
  const SegmentedCurve2d s(straight, 3, nullptr, false);
  std::vector<double> ls;
  std::vector<double> lz;
  EXPECT_TRUE(GeomUtil::intersect(a, s, &lz, &ls));
  EXPECT_THAT(
      ls, testing::ElementsAre(testing::DoubleNear(0.25, 1e-12), testing::DoubleNear(0.75, 1e-12)));
  EXPECT_THAT(
      lz, testing::ElementsAre(testing::DoubleNear(0.25, 1e-12), testing::DoubleNear(0.75, 1e-12)));
  // Without lists only the existence is answered.
  EXPECT_TRUE(GeomUtil::intersect(s, a, nullptr, nullptr));
}

// A polyline that keeps its base's class key, and curves of no supported kind.
class TracedPolyline : public SegmentedCurve2d {
 public:
  using SegmentedCurve2d::SegmentedCurve2d;
};

// Not linear, so together with a segment it gives dispatch one linear operand and a partner it has
// no case for. The other overrides are minimal bodies that make the class instantiable.
class Arc2d : public Curve2d {
 public:
  bool isLinear() const override { return false; }
  themath::BoundingBox3<double>& addToBounds(themath::BoundingBox3<double>& box) const override {
    return box;
  }
  Point2d evaluate(double t) const override { return Point2d(std::cos(t), std::sin(t)); }
  bool project(const Point2d&, double&, double&) const override { return false; }
  Vector2d direction(double, int, bool) const override { return Vector2d(0, 1); }
  Curve2d* subCurve(double, double) const override { return nullptr; }
};

class Arc3d : public Curve3d {
 public:
  bool isLinear() const override { return false; }
  themath::BoundingBox3<double>& addToBounds(themath::BoundingBox3<double>& box) const override {
    return box;
  }
  Point3d evaluate(double t) const override { return Point3d(std::cos(t), std::sin(t), 0); }
  bool project(const Point3d&, double&, double&) const override { return false; }
  Vector direction(double, int, bool) const override { return Vector(0, 1, 0); }
  Curve3d* subCurve(double, double) const override { return nullptr; }
};

// Unsupported pairs name each operand by its own class, not by the class key
// it answers (a subclass keeps its base's key), and a template instance by
// the name it is declared under.
TEST(CurveDispatch, UnsupportedPairsNameTheOperandsRunTimeClasses) {
  const Point2d zigzag[3] = {Point2d(0, 0), Point2d(1, 1), Point2d(2, 0)};
  const TracedPolyline traced(zigzag, 3, nullptr, false);
  const SegmentedCurve2d plain(zigzag, 3, nullptr, false);
  const LinearCurve2d segment(Point2d(0, 0), Point2d(1, 0));
  const LinearCurve3d segment3(Point3d(0, 0, 0), Point3d(1, 0, 0));
  const Arc2d arc;
  const Arc3d arc3;
  // Precondition for the first row: only because the key differs from the run-time class does the
  // logged name show which of the two was used.
  ASSERT_STREQ(traced.className(), "class SegmentedCurve2d");
  // Must match the enclosing namespace, since the logged class names are qualified.
  const std::string anon = "class intersect_cases::";
  const struct {
    std::function<bool()> call;
    // Compared in full, newline included, with the operands in call order. The 2D overload joins
    // the names with a hyphen, the 3D one with "and".
    std::string line;
  } cases[] = {
      {[&] { return GeomUtil::intersect(traced, plain, nullptr, nullptr); },
       "GeomUtil::intersect unimplemented for " + anon + "TracedPolyline-class SegmentedCurve2d\n"},
      {[&] { return GeomUtil::intersect(segment, arc, nullptr, nullptr); },
       "GeomUtil::intersect unimplemented for class LinearCurve2d-" + anon + "Arc2d\n"},
      {[&] { return GeomUtil::intersect(arc3, segment3, nullptr, nullptr); },
       "GeomUtil::intersect unimplemented for " + anon + "Arc3d and class LinearCurve3d\n"},
  };
  for (const auto& c : cases) {
    LogCapture capture;
    EXPECT_FALSE(c.call());
    EXPECT_EQ(capture.messages(), c.line);
  }
}

struct Case3d {
  const char* name;
  Point3d a0;
  Vector dA;
  Point3d b0;
  Vector dB;
  bool hit;
  double tA, tB;
};

// The near-touching rows are separated along z, which at leaves unshifted, so their gaps are
// identical in both frames. In the slanted row both lines reach (1, 1, 1): 0.5 · (2, 2, 2), and
// (1, 0, 1) + 0.5 · (0, 2, 0).
const Case3d kLines3d[] = {
    {"crossing", {0, 0, 0}, {1, 0, 0}, {0.5, -1, 0}, {0, 1, 0}, true, 0.5, 1},
    {"passing within half the tolerance",
     {0, 0, 0},
     {1, 0, 0},
     {0.5, -1, 0.5e-8},
     {0, 1, 0},
     true,
     0.5,
     1},
    {"skew 1e-6 apart", {0, 0, 0}, {1, 0, 0}, {0.5, -1, 1e-6}, {0, 1, 0}, false, 0, 0},
    {"parallel", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 0, 0}, false, 0, 0},
    {"slanted", {0, 0, 0}, {2, 2, 2}, {1, 0, 1}, {0, 2, 0}, true, 0.5, 0.5},
};

TEST(CurveIntersect3d, LinesMeetWithinThePointToleranceAtBothPlaces) {
  for (const Frame& frame : kFrames) {
    for (const Case3d& c : kLines3d) {
      SCOPED_TRACE(std::string(frame.name) + ": " + c.name);
      double tA = -7;
      double tB = -7;
      ASSERT_EQ(GeomUtil::lineLine3d(at(frame, c.a0), c.dA, at(frame, c.b0), c.dB, tA, tB), c.hit);
      if (c.hit) {
        EXPECT_NEAR(tA, c.tA, kParamEps);
        EXPECT_NEAR(tB, c.tB, kParamEps);
      }
    }
  }
}

// Extended, a would reach shortB at (2, 0, 0) with parameter 2, while shortB is met at 0.5. One
// parameter out of range is enough for a miss.
TEST(CurveIntersect3d, SegmentsNeedBothParametersInRangeButLinesDoNot) {
  for (const Frame& frame : kFrames) {
    SCOPED_TRACE(frame.name);
    const LinearCurve3d a(at(frame, {0, 0, 0}), at(frame, {1, 0, 0}));
    const LinearCurve3d shortB(at(frame, {2, -1, 0}), at(frame, {2, 1, 0}));
    EXPECT_FALSE(GeomUtil::intersect(a, shortB, nullptr, nullptr));
    const Line line(at(frame, {2, -1, 0}), Vector(0, 2, 0));
    std::vector<double> la;
    std::vector<double> lb;
    EXPECT_FALSE(GeomUtil::intersect(a, line, &la, &lb));
    const Line along(at(frame, {0, 0, 0}), Vector(1, 0, 0));
    // With the first operand unbounded, parameter 2 counts. The lists were already passed to the
    // failed call above and must now hold exactly one entry each.
    EXPECT_TRUE(GeomUtil::intersect(along, shortB, &la, &lb));
    EXPECT_THAT(la, testing::ElementsAre(testing::DoubleNear(2, kParamEps)));
    EXPECT_THAT(lb, testing::ElementsAre(testing::DoubleNear(0.5, kParamEps)));
  }
}

TEST(CurveIntersect3d, LineAgainstPolylineInEitherOrder) {
  for (const Frame& frame : kFrames) {
    SCOPED_TRACE(frame.name);
    const Point3d points[3] = {at(frame, {0, 0, 0}), at(frame, {1, 0, 0}), at(frame, {1, 1, 0})};
    const SegmentedCurve3d polyline(points, 3, false);
    // At y = 0.5 the line meets the second segment at (1, 0.5, 0), halfway along it, so the
    // polyline parameter is 0.5 + 0.5 / 2 = 0.75. The line starts at x = 0 with a unit step, which
    // gives 1.
    const Line line(at(frame, {0, 0.5, 0}), Vector(1, 0, 0));
    std::vector<double> lLine;
    std::vector<double> lPoly;
    EXPECT_TRUE(GeomUtil::intersect(polyline, line, &lPoly, &lLine));
    EXPECT_THAT(lPoly, testing::ElementsAre(testing::DoubleNear(0.75, kParamEps)));
    EXPECT_THAT(lLine, testing::ElementsAre(testing::DoubleNear(1, kParamEps)));
  }
}

TEST(CurveIntersect3d, PolylinesSharingACornerCrossOnlyWhenTheyDoNotRunTogether) {
  for (const Frame& frame : kFrames) {
    SCOPED_TRACE(frame.name);
    const Point3d aPoints[3] = {at(frame, {0, 0, 0}), at(frame, {1, 0, 0}), at(frame, {1, 1, 0})};
    const SegmentedCurve3d a(aPoints, 3, false);

    // Leaves the corner (1, 0, 0) along the same two directions as a.
    const Point3d together[3] = {at(frame, {-1, 0, 0}), at(frame, {1, 0, 0}), at(frame, {1, 2, 0})};
    std::vector<double> la;
    std::vector<double> lb;
    EXPECT_FALSE(GeomUtil::intersect(a, SegmentedCurve3d(together, 3, false), &la, &lb));
    EXPECT_TRUE(la.empty());

    // Passes through the corner in other directions: one crossing, although
    // the corner is a point of both polylines.
    const Point3d across[3] = {at(frame, {2, -1, 0}), at(frame, {1, 0, 0}), at(frame, {0, 1, 0})};
    // All four segment pairs touch at the corner, yet one entry is due. The second polyline
    // arrives from outside the bend of a and leaves into it, and the corner is the middle vertex
    // of both, hence 0.5.
    EXPECT_TRUE(GeomUtil::intersect(a, SegmentedCurve3d(across, 3, false), &la, &lb));
    EXPECT_THAT(la, testing::ElementsAre(testing::DoubleNear(0.5, kParamEps)));
    EXPECT_THAT(lb, testing::ElementsAre(testing::DoubleNear(0.5, kParamEps)));
  }
}

// The curves meet at (1, 0, 0), halfway along both first segments, and at (2, 1, 0), halfway along
// both second ones. Unlike two bent 2D polylines, this pair is handled. Small coordinates permit
// the tighter 1e-12.
TEST(CurveIntersect3d, PolylinesCrossingInsideSegments) {
  const Point3d aPoints[3] = {Point3d(0, 0, 0), Point3d(2, 0, 0), Point3d(2, 2, 0)};
  const Point3d bPoints[3] = {Point3d(1, -1, 0), Point3d(1, 1, 0), Point3d(3, 1, 0)};
  const SegmentedCurve3d a(aPoints, 3, false);
  const SegmentedCurve3d b(bPoints, 3, false);
  std::vector<double> la;
  std::vector<double> lb;
  EXPECT_TRUE(GeomUtil::intersect(a, b, &la, &lb));
  EXPECT_THAT(
      la, testing::ElementsAre(testing::DoubleNear(0.25, 1e-12), testing::DoubleNear(0.75, 1e-12)));
  EXPECT_THAT(
      lb, testing::ElementsAre(testing::DoubleNear(0.25, 1e-12), testing::DoubleNear(0.75, 1e-12)));
  EXPECT_TRUE(GeomUtil::intersect(a, b, nullptr, nullptr));
}

}  // namespace intersect_cases
