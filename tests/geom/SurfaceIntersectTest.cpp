#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geom/ExpectGeometry.h"
#include "geom/InfiniteLine.h"
#include "geom/Intersect.h"
#include "geom/LinearCurve.h"
#include "geom/MeshFixtures.h"
#include "geom/PlanarSurface.h"
#include "geom/SegmentedCurve.h"
#include "geom/SurfaceIntersect.h"
#include "support/LogCapture.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace surfaceintersect_cases {

using Box = themath::BoundingBox3<double>;
using expectgeom::expectPoint;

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
      {&other, &plane,
       "intersect unimplemented for class surfaceintersect_cases::OtherSurface and class "
       "PlanarSurface\n"},
      {&plane, &other,
       "intersect unimplemented for class PlanarSurface and class "
       "surfaceintersect_cases::OtherSurface\n"},
      {&other, &other,
       "intersect unimplemented for class surfaceintersect_cases::OtherSurface and class "
       "surfaceintersect_cases::OtherSurface\n"},
  };
  for (const auto& c : cases) {
    Curves out;
    std::vector<Point3d> points;
    LogCapture capture;
    EXPECT_FALSE(GeomUtil::intersect(*c.a, Box(), *c.b, Box(), &points, nullptr, nullptr, &out.c3,
                                     &out.c1, &out.c2, 0.5));
    EXPECT_EQ(capture.messages(), std::string(c.line));
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(out.c3.empty());
  }
}

struct Cut {
  std::vector<Point3d> points;
  std::vector<Point2d> pointsS;
  std::vector<Point2d> pointsT;
  Curves curves;
};

// Cuts mesh by plane through GeomUtil with the mesh first, so the exchange
// of the per-surface lists is exercised; pointsS/curves.c2 belong to the
// plane.
bool cutMesh(const PlanarSurface& plane, const TriangulatedSurface& mesh, Cut& cut,
             double angle = 0.5235987755983) {
  return GeomUtil::intersect(mesh, Box(), plane, Box(), &cut.points, &cut.pointsT, &cut.pointsS,
                             &cut.curves.c3, &cut.curves.c1, &cut.curves.c2, angle);
}

// Every result lies on both surfaces, in model space and through its
// parameter points.
void expectOnBoth(const PlanarSurface& plane, const TriangulatedSurface& mesh, const Cut& cut) {
  const PlaneEq eq(plane.origin(), plane.normal(Point2d(0, 0)));
  for (std::size_t i = 0; i < cut.points.size(); ++i) {
    EXPECT_NEAR(eq.evaluate(cut.points[i]), 0.0, 1e-9);
    EXPECT_LT(plane.evaluate(cut.pointsS[i]).distance(cut.points[i]), 1e-9);
    EXPECT_LT(mesh.evaluate(cut.pointsT[i]).distance(cut.points[i]), 1e-9);
  }
  ASSERT_EQ(cut.curves.c3.size(), cut.curves.c1.size());
  ASSERT_EQ(cut.curves.c3.size(), cut.curves.c2.size());
  for (std::size_t i = 0; i < cut.curves.c3.size(); ++i) {
    for (double t : {0.0, 0.2, 0.5, 0.77, 1.0}) {
      const Point3d p = cut.curves.c3[i]->evaluate(t);
      EXPECT_NEAR(eq.evaluate(p), 0.0, 1e-9);
      EXPECT_LT(mesh.evaluate(cut.curves.c1[i]->evaluate(t)).distance(p), 1e-9) << i << " " << t;
      EXPECT_LT(plane.evaluate(cut.curves.c2[i]->evaluate(t)).distance(p), 1e-9) << i << " " << t;
    }
  }
}

PlanarSurface horizontal(double z) {
  return PlanarSurface(Point3d(0, 0, z), Vector(1, 0, 0), Vector(0, 1, 0));
}

