// Regression cases for the tolerances and the arithmetic of the surface code:
// triangle predicates, plane frames, plane and mesh cuts, trimming, point in
// face and tessellation. Each case is a configuration that once gave a wrong
// answer, and each runs at the origin and again at map coordinates.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geom/LinearCurve3d.h"
#include "geom/PlanarSurface.h"
#include "geom/PlaneParams.h"
#include "geom/PointInFace.h"
#include "geom/PolygonTessellator.h"
#include "geom/SegmentedCurve3d.h"
#include "geom/SurfaceIntersect.h"
#include "geom/TriangulatedSurface.h"
#include "support/IntersectionCurves.h"
#include "support/LogCapture.h"
#include "support/LoopTrim.h"
#include "support/MapFrames.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace surfacerobustnesscases_cases {

using Box = themath::BoundingBox3<double>;
using Tri = TriangulatedSurface::Tri;

// Coordinates near 6e6 are rounded by about 1e-9.
double roundingOf(const MapFrame& f) {
  return f.x == 0 ? 1e-12 : 2e-9;
}

// An n × n grid of cells of the given size whose corner (i, j) lies at
// position(i, j) with parameter point param(i, j); the triangles are made
// counter-clockwise in the parameter plane.
std::unique_ptr<TriangulatedSurface> gridMesh(int n,
                                              const std::function<Point3d(int, int)>& position,
                                              const std::function<Point2d(int, int)>& param) {
  std::vector<Point3d> positions;
  std::vector<Point2d> params;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      positions.push_back(position(i, j));
      params.push_back(param(i, j));
    }
  }
  std::vector<std::uint64_t> indices;
  auto k = [n](int i, int j) { return static_cast<std::uint64_t>(j * (n + 1) + i); };
  auto add = [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    const bool ccw = (params[b] - params[a]).cross(params[c] - params[a]) > 0;
    indices.insert(indices.end(), {a, ccw ? b : c, ccw ? c : b});
  };
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      add(k(i, j), k(i + 1, j), k(i + 1, j + 1));
      add(k(i, j), k(i + 1, j + 1), k(i, j + 1));
    }
  }
  return std::make_unique<TriangulatedSurface>(positions.data(), params.data(), positions.size(),
                                               indices.data(), indices.size());
}

// A flat n × n grid of square cells in z = 0 whose parameters are the map
// coordinates x and y; with down, its normal points down (parameters (x, −y)).
std::unique_ptr<TriangulatedSurface> flatMesh(const MapFrame& f, int n, double cell, double x0,
                                              double y0, bool down = false) {
  return gridMesh(
      n, [&](int i, int j) { return at(f, x0 + i * cell, y0 + j * cell, 0); },
      [&](int i, int j) {
        const Point3d p = at(f, x0 + i * cell, y0 + j * cell, 0);
        return Point2d(p.x, down ? -p.y : p.y);
      });
}

Box boxOf(const TriangulatedSurface& s) {
  Box box;
  for (const auto& v : s.vertices()) box.expand(v.position);
  return box;
}

using Curves = IntersectionCurves;

// Parallelism of triangles is the sine of the angle between them, whichever
// way their normals point: a plane or a mesh crossing a flat mesh at 1e-4 rad
// cuts it along the whole line, facing the same way or the opposite way; at
// 1e-9 rad the two are parallel either way.
struct CrossingCase {
  const char* name;
  double angle;
  bool oppositeFacing;
  bool crosses;
};
const CrossingCase kCrossingCases[] = {
    {"1e-4 rad, same facing", 1e-4, false, true},
    {"1e-4 rad, opposite facing", 1e-4, true, true},
    {"1e-6 rad, opposite facing", 1e-6, true, true},
    {"1e-9 rad, same facing", 1e-9, false, false},
    {"1e-9 rad, opposite facing", 1e-9, true, false},
};

