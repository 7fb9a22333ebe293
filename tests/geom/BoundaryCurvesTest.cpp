/*
 * Checks how a triangle mesh's outline is turned into 3D curves and matching 2D parameter curves,
 * and how a point list is cut into runs where it turns too far. The mesh tests build a surface,
 * let boundaryCurves fill an Outline, and pass that to shared checks for agreement and closure.
 * The run tests call SurfIsectBuilder directly: splitAtTurns yields a start index and point
 * counts, from which makeRunCurve2d and makeRunCurve3d build the curves one run at a time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "geom/ExpectGeometry.h"
#include "geom/LinearCurve.h"
#include "geom/MeshFixtures.h"
#include "geom/SegmentedCurve.h"
#include "geom/SurfIsectBuilder.h"
#include "geom/TriangulatedSurface.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace boundarycurves_cases {

using expectgeom::expectPoint;

constexpr double kDeg30 = 0.5235987755983;

// Owns the curves boundaryCurves hands out. Entry i of params belongs to entry i of curves, and
// loops holds the index of each loop's first curve. Pass it by reference: a copy would delete the
// same curves again.
struct Outline {
  std::vector<Curve3d*> curves;
  std::vector<Curve2d*> params;
  std::vector<std::size_t> loops;
  ~Outline() {
    for (Curve3d* c : curves) delete c;
    for (Curve2d* c : params) delete c;
  }
};

// Takes x and y as the parameters and drops z, which is what lets expectCompanionsAgree compare
// the two kinds of curve directly.
std::unique_ptr<TriangulatedSurface> mesh(const std::vector<Point3d>& positions,
                                          const std::vector<std::uint64_t>& indices) {
  std::vector<Point2d> uvs;
  for (const Point3d& p : positions) uvs.emplace_back(p.x, p.y);
  return std::make_unique<TriangulatedSurface>(positions.data(), uvs.data(), positions.size(),
                                               indices.data(), indices.size());
}

// Flat meshes with parameters equal to x and y: each 2D curve must pass
// through the (x, y) of its 3D curve at the same parameter.
void expectCompanionsAgree(const Outline& o) {
  // A failed ASSERT leaves only this helper, not the calling test, but it keeps the loop below
  // from indexing past params.
  ASSERT_EQ(o.curves.size(), o.params.size());
  for (std::size_t i = 0; i < o.curves.size(); ++i) {
    // The inner samples matter: two curves can share both ends and still run at different speeds
    // between them.
    for (double t : {0.0, 0.25, 0.5, 0.8, 1.0}) {
      const Point3d p = o.curves[i]->evaluate(t);
      const Point2d q = o.params[i]->evaluate(t);
      EXPECT_NEAR(p.x, q.x, 1e-9) << "curve " << i << " t " << t;
      EXPECT_NEAR(p.y, q.y, 1e-9) << "curve " << i << " t " << t;
    }
  }
}

// Consecutive curves of each loop join, and each loop ends where it starts.
void expectLoopsClosed(const Outline& o) {
  for (std::size_t l = 0; l < o.loops.size(); ++l) {
    const std::size_t first = o.loops[l];
    // The last loop has no successor, so it runs to the end of curves. With loops {0, 4} and 8
    // curves the ranges are 0 to 3 and 4 to 7.
    const std::size_t end = l + 1 < o.loops.size() ? o.loops[l + 1] : o.curves.size();
    // An empty loop must stop here, since end - 1 below would no longer lie in the loop.
    ASSERT_LT(first, end);
    // A loop of one curve skips this and is checked below against its own start.
    for (std::size_t i = first; i + 1 < end; ++i) {
      EXPECT_TRUE(o.curves[i]->evaluate(1.0).equals(o.curves[i + 1]->evaluate(0.0)));
    }
    EXPECT_TRUE(o.curves[end - 1]->evaluate(1.0).equals(o.curves[first]->evaluate(0.0)));
  }
}

TEST(BoundaryCurves, SingleTriangleGivesThreeSegmentsFromTheFirstCorner) {
  // The corners turn by about 153, 117 and 90 degrees, all above the limit, so every edge becomes
  // its own curve.
  auto s = mesh({Point3d(0, 0, 0), Point3d(2, 0, 0), Point3d(0, 1, 0)}, {0, 1, 2});
  Outline o;
  s->boundaryCurves(o.curves, o.params, o.loops, kDeg30);
  ASSERT_EQ(o.curves.size(), 3u);
  EXPECT_EQ(o.loops, std::vector<std::size_t>{0});
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NE(dynamic_cast<LinearCurve3d*>(o.curves[i]), nullptr);
    EXPECT_NE(dynamic_cast<LinearCurve2d*>(o.params[i]), nullptr);
  }
  expectPoint(o.curves[0]->evaluate(0.0), 0, 0, 0);
  expectPoint(o.curves[0]->evaluate(1.0), 2, 0, 0);
  expectPoint(o.curves[2]->evaluate(1.0), 0, 0, 0);
  expectCompanionsAgree(o);
  expectLoopsClosed(o);
}

// A loop that never turns by more than the angle is one curve that goes
// round and ends at its start, with parameters over the whole loop.
TEST(BoundaryCurves, LoopWithoutTurnIsOneClosedCurve) {
  // The triangle is equilateral, so each corner turns 120 degrees, about 2.094 radians, which is
  // below all three limits. The last limit exceeds pi, the largest angle two directions can form.
  for (double angle : {2.5, 3.141592653589793, 4.0}) {
    auto s = mesh({Point3d(0, 0, 0), Point3d(2, 0, 0), Point3d(1, std::sqrt(3.0), 0)}, {0, 1, 2});
    Outline o;
    s->boundaryCurves(o.curves, o.params, o.loops, angle);
    ASSERT_EQ(o.curves.size(), 1u) << angle;
    auto* poly = dynamic_cast<SegmentedCurve3d*>(o.curves[0]);
    ASSERT_NE(poly, nullptr);
    // Three corners plus the first one again, which closes the curve.
    EXPECT_EQ(poly->pointCount(), 4u);
    auto* poly2 = dynamic_cast<SegmentedCurve2d*>(o.params[0]);
    ASSERT_NE(poly2, nullptr);
    // The three sides have equal length, so the corners fall at thirds of the parameter range.
    EXPECT_NEAR(poly2->paramOf(1), 1.0 / 3, 1e-12);
    EXPECT_NEAR(poly2->paramOf(2), 2.0 / 3, 1e-12);
    expectCompanionsAgree(o);
    expectLoopsClosed(o);
  }
}

TEST(BoundaryCurves, StraightSidesOfAGridGiveOneCurveEach) {
  // Both sizes must give the same four curves: points along a straight side must not start a new
  // one.
  for (int n : {1, 4}) {
    auto s = meshfix::flatGrid(n);
    Outline o;
    s->boundaryCurves(o.curves, o.params, o.loops, kDeg30);
    ASSERT_EQ(o.curves.size(), 4u) << n;
    EXPECT_EQ(o.loops, std::vector<std::size_t>{0});
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NE(dynamic_cast<LinearCurve3d*>(o.curves[i]), nullptr);
      EXPECT_NE(dynamic_cast<LinearCurve2d*>(o.params[i]), nullptr);
    }
    expectCompanionsAgree(o);
    expectLoopsClosed(o);
  }
}

TEST(BoundaryCurves, MeshWithAHoleGivesTwoLoops) {
  // A 3 × 3 grid without its middle cell.
  std::vector<Point3d> pts;
  for (int j = 0; j <= 3; ++j) {
    for (int i = 0; i <= 3; ++i) pts.emplace_back(i, j, 0);
  }
  std::vector<std::uint64_t> idx;
  auto at = [](int i, int j) { return static_cast<std::uint64_t>(j * 4 + i); };
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      if (i == 1 && j == 1) continue;
      // Both triangles wind counter-clockwise and run along their shared diagonal in opposite
      // directions, so the diagonal is not part of the boundary.
      idx.insert(idx.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      idx.insert(idx.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  auto s = mesh(pts, idx);
  Outline o;
  s->boundaryCurves(o.curves, o.params, o.loops, kDeg30);
  ASSERT_EQ(o.loops.size(), 2u);
  EXPECT_EQ(o.loops[0], 0u);
  // The outer square and the hole have four corners each, so the second loop starts at curve 4
  // whichever of them comes first.
  EXPECT_EQ(o.loops[1], 4u);
  EXPECT_EQ(o.curves.size(), 8u);
  expectCompanionsAgree(o);
  expectLoopsClosed(o);
}

TEST(BoundaryCurves, TrianglesSharingOnlyAVertexGiveTwoLoops) {
  // Two boundary edges leave vertex 0. The walk must close each triangle on its own rather than
  // join all six edges into one loop.
  auto s = mesh(
      {Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(0, 1, 0), Point3d(-1, 0, 0), Point3d(0, -1, 0)},
      {0, 1, 2, 0, 3, 4});
  Outline o;
  s->boundaryCurves(o.curves, o.params, o.loops, kDeg30);
  EXPECT_EQ(o.loops, (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(o.curves.size(), 6u);
  expectLoopsClosed(o);
}

TEST(BoundaryCurves, BoundaryTouchingItselfSplitsAtTheVertex) {
  // A 3 × 3 grid without cells (1, 1) and (2, 2): the hole and the notch
  // meet at vertex (2, 2), so the one boundary loop passes it twice.
  std::vector<Point3d> pts;
  for (int j = 0; j <= 3; ++j) {
    for (int i = 0; i <= 3; ++i) pts.emplace_back(i, j, 0);
  }
  auto at = [](int i, int j) { return static_cast<std::uint64_t>(j * 4 + i); };
  std::vector<std::uint64_t> idx;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      if (i == j && i > 0) continue;
      idx.insert(idx.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      idx.insert(idx.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  auto s = mesh(pts, idx);
  Outline o;
  s->boundaryCurves(o.curves, o.params, o.loops, kDeg30);
  // One loop means the walk arrives from (3, 2), goes round the hole by (2, 1), (1, 1) and (1, 2),
  // and leaves for (2, 3). Pairing the edges at (2, 2) the other way would give the hole a loop of
  // its own.
  ASSERT_EQ(o.loops.size(), 1u);
  expectCompanionsAgree(o);
  expectLoopsClosed(o);
  // Each of the two passes turns 90 degrees at the vertex, so each must end one curve there and
  // start another.
  int endAtVertex = 0;
  int startAtVertex = 0;
  for (Curve3d* c : o.curves) {
    if (c->evaluate(1.0).equals(Point3d(2, 2, 0))) ++endAtVertex;
    if (c->evaluate(0.0).equals(Point3d(2, 2, 0))) ++startAtVertex;
  }
  EXPECT_EQ(endAtVertex, 2);
  EXPECT_EQ(startAtVertex, 2);
}

TEST(BoundaryCurves, ClosedMeshGivesNothing) {
  // A tetrahedron whose every edge is used by two faces in opposite directions, which leaves no
  // boundary edge.
  auto s = mesh({Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(0, 1, 0), Point3d(0, 0, 1)},
                {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2});
  Outline o;
  s->boundaryCurves(o.curves, o.params, o.loops, kDeg30);
  EXPECT_TRUE(o.curves.empty());
  EXPECT_TRUE(o.loops.empty());
}

TEST(BoundaryCurves, DegenerateMeshesEndWithoutCrashing) {
  // Zero-area triangles, a triangle repeated, and an edge used by three
  // triangles: the walk ends and every curve it gives is well formed.
  const std::vector<std::vector<std::uint64_t>> cases = {
      {0, 0, 0}, {0, 1, 1}, {0, 1, 2, 0, 1, 2}, {0, 1, 2, 1, 0, 3, 0, 1, 3}, {0, 1, 2, 2, 1, 0}};
  for (const auto& idx : cases) {
    auto s = mesh({Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(0, 1, 0), Point3d(0, -1, 0)}, idx);
    Outline o;
    s->boundaryCurves(o.curves, o.params, o.loops, kDeg30);
    EXPECT_EQ(o.curves.size(), o.params.size());
    for (Curve3d* c : o.curves) EXPECT_NE(c, nullptr);
    // Looser than expectLoopsClosed, which demands at least one curve per loop: here a start equal
    // to the curve count passes.
    for (std::size_t start : o.loops) EXPECT_LE(start, o.curves.size());
  }
}

TEST(SplitAtTurns, SquareLoopGivesFourStraightRunsFromTheFirstCorner) {
  // The list begins in the middle of the bottom side and does not repeat its first point, so the
  // start has to move on to the corner at index 1.
  const std::vector<Point3d> pts = {Point3d(0.5, 0, 0), Point3d(1, 0, 0), Point3d(1, 1, 0),
                                    Point3d(0, 1, 0), Point3d(0, 0, 0)};
  // No valid index for five points, so the check below shows that the call has set it.
  std::size_t start = 99;
  std::vector<std::size_t> runs;
  SurfIsectBuilder::splitAtTurns(pts, true, true, kDeg30, start, runs);
  EXPECT_EQ(start, 1u);
  // Runs count points with both ends included, and neighbours share a corner: 1 + 1 + 1 + 2
  // segments make up the five of the loop.
  ASSERT_EQ(runs, (std::vector<std::size_t>{2, 2, 2, 3}));
  const Point3d ends[4][2] = {{Point3d(1, 0, 0), Point3d(1, 1, 0)},
                              {Point3d(1, 1, 0), Point3d(0, 1, 0)},
                              {Point3d(0, 1, 0), Point3d(0, 0, 0)},
                              {Point3d(0, 0, 0), Point3d(1, 0, 0)}};
  for (std::size_t r = 0; r < runs.size(); ++r) {
    std::unique_ptr<Curve3d> c(SurfIsectBuilder::makeRunCurve3d(pts, start, runs[r]));
    ASSERT_NE(dynamic_cast<LinearCurve3d*>(c.get()), nullptr) << r;
    EXPECT_TRUE(c->evaluate(0).equals(ends[r][0])) << r;
    EXPECT_TRUE(c->evaluate(1).equals(ends[r][1])) << r;
    // The next run starts on this one's last point, so start goes 1, 2, 3, 4. The run at 4 covers
    // points 4, 0 and 1, past the end of the list.
    start += runs[r] - 1;
  }
}

TEST(SplitAtTurns, QuarterCircleRunsTurnAtMostTheAngle) {
  std::vector<Point3d> pts;
  const int n = 46;
  for (int i = 0; i < n; ++i) {
    // 46 points give 45 chords, each turned 2 degrees from the one before. A run within 30 degrees
    // holds at most 16 chords, so at least three runs are needed.
    const double a = 1.5707963267948966 * i / (n - 1);
    pts.emplace_back(std::cos(a), std::sin(a), 0);
  }
  std::size_t start = 0;
  std::vector<std::size_t> runs;
  SurfIsectBuilder::splitAtTurns(pts, false, false, kDeg30, start, runs);
  ASSERT_GE(runs.size(), 3u);
  // Counts the very first point; each run then adds all its points but the one it shares with the
  // run before.
  std::size_t covered = 1;
  for (std::size_t r : runs) {
    // The turn is measured from the run's first segment. Between neighbours it is only 2 degrees,
    // which would never cause a split.
    const Vector first = pts[start + 1] - pts[start];
    for (std::size_t k = start; k + 1 < start + r; ++k) {
      EXPECT_LE(first.angleTo(pts[k + 1] - pts[k]), kDeg30 + 1e-12);
    }
    start += r - 1;
    covered += r - 1;
  }
  EXPECT_EQ(covered, pts.size());
}

TEST(SplitAtTurns, LoopWithoutTurnHasFiniteParameters) {
  // A triangle loop whose segments all lie within the angle of the first.
  const double h = std::sqrt(3.0);
  const std::vector<Point3d> pts = {Point3d(0, 0, 0), Point3d(2, 0, 0), Point3d(1, h, 0)};
  const std::vector<Point2d> uvs = {Point2d(0, 0), Point2d(2, 0), Point2d(1, h)};
  // One entry more than there are points: the last is the parameter on returning to point 0.
  const std::vector<double> params = {0, 1.0 / 3, 2.0 / 3, 1};
  std::size_t start = 99;
  std::vector<std::size_t> runs;
  SurfIsectBuilder::splitAtTurns(pts, true, true, 2.5, start, runs);
  EXPECT_EQ(start, 0u);
  ASSERT_EQ(runs, std::vector<std::size_t>{4});
  // The four points are 0, 1, 2 and 0 again. The closing one must take parameter 1, not the 0 of
  // its first visit, or the run's parameter range would have no length.
  std::unique_ptr<Curve2d> c2(SurfIsectBuilder::makeRunCurve2d(uvs, params, start, 4));
  std::unique_ptr<Curve3d> c3(SurfIsectBuilder::makeRunCurve3d(pts, start, 4));
  ASSERT_NE(c2, nullptr);
  ASSERT_NE(c3, nullptr);
  for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    const Point2d q = c2->evaluate(t);
    const Point3d p = c3->evaluate(t);
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
    EXPECT_NEAR(p.x, q.x, 1e-12);
    EXPECT_NEAR(p.y, q.y, 1e-12);
  }
  expectPoint(c2->evaluate(1.0), 0, 0);
}

TEST(SplitAtTurns, RunPassingTheLoopStartRenormalisesItsParameters) {
  const std::vector<Point2d> uvs = {Point2d(0, 0), Point2d(1, 0), Point2d(1, 1), Point2d(0, 1)};
  const std::vector<double> params = {0, 0.25, 0.5, 0.75, 1};
  // From point 3 over point 0 to point 1: halfway is point 0.
  std::unique_ptr<Curve2d> c(SurfIsectBuilder::makeRunCurve2d(uvs, params, 3, 3));
  // The run's parameters are 0.75, 1 and, past the loop start, 1.25. Scaled to its range of 0.5
  // they become 0, 0.5 and 1.
  ASSERT_NE(c, nullptr);
  expectPoint(c->evaluate(0.0), 0, 1);
  expectPoint(c->evaluate(0.5), 0, 0);
  expectPoint(c->evaluate(1.0), 1, 0);
  // A single point has no segment, so both builders return null instead of a curve.
  EXPECT_EQ(SurfIsectBuilder::makeRunCurve2d(uvs, params, 0, 1), nullptr);
  EXPECT_EQ(SurfIsectBuilder::makeRunCurve3d({Point3d(0, 0, 0)}, 0, 1), nullptr);
}

}  // namespace boundarycurves_cases