TEST(PlanarTriangulated, PlaneTouchingAVertexGivesAPointOnlyInside) {
  // A 2 × 2 grid with one vertex raised to z = 1: the centre (interior) or
  // the middle of the right side (boundary).
  for (bool interior : {true, false}) {
    auto mesh = meshfix::grid(2, [interior](double x, double y) {
      return (interior ? (x == 1 && y == 1) : (x == 2 && y == 1)) ? 1.0 : 0.0;
    });
    const PlanarSurface plane = horizontal(1);
    Cut cut;
    EXPECT_EQ(cutMesh(plane, *mesh, cut), interior);
    EXPECT_EQ(cut.points.size(), interior ? 1u : 0u);
    EXPECT_TRUE(cut.curves.c3.empty());
    if (interior) {
      EXPECT_TRUE(cut.points[0].equals(Point3d(1, 1, 1)));
      expectPoint(cut.pointsT[0], 1, 1);
      expectPoint(cut.pointsS[0], 1, 1);
    }
  }
}

TEST(PlanarTriangulated, EdgesInThePlane) {
  auto mesh = meshfix::flatGrid(2);
  // x = 1 holds interior edges, found from the triangles on both sides.
  const PlanarSurface inner(Point3d(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
  Cut cut;
  ASSERT_TRUE(cutMesh(inner, *mesh, cut));
  ASSERT_EQ(cut.curves.c3.size(), 1u);
  EXPECT_NE(dynamic_cast<LinearCurve3d*>(cut.curves.c3[0]), nullptr);
  const Point3d a = cut.curves.c3[0]->evaluate(0);
  const Point3d b = cut.curves.c3[0]->evaluate(1);
  EXPECT_NEAR(a.distance(b), 2.0, 1e-12);
  EXPECT_NEAR(a.x, 1.0, 1e-12);
  EXPECT_TRUE(cut.points.empty());
  expectOnBoth(inner, *mesh, cut);
  // x = 0 holds only boundary edges.
  const PlanarSurface side(Point3d(0, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
  Cut none;
  EXPECT_FALSE(cutMesh(side, *mesh, none));
  EXPECT_TRUE(none.curves.c3.empty());
  // The mesh's own plane: every triangle lies in it, nothing is a crossing.
  Cut flat;
  EXPECT_FALSE(cutMesh(horizontal(0), *mesh, flat));
  EXPECT_TRUE(flat.curves.c3.empty());
  EXPECT_TRUE(flat.points.empty());
}

TEST(PlanarTriangulated, PeakCutGivesAClosedLoop) {
  auto mesh = meshfix::grid(2, [](double x, double y) { return x == 1 && y == 1 ? 1.0 : 0.0; });
  const PlanarSurface plane = horizontal(0.5);
  for (double angle : {0.5235987755983, 3.141592653589793}) {
    Cut cut;
    ASSERT_TRUE(cutMesh(plane, *mesh, cut, angle));
    // The centre's six triangles give a hexagon; at 30 degrees every corner
    // splits it.
    ASSERT_EQ(cut.curves.c3.size(), angle < 3 ? 6u : 1u);
    const std::size_t n = cut.curves.c3.size();
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_TRUE(cut.curves.c3[i]->evaluate(1).equals(cut.curves.c3[(i + 1) % n]->evaluate(0)));
    }
    expectOnBoth(plane, *mesh, cut);
  }
}

TEST(PlanarTriangulated, DegenerateTrianglesGiveAClearResult) {
  // Zero-area triangles (repeated and collinear corners) and a triangle
  // given twice, crossing the plane z = 0.5.
  const Point3d pos[4] = {Point3d(0, 0, 0), Point3d(1, 0, 1), Point3d(2, 0, 2), Point3d(0, 1, 1)};
  const Point2d uv[4] = {Point2d(0, 0), Point2d(1, 0), Point2d(2, 0), Point2d(0, 1)};
  const std::vector<std::vector<std::uint64_t>> cases = {
      {0, 1, 2}, {0, 0, 1}, {0, 1, 3, 0, 1, 3}, {0, 1, 3, 1, 0, 3}, {0, 1, 3, 0, 1, 2}};
  for (const auto& idx : cases) {
    TriangulatedSurface mesh(pos, uv, 4, idx.data(), idx.size());
    Cut cut;
    LogCapture capture;
    cutMesh(horizontal(0.5), mesh, cut);
    capture.messages();
    EXPECT_EQ(cut.curves.c3.size(), cut.curves.c1.size());
    for (Curve3d* c : cut.curves.c3) EXPECT_NE(c, nullptr);
    for (const Point3d& p : cut.points) EXPECT_NEAR(p.z, 0.5, 1e-9);
  }
}

double curveLength(const Curve3d& c) {
  if (const auto* poly = dynamic_cast<const SegmentedCurve3d*>(&c)) return poly->totalLength();
  return c.evaluate(0).distance(c.evaluate(1));
}

// Length of the plane's cut through each triangle, triangle by triangle.
double bruteForceCutLength(const TriangulatedSurface& mesh, const PlaneEq& eq) {
  double total = 0.0;
  for (const TriangulatedSurface::Tri& tri : mesh.triangles()) {
    std::vector<Point3d> hits;
    for (int i = 0; i < 3; ++i) {
      const Point3d& a = tri.v[i]->position;
      const Point3d& b = tri.v[(i + 1) % 3]->position;
      const double sa = eq.evaluate(a);
      const double sb = eq.evaluate(b);
      if ((sa < 0) != (sb < 0)) hits.push_back(a + (b - a) * (sa / (sa - sb)));
    }
    if (hits.size() == 2) total += hits[0].distance(hits[1]);
  }
  return total;
}

TEST(PlanarTriangulated, RandomMeshesCutLikeTriangleByTriangle) {
  std::mt19937 rng(20261214);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> size(3, 24);
  int cutsWithCurves = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int n = size(rng);
    auto mesh = meshfix::grid(n, [&](double, double) { return 2.0 * unit(rng); });
    Vector normal(unit(rng) - 0.5, unit(rng) - 0.5, unit(rng) - 0.5);
    normal.normalize();
    Vector axisU = normal.cross(std::fabs(normal.x) < 0.9 ? Vector(1, 0, 0) : Vector(0, 1, 0));
    axisU.normalize();
    const Vector axisV = normal.cross(axisU);
    const Point3d origin(n * unit(rng), n * unit(rng), 2.0 * unit(rng));
    const PlanarSurface plane(origin, axisU, axisV);
    const PlaneEq eq(origin, plane.normal(Point2d(0, 0)));
    Cut cut;
    cutMesh(plane, *mesh, cut, 0.5235987755983);
    expectOnBoth(plane, *mesh, cut);
    double length = 0.0;
    for (Curve3d* c : cut.curves.c3) length += curveLength(*c);
    const double expected = bruteForceCutLength(*mesh, eq);
    EXPECT_NEAR(length, expected, 1e-9 * (1.0 + expected)) << "trial " << trial;
    if (!cut.curves.c3.empty()) ++cutsWithCurves;
  }
  EXPECT_GT(cutsWithCurves, 30);
}

// An n × n grid of cells, vertex (i, j) placed by at(i, j), with parameters
// (i, j); flip cuts the cells along the other diagonal.
std::unique_ptr<TriangulatedSurface> placedGrid(int n, const std::function<Point3d(int, int)>& at,
                                                bool flip = false) {
  std::vector<Point3d> positions;
  std::vector<Point2d> params;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      positions.push_back(at(i, j));
      params.emplace_back(i, j);
    }
  }
  std::vector<std::uint64_t> idx;
  auto k = [n](int i, int j) { return static_cast<std::uint64_t>(j * (n + 1) + i); };
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      if (flip) {
        idx.insert(idx.end(), {k(i, j), k(i + 1, j), k(i, j + 1)});
        idx.insert(idx.end(), {k(i + 1, j), k(i + 1, j + 1), k(i, j + 1)});
      } else {
        idx.insert(idx.end(), {k(i, j), k(i + 1, j), k(i + 1, j + 1)});
        idx.insert(idx.end(), {k(i, j), k(i + 1, j + 1), k(i, j + 1)});
      }
    }
  }
  return std::make_unique<TriangulatedSurface>(positions.data(), params.data(), positions.size(),
                                               idx.data(), idx.size());
}

