#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "geom/ExpectGeometry.h"
#include "geom/LinearCurve2d.h"
#include "geom/LinearCurve3d.h"
#include "geom/MeshFixtures.h"
#include "geom/PlanarSurface.h"
#include "geom/Projection.h"
#include "geom/SegmentedCurve2d.h"
#include "geom/SegmentedCurve3d.h"
#include "support/LogCapture.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace projection_cases {

using expectgeom::expectPoint;

const PlanarSurface kPlaneZ0(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));

SegmentedCurve3d polyline(std::vector<Point3d> points) {
  return SegmentedCurve3d(points.data(), points.size(), false);
}

// A curve of no supported kind: a quarter circle.
class ArcCurve : public Curve3d {
 public:
  themath::BoundingBox3<double>& addToBounds(themath::BoundingBox3<double>& box) const override {
    box.expand(0.0, 0.0, 0.0);
    box.expand(1.0, 1.0, 0.0);
    return box;
  }
  bool isLinear() const override { return false; }
  Point3d evaluate(double t) const override {
    return Point3d(std::cos(t * std::numbers::pi / 2), std::sin(t * std::numbers::pi / 2), 0);
  }
  bool project(const Point3d&, double&, double&) const override { return false; }
  Vector direction(double, int, bool) const override { return Vector(0, 1, 0); }
  Curve3d* subCurve(double, double) const override { return nullptr; }
};

std::unique_ptr<Curve2d> project(const Surface& s, const Curve3d& c) {
  return std::unique_ptr<Curve2d>(GeomUtil::project(s, c));
}

TEST(ProjectionTest, SegmentOntoAPlaneWithinThePointTolerance) {
  struct Case {
    double height;
    bool projects;
  };
  for (const Case c : {Case{0.0, true}, Case{0.5e-8, true}, Case{2e-8, false}}) {
    const auto image =
        project(kPlaneZ0, LinearCurve3d(Point3d(0, 0, c.height), Point3d(1, 2, c.height)));
    ASSERT_EQ(image != nullptr, c.projects) << c.height;
    if (!c.projects) continue;
    const auto* segment = dynamic_cast<const LinearCurve2d*>(image.get());
    ASSERT_NE(segment, nullptr);
    expectPoint(segment->start(), 0, 0);
    expectPoint(segment->end(), 1, 2);
  }
}

TEST(ProjectionTest, PolylineOntoAPlaneKeepsItsPointsAndParameters) {
  const SegmentedCurve3d bent = polyline({Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(3, 1, 0)});
  auto image = project(kPlaneZ0, bent);
  const auto* curve = dynamic_cast<const SegmentedCurve2d*>(image.get());
  ASSERT_NE(curve, nullptr);
  ASSERT_EQ(curve->pointCount(), 3u);
  expectPoint(curve->point(1), 1, 0);
  EXPECT_DOUBLE_EQ(curve->paramOf(1), bent.paramOf(1));

  // A straight polyline is linear first, and the polyline form keeps it a
  // polyline.
  const SegmentedCurve3d straight =
      polyline({Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(3, 0, 0)});
  image = project(kPlaneZ0, straight);
  EXPECT_NE(dynamic_cast<const LinearCurve2d*>(image.get()), nullptr);
  image.reset(GeomUtil::projectPlanarPolyline(kPlaneZ0, straight));
  curve = dynamic_cast<const SegmentedCurve2d*>(image.get());
  ASSERT_NE(curve, nullptr);
  ASSERT_EQ(curve->pointCount(), 3u);
  EXPECT_DOUBLE_EQ(curve->paramOf(1), straight.paramOf(1));

  const SegmentedCurve3d off = polyline({Point3d(0, 0, 0), Point3d(1, 0, 3e-8), Point3d(3, 1, 0)});
  EXPECT_EQ(project(kPlaneZ0, off), nullptr);
}

TEST(ProjectionTest, SegmentOverAMeshIsTracedThroughItsCrossings) {
  const auto mesh = meshfix::flatGrid(4);
  // Within one triangle.
  auto image = project(*mesh, LinearCurve3d(Point3d(0.6, 0.2, 0), Point3d(0.9, 0.4, 0)));
  ASSERT_NE(dynamic_cast<const LinearCurve2d*>(image.get()), nullptr);
  // Across seven triangles: the crossings lie on the image, which simplifies
  // to a segment.
  image = project(*mesh, LinearCurve3d(Point3d(0.5, 0.25, 0), Point3d(3.5, 0.25, 0)));
  const auto* segment = dynamic_cast<const LinearCurve2d*>(image.get());
  ASSERT_NE(segment, nullptr);
  expectPoint(segment->start(), 0.5, 0.25);
  expectPoint(segment->end(), 3.5, 0.25);
  // Off the mesh.
  EXPECT_EQ(project(*mesh, LinearCurve3d(Point3d(0.5, 0.5, 0), Point3d(5, 0.5, 0))), nullptr);
}

