#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "geom/ExpectGeometry.h"
#include "geom/LinearCurve2d.h"
#include "geom/PointInFace.h"
#include "support/LogCapture.h"
#include "support/LoopTrim.h"
#include "themath/RandomNumberGenerator.h"

namespace {

using expectgeom::expectPoint;

// A loop trim that counts its searches, to tell whether a ray was cast.
class CountingTrim : public LoopTrim {
 public:
  void search(const Test& test, const Callback& callback) override {
    ++searches;
    LoopTrim::search(test, callback);
  }
  int searches = 0;
};

void addSquare(LoopTrim& trim, double size) {
  trim.addPolygon({Point2d(0, 0), Point2d(size, 0), Point2d(size, size), Point2d(0, size)});
}

// The directions pointInFace draws, in order.
std::vector<Vector2d> rayDirections(int count) {
  GeomUtil::resetRandom();
  std::vector<Vector2d> directions;
  for (int i = 0; i < count; ++i) directions.push_back(randomDirection2d());
  return directions;
}

// A small closed triangle with a corner on the ray from p along d: that ray
// passes through curve end points, every other ray crosses it twice or not.
void addSpike(LoopTrim& trim, const Point2d& p, const Vector2d& d) {
  const Point2d tip = p + d * 0.3;
  const Vector2d across(-d.y, d.x);
  trim.addPolygon({tip, tip + d * 0.05 + across * 0.02, tip + (d * 0.05 - across * 0.02)});
}

std::string failedLine(int i, const Point2d& p, const Vector2d& d) {
  char line[200];
  std::snprintf(line, sizeof line,
                "point_in_face failed at iteration %d with point (%g, %g) and random search "
                "vector, (%g, %g)\n",
                i, p.x, p.y, d.x, d.y);
  return line;
}

TEST(PointInFaceTest, UnitSquareInsideOutsideAndBoundary) {
  CountingTrim trim;
  addSquare(trim, 1.0);
  struct Case {
    Point2d p;
    bool inside;
    bool onBoundary;
  };
  const Case cases[] = {
      {Point2d(0.5, 0.5), true, false},  {Point2d(0.25, 0.9), true, false},
      {Point2d(0.5, 0.0), true, true},   {Point2d(1.0, 0.3), true, true},
      {Point2d(1.5, 0.5), false, false}, {Point2d(-0.2, 0.5), false, false},
  };
  for (const Case& c : cases) {
    bool onBoundary = !c.onBoundary;
    const std::optional<bool> inside = GeomUtil::pointInFace(trim, c.p, &onBoundary);
    ASSERT_TRUE(inside.has_value()) << c.p.x << ", " << c.p.y;
    EXPECT_EQ(*inside, c.inside) << c.p.x << ", " << c.p.y;
    EXPECT_EQ(onBoundary, c.onBoundary) << c.p.x << ", " << c.p.y;
  }
  // Outside the trim's box the answer comes without a ray.
  trim.searches = 0;
  EXPECT_EQ(GeomUtil::pointInFace(trim, Point2d(1.5, 0.5)), false);
  EXPECT_EQ(trim.searches, 0);
  EXPECT_EQ(GeomUtil::pointInFace(trim, Point2d(0.5, 0.5)), true);
  EXPECT_EQ(trim.searches, 1);
}

TEST(PointInFaceTest, EmptyTrimHasNothingInside) {
  LoopTrim trim;
  EXPECT_EQ(GeomUtil::pointInFace(trim, Point2d(0, 0)), false);
}

TEST(PointInFaceTest, RayThroughAnEndPointIsRetriedWithTheNextDirection) {
  const Point2d p(0.5, 0.5);
  const std::vector<Vector2d> d = rayDirections(2);
  LoopTrim trim;
  addSquare(trim, 1.0);
  addSpike(trim, p, d[0]);
  for (int call = 0; call < 2; ++call) {
    LogCapture capture;
    bool onBoundary = true;
    const std::optional<bool> inside = GeomUtil::pointInFace(trim, p, &onBoundary);
    // Every call draws the same directions.
    EXPECT_EQ(capture.messages(), failedLine(0, p, d[0]));
    EXPECT_EQ(inside, true);
    EXPECT_FALSE(onBoundary);
  }
}

TEST(PointInFaceTest, DegenerateTrimFailsVisiblyAfterFifteenRays) {
  const Point2d p(0.5, 0.5);
  const std::vector<Vector2d> d = rayDirections(15);
  LoopTrim trim;
  addSquare(trim, 1.0);
  for (const Vector2d& di : d) addSpike(trim, p, di);
  std::string expected;
  for (int i = 0; i < 15; ++i) expected += failedLine(i, p, d[i]);
  expected += "point_in_face failed!\n";
  LogCapture capture;
  bool onBoundary = true;
  const std::optional<bool> inside = GeomUtil::pointInFace(trim, p, &onBoundary);
  EXPECT_EQ(capture.messages(), expected);
  // Not "outside": the caller can tell that the point was not classified.
  EXPECT_FALSE(inside.has_value());
  EXPECT_TRUE(onBoundary);
}

TEST(PointInFaceTest, RayCrossingsCountsBoundaryCrossings) {
  LoopTrim trim;
  addSquare(trim, 4.0);
  trim.addPolygon({Point2d(1, 1), Point2d(1, 3), Point2d(3, 3), Point2d(3, 1)});
  struct Case {
    Point2d p;
    bool inside;
  };
  const Case cases[] = {{Point2d(0.5, 2), true}, {Point2d(2, 2), false}, {Point2d(3.5, 0.7), true}};
  for (const Case& c : cases) {
    bool inside = !c.inside;
    bool onBoundary = true;
    ASSERT_TRUE(GeomUtil::rayCrossings(trim, c.p, Vector2d(0.6, 0.8), inside, onBoundary));
    EXPECT_EQ(inside, c.inside) << c.p.x << ", " << c.p.y;
    EXPECT_FALSE(onBoundary);
  }
  // Along y = 1 the ray from (0.5, 1) passes the hole's corners.
  bool inside = false;
  bool onBoundary = false;
  EXPECT_FALSE(GeomUtil::rayCrossings(trim, Point2d(0.5, 1), Vector2d(1, 0), inside, onBoundary));
}

// Near a corner of a long edge: a ray passing the corner within the point
// tolerance cannot count there, and one meeting the edge just beyond it can.
// Ends are distances: a share of a 1000-long edge's parameter would fail
// rays 1e-5 from its corner, and a hit beside the ray says nothing about the
// point's own distance to the curve.
TEST(PointInFaceTest, RaysNearACornerOfALongEdge) {
  LoopTrim trim;
  addSquare(trim, 1000.0);
  const Vector2d d(0.6, 0.8);
  const Vector2d n(-0.8, 0.6);
  struct Case {
    const char* what;
    Point2d p;
    Vector2d ray;
    bool counted;  // the ray decides
    bool inside;
    bool onBoundary;
  };
  const Case cases[] = {
      // 1.02e-8 outside the corner, the ray passing it 3e-9 away and 9.75e-9
      // on: neither on the boundary nor a count through the corner.
      {"passes the corner", Point2d(0, 0) + d * -0.975e-8 + n * 0.3e-8, d, false, false, false},
      // 3.7e-8 above the bottom edge, 2e-6 from the corner: the ray down
      // meets the edge 2e-6 from its end.
      {"meets the edge near its end", Point2d(2e-6, 3.7e-8), Vector2d(0.1, -1), true, true, false},
      {"starts within the tolerance", Point2d(-0.6e-8, -0.6e-8), d, true, true, true},
  };
  for (const Case& c : cases) {
    Vector2d ray = c.ray;
    ray.normalize();
    bool inside = !c.inside;
    bool onBoundary = !c.onBoundary;
    EXPECT_EQ(GeomUtil::rayCrossings(trim, c.p, ray, inside, onBoundary), c.counted) << c.what;
    if (c.counted) {
      EXPECT_EQ(inside, c.inside) << c.what;
      EXPECT_EQ(onBoundary, c.onBoundary) << c.what;
    }
    LogCapture capture;
    onBoundary = !c.onBoundary;
    EXPECT_EQ(GeomUtil::pointInFace(trim, c.p, &onBoundary), c.inside) << c.what;
    EXPECT_EQ(onBoundary, c.onBoundary) << c.what;
    capture.messages();
  }
}

TEST(PointInFaceTest, FindPointInFaceHalfwayToTheOppositeSide) {
  LoopTrim unit;
  addSquare(unit, 1.0);
  const std::optional<Point2d> p = GeomUtil::findPointInFace(unit);
  ASSERT_TRUE(p.has_value());
  expectPoint(*p, 0.5, 0.5);

  LoopTrim big;
  addSquare(big, 10.0);
  const std::optional<Point2d> q = GeomUtil::findPointInFace(big, big.loops()[0][1]);
  ASSERT_TRUE(q.has_value());
  expectPoint(*q, 5.0, 5.0);
}

// A loop that runs clockwise in the surface's parameters (a piece of a face
// lying against its surface's normal): the left side of each curve is
// outside, and the point is found on the right side. The sliver is the
// piece a plane 4.4e-7 beside a box corner cut off the corner; its point
// was searched for outside and not found, and the merge refused the piece.
TEST(PointInFaceTest, FindPointInFaceOfAClockwiseLoop) {
  const std::vector<std::vector<Point2d>> loops = {
      {Point2d(0, 0), Point2d(0, 1), Point2d(1, 1), Point2d(1, 0)},
      {Point2d(302.26395247190561, 225.00675704759504),
       Point2d(302.26395158239313, 225.00675704759504),
       Point2d(302.26395208018573, 225.00677259416372)},
  };
  for (const std::vector<Point2d>& loop : loops) {
    LoopTrim trim;
    trim.addPolygon(loop);
    for (std::size_t k = 0; k < loop.size(); ++k) {
      SCOPED_TRACE("from side " + std::to_string(k) + " of a loop of " +
                   std::to_string(loop.size()));
      const std::optional<Point2d> p = GeomUtil::findPointInFace(trim, trim.loops()[0][k]);
      ASSERT_TRUE(p.has_value());
      bool onBoundary = true;
      EXPECT_EQ(GeomUtil::pointInFace(trim, *p, &onBoundary), true);
      EXPECT_FALSE(onBoundary);
    }
  }
}

TEST(PointInFaceTest, ExcludedPointsMoveTheCandidateAlongTheRay) {
  LoopTrim trim;
  addSquare(trim, 10.0);
  // The crossing lies 10 away: each try moves the candidate by 1e-8 of it.
  const std::vector<Point2d> one{Point2d(5, 5)};
  const std::optional<Point2d> p = GeomUtil::findPointInFace(trim, nullptr, &one);
  ASSERT_TRUE(p.has_value());
  EXPECT_NEAR(p->x, 5.0, 1e-12);
  EXPECT_NEAR(p->y, 5.0 + 1e-7, 1e-12);

  std::vector<Point2d> all;
  for (int i = 0; i < 100; ++i) all.emplace_back(5.0, 5.0 + i * 1e-7);
  LogCapture capture;
  EXPECT_FALSE(GeomUtil::findPointInFace(trim, nullptr, &all).has_value());
  EXPECT_EQ(capture.messages(), "0x9223fa3 Could not find point in face\n");
}

TEST(PointInFaceTest, FindPointInFaceFailuresAreNotPoints) {
  LoopTrim empty;
  LogCapture capture;
  EXPECT_FALSE(GeomUtil::findPointInFace(empty).has_value());
  EXPECT_EQ(capture.messages(), "Could not find start curve\n");

  // A lone segment: the ray from its middle meets nothing, and no point at
  // half the largest double along it is offered.
  LoopTrim open;
  open.addLoop({new LinearCurve2d(Point2d(0, 0), Point2d(1, 0))});
  LogCapture again;
  EXPECT_FALSE(GeomUtil::findPointInFace(open).has_value());
  EXPECT_EQ(again.messages(), "0x9223fa3 Could not find point in face\n");
}

}  // namespace

// A face whose boundary edge has no curve on it (its search reports a null
// curve, as the topology's curve searcher does for such an edge): no point can
// be classified or found, and nothing dereferences the missing curve.
TEST(PointInFaceTest, MissingBoundaryCurveLeavesThePointUnclassified) {
  class GapTrim : public LoopTrim {
   public:
    void search(const Test& test, const Callback& callback) override {
      LoopTrim::search(test, callback);
      Curve2d* missing = nullptr;
      callback(missing, themath::SearchEnums::Containment::Inside);
    }
  } trim;
  addSquare(trim, 1.0);
  LogCapture capture;
  bool onBoundary = false;
  EXPECT_FALSE(GeomUtil::pointInFace(trim, Point2d(0.5, 0.5), &onBoundary).has_value());
  EXPECT_FALSE(GeomUtil::findPointInFace(trim).has_value());
  EXPECT_NE(capture.messages(), "");
}