const Box kEverywhere(-100, -100, -100, 100, 100, 100);

struct MeshCut {
  std::vector<Point3d> points;
  std::vector<Point2d> points1;
  std::vector<Point2d> points2;
  Curves curves;
  bool run(const TriangulatedSurface& a, const TriangulatedSurface& b,
           const Box& boxA = kEverywhere, const Box& boxB = kEverywhere) {
    return GeomUtil::intersect(a, boxA, b, boxB, &points, &points1, &points2, &curves.c3,
                               &curves.c1, &curves.c2, 0.5235987755983);
  }
};

void expectOnMeshes(const TriangulatedSurface& a, const TriangulatedSurface& b,
                    const MeshCut& cut) {
  ASSERT_EQ(cut.curves.c3.size(), cut.curves.c1.size());
  ASSERT_EQ(cut.curves.c3.size(), cut.curves.c2.size());
  for (std::size_t i = 0; i < cut.curves.c3.size(); ++i) {
    for (double t : {0.0, 0.3, 0.5, 1.0}) {
      const Point3d p = cut.curves.c3[i]->evaluate(t);
      EXPECT_LT(a.evaluate(cut.curves.c1[i]->evaluate(t)).distance(p), 1e-9) << i << " " << t;
      EXPECT_LT(b.evaluate(cut.curves.c2[i]->evaluate(t)).distance(p), 1e-9) << i << " " << t;
    }
  }
}

