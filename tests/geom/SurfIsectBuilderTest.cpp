/*
 * Feeds loose segments to the builder and checks the chains and curves it joins them into. Each
 * segment end carries a 3D point and a parameter pair for either surface, here derived from the
 * point by fixed linear maps, so the expected 2D curves follow from the 3D ones. Segments go in
 * first; then collectChains shows the joined points, or build returns points and curves, with the
 * angle deciding at which turns a chain is split.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geom/LinearCurve.h"
#include "geom/SurfIsectBuilder.h"
#include "support/LogCapture.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace surfisectbuilder_cases {

constexpr double kDeg30 = 0.5235987755983;

// Receives the output of build and owns the curves, which it deletes at the end of the test. Pass
// it by reference: a copy would delete the same curves a second time.
struct Built {
  std::vector<Point3d> points;
  std::vector<Point2d> points1;
  std::vector<Point2d> points2;
  std::vector<Curve3d*> curves;
  std::vector<Curve2d*> curves1;
  std::vector<Curve2d*> curves2;
  ~Built() {
    for (Curve3d* c : curves) delete c;
    for (Curve2d* c : curves1) delete c;
    for (Curve2d* c : curves2) delete c;
  }
  bool from(const SurfIsectBuilder& b, double angle) {
    return b.build(&points, &points1, &points2, &curves, &curves1, &curves2, angle);
  }
};

// uv1 = (x, y), uv2 = (y, z) for every model point.
Point2d uv1Of(const Point3d& p) {
  return Point2d(p.x, p.y);
}
Point2d uv2Of(const Point3d& p) {
  return Point2d(p.y, p.z);
}

void segment(SurfIsectBuilder& b, const Point3d& p0, const Point3d& p1) {
  b.connectLinks(p0, uv1Of(p0), uv2Of(p0), p1, uv1Of(p1), uv2Of(p1));
}

void loop(SurfIsectBuilder& b, const std::vector<Point3d>& pts) {
  for (std::size_t i = 0; i < pts.size(); ++i) segment(b, pts[i], pts[(i + 1) % pts.size()]);
}

// Each 2D curve agrees with its 3D curve at equal parameters.
void expectCompanionsAgree(const Built& r) {
  // A fatal assertion here leaves only this helper; the calling test goes on.
  ASSERT_EQ(r.curves.size(), r.curves1.size());
  ASSERT_EQ(r.curves.size(), r.curves2.size());
  for (std::size_t i = 0; i < r.curves.size(); ++i) {
    ASSERT_NE(r.curves[i], nullptr);
    // Equal parameters are a real demand, since lengths differ between the spaces. The edge
    // (0,0,0) to (2,0,0) shrinks to one point under uv2, yet its end must keep the parameter that
    // the 3D length gives it.
    for (double t : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) {
      const Point3d p = r.curves[i]->evaluate(t);
      const Point2d a = r.curves1[i]->evaluate(t);
      const Point2d c = r.curves2[i]->evaluate(t);
      EXPECT_LT(a.distance(uv1Of(p)), 1e-9) << i << " " << t;
      EXPECT_LT(c.distance(uv2Of(p)), 1e-9) << i << " " << t;
    }
  }
}

TEST(SurfIsectBuilder, EndsWithinTheToleranceMerge) {
  const Point3d a(0, 0, 0), b(1, 0, 0), c(2, 1, 0);
  // The two offsets lie on either side of the 1e-8 merge tolerance: the first joins the segments
  // at a common link, the second leaves two open chains.
  for (double offset : {0.5e-8, 2e-8}) {
    SurfIsectBuilder builder;
    segment(builder, a, b);
    segment(builder, Point3d(1, offset, 0), c);
    std::vector<std::vector<Point3d>> chains;
    std::vector<std::vector<Point2d>> c1, c2;
    std::vector<bool> closed;
    builder.collectChains(nullptr, nullptr, nullptr, chains, c1, c2, closed);
    if (offset < 1e-8) {
      ASSERT_EQ(chains.size(), 1u);
      ASSERT_EQ(chains[0].size(), 3u);
      // The link keeps its first position.
      EXPECT_EQ(chains[0][1].y, 0.0);
    } else {
      EXPECT_EQ(chains.size(), 2u);
    }
    EXPECT_EQ(closed, std::vector<bool>(chains.size(), false));
  }
}

TEST(SurfIsectBuilder, SegmentOnOneLinkIsReportedAndLeavesAPoint) {
  SurfIsectBuilder builder;
  LogCapture capture;
  // The ends are 0.5e-8 apart, so both fall on one link and no segment is made. The message prints
  // six decimals, which is why both points read the same. The link itself remains and comes out of
  // build as a lone point with its two parameter pairs.
  segment(builder, Point3d(1, 2, 3), Point3d(1, 2, 3 + 0.5e-8));
  EXPECT_EQ(capture.messages(),
            "0x23fa Tried to create a segment between identical points (1.000000, 2.000000, "
            "3.000000) -> (1.000000, 2.000000, 3.000000)\n");
  Built r;
  ASSERT_TRUE(r.from(builder, kDeg30));
  EXPECT_EQ(r.points.size(), 1u);
  EXPECT_EQ(r.points1.size(), 1u);
  EXPECT_EQ(r.points2.size(), 1u);
  EXPECT_TRUE(r.curves.empty());
}

TEST(SurfIsectBuilder, RepeatedSegmentAndBranchPoint) {
  SurfIsectBuilder builder;
  const Point3d hub(0, 0, 0);
  segment(builder, hub, Point3d(1, 0, 0));
  // The same segment reversed adds nothing. The hub then has three neighbours, so chains end there
  // instead of running through, which gives three chains of two points.
  segment(builder, Point3d(1, 0, 0), hub);
  segment(builder, hub, Point3d(0, 1, 0));
  segment(builder, Point3d(0, 0, 1), hub);
  std::vector<std::vector<Point3d>> chains;
  std::vector<std::vector<Point2d>> c1, c2;
  std::vector<bool> closed;
  builder.collectChains(nullptr, nullptr, nullptr, chains, c1, c2, closed);
  ASSERT_EQ(chains.size(), 3u);
  for (const auto& chain : chains) {
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_TRUE(chain.front().equals(hub) || chain.back().equals(hub));
  }
  // An empty builder returns false, even with null for the outputs.
  EXPECT_FALSE(SurfIsectBuilder().build(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1));
}

TEST(SurfIsectBuilder, SquareLoopGivesFourSegmentsFromTheFirstCorner) {
  SurfIsectBuilder builder;
  // The loop starts in the middle of an edge on purpose. That point has no turn, so it is no place
  // to split; the corners turn by 90 degrees, more than the 30 allowed. The first curve therefore
  // starts at (1,0,0), and the last runs from (0,0,0) through the starting point back to it.
  loop(builder, {Point3d(0.5, 0, 0), Point3d(1, 0, 0), Point3d(1, 1, 0), Point3d(0, 1, 0),
                 Point3d(0, 0, 0)});
  Built r;
  ASSERT_TRUE(r.from(builder, kDeg30));
  ASSERT_EQ(r.curves.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NE(dynamic_cast<LinearCurve3d*>(r.curves[i]), nullptr);
    EXPECT_NE(dynamic_cast<LinearCurve2d*>(r.curves1[i]), nullptr);
    EXPECT_TRUE(r.curves[i]->evaluate(1).equals(r.curves[(i + 1) % 4]->evaluate(0)));
  }
  EXPECT_TRUE(r.curves[0]->evaluate(0).equals(Point3d(1, 0, 0)));
  expectCompanionsAgree(r);
}

// A loop kept whole (no turn sharper than the angle, or an angle of pi or
// more) is one curve that ends where it starts.
TEST(SurfIsectBuilder, UnsplitLoopComesBackClosed) {
  // Height of an equilateral triangle with side 2. Its corners turn by 120 degrees, about 2.094,
  // which stays below the 2.5 of the first case.
  const double h = std::sqrt(3.0);
  const struct {
    std::vector<Point3d> pts;
    double angle;
  } cases[] = {
      {{Point3d(0, 0, 0), Point3d(2, 0, 0), Point3d(1, h, 0)}, 2.5},
      {{Point3d(0, 0, 0), Point3d(2, 0, 0), Point3d(1, h, 0)}, 3.141592653589793},
      {{Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(1, 1, 1), Point3d(0, 1, 0)}, 4.0},
  };
  for (const auto& c : cases) {
    SurfIsectBuilder builder;
    loop(builder, c.pts);
    Built r;
    ASSERT_TRUE(r.from(builder, c.angle));
    ASSERT_EQ(r.curves.size(), 1u);
    EXPECT_TRUE(r.curves[0]->evaluate(0).equals(r.curves[0]->evaluate(1)));
    EXPECT_TRUE(r.curves[0]->evaluate(0).equals(c.pts[0]));
    expectCompanionsAgree(r);
    // Halfway round the loop by length.
    double total = 0;
    // The modulo adds the closing edge. The parameter is the share of the total length, so the
    // triangle's second point lies at 2 / 6 and that of the last case at 1 / (2 + 2√2), about
    // 0.207.
    for (std::size_t i = 0; i < c.pts.size(); ++i) {
      total += c.pts[i].distance(c.pts[(i + 1) % c.pts.size()]);
    }
    const double first = c.pts[0].distance(c.pts[1]);
    EXPECT_TRUE(r.curves[0]->evaluate(first / total).equals(c.pts[1]));
  }
}

}  // namespace surfisectbuilder_cases