TEST(ProjectionTest, PolylineOverAFoldedMeshKeepsItsCorners) {
  // Flat up to x = 2, then rising at 45°.
  const auto mesh = meshfix::grid(4, [](double x, double) { return x > 2 ? x - 2 : 0.0; });
  const SegmentedCurve3d path =
      polyline({Point3d(0.5, 0.5, 0), Point3d(2, 0.5, 0), Point3d(2.5, 0.5, 0.5),
                Point3d(2.5, 3.5, 0.5), Point3d(3.5, 3.5, 1.5)});
  const auto image = project(*mesh, path);
  const auto* curve = dynamic_cast<const SegmentedCurve2d*>(image.get());
  ASSERT_NE(curve, nullptr);
  // Edge crossings inside straight runs go; the fold stays, since the
  // parameter changes pace there.
  const Point2d expected[5] = {Point2d(0.5, 0.5), Point2d(2, 0.5), Point2d(2.5, 0.5),
                               Point2d(2.5, 3.5), Point2d(3.5, 3.5)};
  ASSERT_EQ(curve->pointCount(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    expectPoint(curve->point(i), expected[i].x, expected[i].y);
    EXPECT_NEAR(curve->paramOf(i), path.paramOf(i), 1e-12);
  }
}

// Two triangles on either side of the edge A = (0, 0)–B = (length, 0); a
// segment lying on that edge, from a quarter to three quarters of it, walks
// from one triangle into the other across it. The crossing is where the
// segment passes the edge, whatever the edge's length.
TEST(ProjectionTest, TraceCrossesAParallelEdgeOfAnyLength) {
  for (const double length : {1.0, 2e-4, 5e-5, 1e-6}) {
    SCOPED_TRACE(length);
    const Point3d positions[4] = {Point3d(0, 0, 0), Point3d(length, 0, 0),
                                  Point3d(length / 2, -1, 0), Point3d(length / 2, 1, 0)};
    const Point2d params[4] = {Point2d(0, 0), Point2d(length, 0), Point2d(length / 2, -1),
                               Point2d(length / 2, 1)};
    const std::uint64_t indices[6] = {0, 2, 1, 0, 1, 3};
    const TriangulatedSurface mesh(positions, params, 4, indices, 6);
    const auto* below = mesh.findTriangle(Point2d(length / 2, -0.5));
    const auto* above = mesh.findTriangle(Point2d(length / 2, 0.5));
    ASSERT_NE(below, nullptr);
    ASSERT_NE(above, nullptr);
    ASSERT_NE(below, above);
    const Point3d p(length / 4, 0, 0);
    const Point3d q(3 * length / 4, 0, 0);
    for (const auto& [from, to] : {std::pair{below, above}, std::pair{above, below}}) {
      GeomUtil::ParamMap map;
      EXPECT_TRUE(GeomUtil::traceSegmentOverMesh(mesh, p, q, Point2d(p.x, 0), Point2d(q.x, 0), 0.0,
                                                 1.0, from, to, map));
      // The crossing is at the start, which the map already holds.
      ASSERT_EQ(map.size(), 2u);
      expectPoint(map.begin()->second, p.x, 0);
    }
  }
}

TEST(ProjectionTest, TraceFailsForAnEndOffTheMesh) {
  const auto mesh = meshfix::flatGrid(2);
  const Point3d p(0.5, 0.25, 0);
  const Point3d q(1.5, 0.25, 0);
  const auto* tp = mesh->findTriangle(Point2d(0.5, 0.25));
  const auto* tq = mesh->findTriangle(Point2d(1.5, 0.25));
  ASSERT_NE(tp, nullptr);
  ASSERT_NE(tq, nullptr);
  struct Case {
    const TriangulatedSurface::Tri* from;
    const TriangulatedSurface::Tri* to;
    bool traced;
  };
  for (const Case c : {Case{tp, tq, true}, Case{nullptr, tq, false}, Case{tp, nullptr, false},
                       Case{nullptr, nullptr, false}}) {
    GeomUtil::ParamMap map;
    EXPECT_EQ(GeomUtil::traceSegmentOverMesh(*mesh, p, q, Point2d(0.5, 0.25), Point2d(1.5, 0.25),
                                             0.0, 1.0, c.from, c.to, map),
              c.traced);
    // The ends, the cell side at x = 1 and the next diagonal at x = 1.25.
    EXPECT_EQ(map.size(), c.traced ? 4u : 0u);
  }
}

TEST(ProjectionTest, CurveFromParamMap) {
  GeomUtil::ParamMap map{{0.0, Point2d(0, 0)}, {0.5, Point2d(1, 1)}, {1.0, Point2d(2, 0)}};
  std::unique_ptr<Curve2d> curve(GeomUtil::curveFromParamMap(map));
  ASSERT_NE(dynamic_cast<const SegmentedCurve2d*>(curve.get()), nullptr);
  map[0.5] = Point2d(1, 0);
  curve.reset(GeomUtil::curveFromParamMap(map));
  ASSERT_NE(dynamic_cast<const LinearCurve2d*>(curve.get()), nullptr);
  EXPECT_EQ(GeomUtil::curveFromParamMap(GeomUtil::ParamMap{{0.0, Point2d(0, 0)}}), nullptr);
}

TEST(ProjectionTest, UnsupportedCurveIsReportedByClass) {
  const auto mesh = meshfix::flatGrid(1);
  const ArcCurve arc;
  const struct {
    const Surface* surface;
    const char* line;
  } cases[] = {
      {&kPlaneZ0,
       "GeomUtil::project unimplemented for class PlanarSurface and class "
       "projection_cases::ArcCurve\n"},
      {mesh.get(),
       "GeomUtil::project unimplemented for class TriangulatedSurface and class "
       "projection_cases::ArcCurve\n"},
  };
  for (const auto& c : cases) {
    LogCapture capture;
    EXPECT_EQ(project(*c.surface, arc), nullptr);
    EXPECT_EQ(capture.messages(), c.line);
  }
}

}  // namespace projection_cases