TEST(TriangulatedTriangulated, CrossingMeshesMeetInOneLine) {
  auto ground = meshfix::flatGrid(4);
  // A wall in y = 1.5 over x in [-1, 5], z in [-1, 1]; more triangles than
  // the ground, so each order of the operands walks a different mesh.
  auto wall = placedGrid(6, [](int i, int j) { return Point3d(-1 + i, 1.5, -1 + j / 3.0); });
  for (bool groundFirst : {true, false}) {
    const TriangulatedSurface& a = groundFirst ? *ground : *wall;
    const TriangulatedSurface& b = groundFirst ? *wall : *ground;
    MeshCut cut;
    ASSERT_TRUE(cut.run(a, b));
    ASSERT_EQ(cut.curves.c3.size(), 1u);
    EXPECT_NE(dynamic_cast<LinearCurve3d*>(cut.curves.c3[0]), nullptr);
    const Point3d p = cut.curves.c3[0]->evaluate(0);
    const Point3d q = cut.curves.c3[0]->evaluate(1);
    EXPECT_NEAR(p.distance(q), 4.0, 1e-9);
    EXPECT_NEAR(p.y, 1.5, 1e-12);
    EXPECT_NEAR(p.z, 0.0, 1e-12);
    expectOnMeshes(a, b, cut);
  }
  // Boxes of interest that do not meet: nothing.
  MeshCut none;
  EXPECT_FALSE(none.run(*ground, *wall, Box(0, 0, 0, 1, 1, 1), Box(3, 3, 3, 4, 4, 4)));
  EXPECT_TRUE(none.curves.c3.empty());
}

TEST(TriangulatedTriangulated, TouchingMeshesGiveNothing) {
  // A mesh folded along x = 1 (flat on the left, rising on the right).
  auto fold = [](double y0) {
    return placedGrid(2, [y0](int i, int j) { return Point3d(i, y0 + j, i > 1 ? i - 1.0 : 0.0); });
  };
  auto a = fold(0);
  // The same mesh: coplanar throughout.
  MeshCut same;
  EXPECT_FALSE(same.run(*a, *fold(0)));
  // The same fold shifted along it: the two touch along the fold line with
  // coinciding triangles on both sides.
  auto shifted = fold(0.5);
  MeshCut touch;
  touch.run(*a, *shifted);
  EXPECT_TRUE(touch.curves.c3.empty());
  // The same fold cut along the other diagonals: corners of one mesh rest on
  // corners and edges of the other, with coinciding triangles around them.
  auto flipped = placedGrid(
      2, [](int i, int j) { return Point3d(i, j, i > 1 ? i - 1.0 : 0.0); }, true);
  MeshCut corners;
  corners.run(*a, *flipped);
  EXPECT_TRUE(corners.curves.c3.empty());
  EXPECT_TRUE(corners.points.empty());
  // A fold the other way crosses along the same line.
  auto other =
      placedGrid(2, [](int i, int j) { return Point3d(i, 0.5 + j, i < 1 ? 1.0 - i : 0.0); });
  MeshCut cross;
  ASSERT_TRUE(cross.run(*a, *other));
  ASSERT_EQ(cross.curves.c3.size(), 1u);
  EXPECT_NEAR(cross.curves.c3[0]->evaluate(0).x, 1.0, 1e-12);
  EXPECT_NEAR(cross.curves.c3[0]->evaluate(1).x, 1.0, 1e-12);
  expectOnMeshes(*a, *other, cross);
}

}  // namespace surfaceintersect_cases