TEST(RobustSurfaceCuts, ParallelismIsTheSineOfTheAngleWhicheverWayTheNormalsPoint) {
  for (const MapFrame& f : kMapFrames) {
    for (const CrossingCase& c : kCrossingCases) {
      SCOPED_TRACE(std::string(c.name) + " at " + f.name);
      // 4 × 4 cells of 25 m in z = 0, facing up.
      auto ground = flatMesh(f, 4, 25, 0, 0);
      // Tilted about the line y = 40.5, z = 0; the plane's axes make its
      // normal face down when asked.
      const double sa = std::sin(c.angle);
      const double ca = std::cos(c.angle);
      const Vector along = c.oppositeFacing ? Vector(-1, 0, 0) : Vector(1, 0, 0);
      const PlanarSurface plane(at(f, 0, 40.5, 0), along, Vector(0, ca, sa));
      Curves cut;
      const bool hit = cut.run(plane, Box(), *ground, boxOf(*ground));
      EXPECT_EQ(hit, c.crosses);
      if (c.crosses) {
        ASSERT_EQ(cut.c3.size(), 1u);
        EXPECT_NEAR(cut.length(), 100.0, 1e-6);
        EXPECT_NEAR(cut.c3[0]->evaluate(0.5).y, f.y + 40.5, 1e-4);
      } else {
        EXPECT_TRUE(cut.c3.empty());
      }

      // The same tilt as a mesh, 2 × 2 cells of 60 m over the ground, with
      // its parameters set so that its normal faces the asked way.
      auto tilted = gridMesh(
          2,
          [&](int i, int j) {
            const double s = -50 + 60.0 * j;
            return at(f, -10 + 60.0 * i, 40.5 + s * ca, s * sa);
          },
          [&](int i, int j) { return Point2d(c.oppositeFacing ? -60.0 * i : 60.0 * i, 60.0 * j); });
      Curves meshCut;
      const bool meshHit = meshCut.run(*ground, boxOf(*ground), *tilted, boxOf(*tilted));
      EXPECT_EQ(meshHit, c.crosses);
      if (c.crosses) {
        ASSERT_EQ(meshCut.c3.size(), 1u);
        EXPECT_NEAR(meshCut.length(), 100.0, 1e-6);
      } else {
        EXPECT_TRUE(meshCut.c3.empty());
      }
    }
  }
}

// A point lies in a triangle when it is within the point tolerance of every
// edge line on the inner side: a distance, not a cross product, which grows
// with the edge.
struct TriangleCase {
  const char* name;
  double edge;     // length of the edge along y = 0
  double offside;  // how far below that edge the point lies
  bool inside;
};
const TriangleCase kTriangleCases[] = {
    {"3.5e-10 outside a 36 m edge", 36, 3.5e-10, true},
    {"5e-9 outside a 1000 m edge", 1000, 5e-9, true},
    {"5e-9 outside a 1 mm edge", 1e-3, 5e-9, true},
    {"2.4e-7 outside a 1 mm edge", 1e-3, 2.4e-7, false},
    {"5e-6 outside a 1 mm edge", 1e-3, 5e-6, false},
    {"2e-8 outside a 36 m edge", 36, 2e-8, false},
};

TEST(RobustTriangles, PointInTriangleIsADistanceToTheEdge) {
  for (const MapFrame& f : kMapFrames) {
    for (const TriangleCase& c : kTriangleCases) {
      SCOPED_TRACE(std::string(c.name) + " at " + f.name);
      const double e = c.edge;
      // Map coordinates hold the offset only to their rounding: below it the
      // point moves to the nearest coordinate under the edge.
      double y = f.y - c.offside;
      if (y == f.y) y = std::nextafter(f.y, -INFINITY);
      const Point3d positions[3] = {at(f, 0, 0, 0), at(f, e, 0, 0), at(f, e / 2, e / 2, 1)};
      const Point2d params[3] = {at(f, 0, 0), at(f, e, 0), at(f, e / 2, e / 2)};
      const std::uint64_t indices[3] = {0, 1, 2};
      const TriangulatedSurface s(positions, params, 3, indices, 3);
      const Point2d uv(f.x + e / 3, y);
      int edge = -2;
      int vertex = -2;
      EXPECT_EQ(TriangulatedSurface::pointInTriangle(s.triangles()[0], uv, &edge, &vertex),
                c.inside);
      Point3d p;
      EXPECT_EQ(s.tryEvaluate(uv, p), c.inside);
      if (!c.inside) continue;
      EXPECT_EQ(edge, 0);
      EXPECT_EQ(vertex, -1);
      EXPECT_NEAR(p.z, 0.0, 1e-8);
    }
  }
  // A point within the tolerance of a corner names the corner, one within it
  // of an edge the edge.
  const Point3d positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const Point2d params[3] = {{0, 0}, {1, 0}, {0, 1}};
  const std::uint64_t indices[3] = {0, 1, 2};
  const TriangulatedSurface s(positions, params, 3, indices, 3);
  int edge = -2;
  int vertex = -2;
  EXPECT_TRUE(
      TriangulatedSurface::pointInTriangle(s.triangles()[0], {1 + 5e-9, 0}, &edge, &vertex));
  EXPECT_EQ(vertex, 1);
  EXPECT_EQ(edge, -1);
  EXPECT_TRUE(TriangulatedSurface::pointInTriangle(s.triangles()[0], {0.5, 0.5}, &edge, &vertex));
  EXPECT_EQ(edge, 1);
  EXPECT_EQ(vertex, -1);
}

// Plane parameters come from the best-conditioned solution: a plane whose
// axes make the first rows nearly singular once lost millimetres at map
// coordinates when a point was projected and evaluated again.
struct FrameCase {
  const char* name;
  Vector u, v;
};
const FrameCase kFrameCases[] = {
    {"vertical plane nearly along y", Vector(1e-7, 1, 0), Vector(0, 0, 1)},
    {"steep plane", Vector(1, 1, 0), Vector(1e-6, -1e-6, 1)},
    {"tilted plane", Vector(0.8, 0.1, 0.3), Vector(-0.2, 0.7, 0.5)},
    {"horizontal plane", Vector(1, 0, 0), Vector(0, 1, 0)},
};

TEST(RobustPlaneFrames, ProjectThenEvaluateGivesThePointBack) {
  for (const MapFrame& f : kMapFrames) {
    for (const FrameCase& c : kFrameCases) {
      SCOPED_TRACE(std::string(c.name) + " at " + f.name);
      const PlanarSurface plane(at(f, 10, -20, 5), c.u, c.v);
      for (const Point2d& uv : {Point2d(0, 0), Point2d(123.456, -78.9), Point2d(-950, 720.25)}) {
        const Point3d x = plane.evaluate(uv);
        Point2d back(-1, -1);
        ASSERT_TRUE(GeomUtil::planeParams(x, plane.origin(), plane.axisU(), plane.axisV(), back));
        EXPECT_LT(plane.evaluate(back).distance(x), 4 * roundingOf(f) + 1e-10);
        // A point off the plane gets the parameters of its foot.
        const Point3d off = x + plane.normal(uv) * 3.0;
        ASSERT_TRUE(GeomUtil::planeParams(off, plane.origin(), plane.axisU(), plane.axisV(), back));
        EXPECT_LT(plane.evaluate(back).distance(x), 4 * roundingOf(f) + 1e-10);
      }
    }
  }
  // Parallel axes are a degenerate frame: a message, false and uv unchanged.
  Point2d uv(7, 8);
  LogCapture capture;
  EXPECT_FALSE(GeomUtil::planeParams(Point3d(1, 2, 3), Point3d(0, 0, 0), Vector(1, 0, 0),
                                     Vector(-1, 0, 0), uv));
  EXPECT_EQ(capture.messages(), "0x99238f !!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
  EXPECT_EQ(uv.x, 7);
  EXPECT_EQ(uv.y, 8);
}

// The same cut found from two neighbouring triangles is one point: a plane
// at a shallow angle to a bumpy mesh at map coordinates once cut shared
// edges 1e-8 to 4e-8 apart from either side, and its chain fell apart into
// pieces, some reported twice. The cut is the same at both places: as many
// curves (split only where they turn), as long, and curves meet only at
// common ends.
double bump(int i, int j) {
  return 0.8 * std::sin(1.3 * i + 0.4) * std::cos(0.7 * j - 0.2) + 0.05 * ((i * 7 + j * 3) % 5);
}

struct CutShape {
  std::size_t curves = 0;
  double length = 0;
};

CutShape expectJoinedChains(const Curves& cut) {
  const std::vector<Point3d> ends = cut.storedEnds();
  for (std::size_t a = 0; a < ends.size(); ++a) {
    for (std::size_t b = a + 1; b < ends.size(); ++b) {
      const double d = ends[a].distance(ends[b]);
      EXPECT_FALSE(d > 0 && d < 1e-6) << "ends " << a << " and " << b << " " << d << " apart";
    }
  }
  return {cut.c3.size(), cut.length()};
}

TEST(RobustSurfaceCuts, NeighbouringTrianglesAgreeOnTheirCommonCut) {
  // Planes through (216.3, 216.3, 0.1) of the mesh, with axes u and v; the
  // flat mesh standing in for a plane spans [−250, 290] along u and vLow to
  // vHigh along v.
  struct PlaneCase {
    const char* name;
    Vector u, v;
    double vLow, vHigh;
  };
  auto dir = [](double x, double y, double z) {
    Vector d(x, y, z);
    d.normalize();
    return d;
  };
  const PlaneCase cases[] = {
      // Upright and 0.02 rad off the rows of the mesh, whose edges along
      // them it meets at that angle.
      {"upright, 0.02 rad off the rows", dir(1, 0.02, 0), Vector(0, 0, 1), -5, 5},
      {"upright, 0.05 rad off the rows", dir(1, -0.05, 0), Vector(0, 0, 1), -5, 5},
      // Rising along x, steeper than any triangle, so that it crosses every
      // row once.
      {"rising at 0.05 rad", dir(1, 0, 0.05), Vector(0, 1, 0), -226, 226},
      {"rising at 0.7 rad", dir(1, 0, 0.84), Vector(0, 1, 0), -226, 226},
  };
  std::vector<CutShape> atOrigin(std::size(cases));
  std::vector<CutShape> meshAtOrigin(std::size(cases));
  for (const MapFrame& f : kMapFrames) {
    for (std::size_t k = 0; k < std::size(cases); ++k) {
      const PlaneCase& c = cases[k];
      SCOPED_TRACE(std::string(c.name) + " at " + f.name);
      // 12 × 12 cells of 36 m, bumps of about a metre.
      auto mesh = gridMesh(
          12, [&](int i, int j) { return at(f, 36.0 * i, 36.0 * j, bump(i, j)); },
          [&](int i, int j) { return at(f, 36.0 * i, 36.0 * j); });
      const Point3d o = at(f, 216.3, 216.3, 0.1);
      const PlanarSurface plane(o, c.u, c.v);
      Curves cut;
      ASSERT_TRUE(cut.run(plane, Box(), *mesh, boxOf(*mesh)));
      const CutShape shape = expectJoinedChains(cut);
      if (f.x == 0) {
        atOrigin[k] = shape;
        EXPECT_GT(shape.length, 432.0);
      } else {
        EXPECT_EQ(shape.curves, atOrigin[k].curves);
        EXPECT_NEAR(shape.length, atOrigin[k].length, 1e-5);
      }

      // The same cut by a flat mesh in the plane's place.
      auto sheet = gridMesh(
          3,
          [&](int i, int j) {
            return o + c.u * (-250 + 180.0 * i) + c.v * (c.vLow + (c.vHigh - c.vLow) * j / 3);
          },
          [&](int i, int j) { return Point2d(180.0 * i, (c.vHigh - c.vLow) * j / 3); });
      Curves meshCut;
      ASSERT_TRUE(meshCut.run(*mesh, boxOf(*mesh), *sheet, boxOf(*sheet)));
      const CutShape meshShape = expectJoinedChains(meshCut);
      if (f.x == 0) {
        meshAtOrigin[k] = meshShape;
        EXPECT_NEAR(meshShape.length, atOrigin[k].length, 1e-6);
      } else {
        EXPECT_EQ(meshShape.curves, meshAtOrigin[k].curves);
        EXPECT_NEAR(meshShape.length, meshAtOrigin[k].length, 1e-5);
      }
    }
  }
}

// The trimmer tells a hole inside one triangle from an island by the turn
// of its loop, summed relative to a point of the loop: at map coordinates the
// products of absolute coordinates once read a 1 mm island as a hole and
// kept the whole 90,000 m² mesh.
struct IslandCase {
  const char* name;
  double radius;
  bool hole;
};
const IslandCase kIslandCases[] = {
    {"island of radius 1 mm", 1e-3, false}, {"hole of radius 1 mm", 1e-3, true},
    {"island of radius 1e-5", 1e-5, false}, {"hole of radius 1e-5", 1e-5, true},
    {"island of radius 1e-6", 1e-6, false}, {"hole of radius 1e-6", 1e-6, true},
};

double meshArea(const TriangulatedSurface& s) {
  double area = 0;
  for (const Tri& t : s.triangles()) {
    area += (t.v[1]->param - t.v[0]->param).cross(t.v[2]->param - t.v[0]->param) / 2;
  }
  return area;
}

TEST(RobustTrims, ALoopInsideOneTriangleIsAnIslandOrAHoleByItsTurn) {
  for (const MapFrame& f : kMapFrames) {
    for (const IslandCase& c : kIslandCases) {
      SCOPED_TRACE(std::string(c.name) + " at " + f.name);
      // 3 × 3 cells of 100 m.
      auto mesh = flatMesh(f, 3, 100, 0, 0);
      // A 16-gon inside the triangle (100, 100), (200, 100), (200, 200).
      std::vector<Point2d> loop;
      const Point2d centre = at(f, 170.25, 130.5);
      for (int k = 0; k < 16; ++k) {
        const double a = (c.hole ? -k : k) * M_PI / 8;
        loop.push_back(centre + Vector2d(std::cos(a), std::sin(a)) * c.radius);
      }
      double loopArea = 0;
      for (std::size_t k = 0; k < loop.size(); ++k) {
        loopArea += (loop[k] - centre).cross(loop[(k + 1) % loop.size()] - centre) / 2;
      }
      LoopTrim trim;
      if (c.hole) trim.addPolygon({at(f, 0, 0), at(f, 300, 0), at(f, 300, 300), at(f, 0, 300)});
      trim.addPolygon(loop);
      std::unique_ptr<Surface> result(mesh->trimmed(trim));
      const auto* r = dynamic_cast<const TriangulatedSurface*>(result.get());
      ASSERT_NE(r, nullptr);
      const double expected = c.hole ? 90000 + loopArea : loopArea;
      EXPECT_NEAR(meshArea(*r), expected, 1e-9 * std::fabs(expected) + 1e-3 * std::fabs(loopArea));
      // Every corner lies on the mesh.
      for (const auto& v : r->vertices()) EXPECT_NEAR(v.position.z, 0.0, 1e-9);
    }
  }
}

// The boundary band of point in face is the point tolerance as a distance:
// the rays are 1.2 times the face's diagonal, and a band on their parameter
// put a point 1e-4 outside a 20 km face on its boundary. The face is an L,
// so that points just outside it lie inside its box.
struct FacePointCase {
  const char* name;
  double x, y;
  bool inside;
  bool onBoundary;
};
const FacePointCase kFacePointCases[] = {
    {"1e-4 outside the inner side", 10000 + 1e-4, 15000, false, false},
    {"1e-7 outside the inner side", 10000 + 1e-7, 17000, false, false},
    {"5e-9 outside the inner side", 10000 + 5e-9, 15000, true, true},
    {"5e-9 inside the north side", 5000, 20000 - 5e-9, true, true},
    {"1e-6 inside the inner side", 10000 - 1e-6, 15000, true, false},
    {"3e-9 beyond the inner corner", 10000 + 3e-9, 10000 + 3e-9, true, true},
    {"1e-4 beyond the inner corner", 10000 + 1e-4, 10000 + 1e-4, false, false},
    {"in the middle of the foot", 5000, 5000, true, false},
    {"in the notch", 15000, 15000, false, false},
    {"far outside", 30000, 10000, false, false},
};

TEST(RobustPointInFace, TheBoundaryBandIsADistance) {
  for (const MapFrame& f : kMapFrames) {
    LoopTrim trim;
    trim.addPolygon({at(f, 0, 0), at(f, 20000, 0), at(f, 20000, 10000), at(f, 10000, 10000),
                     at(f, 10000, 20000), at(f, 0, 20000)});
    for (const FacePointCase& c : kFacePointCases) {
      SCOPED_TRACE(std::string(c.name) + " at " + f.name);
      bool onBoundary = !c.onBoundary;
      const std::optional<bool> inside = GeomUtil::pointInFace(trim, at(f, c.x, c.y), &onBoundary);
      ASSERT_TRUE(inside.has_value());
      EXPECT_EQ(*inside, c.inside);
      EXPECT_EQ(onBoundary, c.onBoundary);
    }
  }
}

// GLU is given coordinates relative to the polygon: at map coordinates in a
// tilted plane, where it works out the points it adds from coordinates near
// 6e6, it lost 8% of a thin polygon with a near-repeated corner and made
// another 13 times too large.
struct ThinPolygonCase {
  const char* name;
  std::vector<Point2d> corners;  // in the plane's own axes
};

TEST(RobustTessellation, ThinPolygonsKeepTheirAreaAtMapCoordinates) {
  const ThinPolygonCase cases[] = {
      {"3.4 m sliver with a corner repeated 4e-10 away",
       {{0, 0},
        {0.68203237862512656, 0.0060401988565071943},
        {1.3640647572502531, 0.00022189856917907656},
        {2.0460971358753799, 0.0020053914063835479},
        {2.7281295145005062, 0.0051012798316539898},
        {3.4101618931256334, 0.0025402285319496148},
        {3.4101618927246777, 0.0025402279001044059},
        {3.4101618931256334, 0.017426840028518846},
        {2.7281295145005062, 0.019030257189436024},
        {2.0460971358753799, 0.015529212504111139},
        {1.3640647572502531, 0.018433052364877609},
        {0.68203237862512656, 0.018089315737528811},
        {0, 0.014431502472403362}}},
      {"18 m sliver with a corner repeated 7e-10 away",
       {{0, 0},
        {4.535521517951409, 0.00010368618092489882},
        {9.071043035902818, 0.0001572581597308264},
        {13.606564553854227, 0.00013358778036994982},
        {18.142086071805636, 8.2565765716425304e-05},
        {18.142086071129402, 8.2564719557454545e-05},
        {18.142086071805636, 0.00069632658702992699},
        {13.606564553854227, 0.00068570930669738348},
        {9.071043035902818, 0.00068448362159483599},
        {4.535521517951409, 0.00076598316394014361},
        {0, 0.0007602776378276728}}},
      {"thin L", {{0, 0}, {50, 0}, {50, 0.01}, {0.01, 0.01}, {0.01, 30}, {0, 30}}},
  };
  // Tilted axes: u rises along x, v runs along y with a little z.
  const Vector u = Vector(0.6, 0, 0.8);
  Vector v(0.1, 1, -0.075);
  v.normalize();
  const Vector n = u.cross(v);
  // Twice the area of the triangle abc, measured along the plane's normal.
  auto area2 = [&n](const Point3d& a, const Point3d& b, const Point3d& c) {
    return (b - a).cross(c - a).dot(n);
  };
  for (const MapFrame& f : kMapFrames) {
    for (const ThinPolygonCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + f.name);
      const Point3d origin = at(f, 31.25, -17.5, 412.0);
      std::vector<Point3d> points;
      for (const Point2d& p : c.corners) points.push_back(origin + u * p.x + v * p.y);
      // The area of the polygon the rounded points make.
      double expected = 0;
      for (std::size_t k = 1; k + 1 < points.size(); ++k) {
        expected += area2(points[0], points[k], points[k + 1]) / 2;
      }
      PolygonTessellator tess;
      tess.beginPolygon();
      tess.beginContour();
      for (const Point3d& p : points) tess.addVertex(p);
      tess.endContour();
      EXPECT_TRUE(tess.endPolygon());
      double area = 0;
      const auto& vs = tess.vertices();
      const auto& tris = tess.triangles();
      auto point = [&vs](std::size_t i) { return Point3d(vs[i][0], vs[i][1], vs[i][2]); };
      for (std::size_t k = 0; k + 2 < tris.size(); k += 3) {
        area += std::fabs(area2(point(tris[k]), point(tris[k + 1]), point(tris[k + 2]))) / 2;
      }
      EXPECT_NEAR(area, std::fabs(expected), 1e-6 * std::fabs(expected));
    }
  }
}

}  // namespace surfacerobustnesscases_cases
