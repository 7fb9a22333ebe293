#include "themath/ConvexHull3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using themath::ConvexHull3;
using themath::HullPlane;
using themath::Line3;
using themath::LineSeg3;
using themath::Scalar3;

template <class T>
ConvexHull3<T> unitCube() {
  ConvexHull3<T> hull;
  hull.addPlane({1, 0, 0, -1});  // x <= 1
  hull.addPlane({-1, 0, 0, 0});  // x >= 0
  hull.addPlane({0, 1, 0, -1});  // y <= 1
  hull.addPlane({0, -1, 0, 0});  // y >= 0
  hull.addPlane({0, 0, 1, -1});  // z <= 1
  hull.addPlane({0, 0, -1, 0});  // z >= 0
  return hull;
}

template <class T>
void expectCounterClockwiseSquares(ConvexHull3<T>& hull) {
  hull.facePolygons(T(1e-6));
  const auto* polygons = hull.polygons();
  ASSERT_NE(polygons, nullptr);
  ASSERT_EQ(polygons->size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) {
    const auto& polygon = (*polygons)[k];
    const auto& plane = hull.planes[k];
    ASSERT_EQ(polygon.size(), 4u) << "plane " << k;
    for (std::size_t m = 0; m < 4; ++m) {
      const auto& a = polygon[m];
      const auto& b = polygon[(m + 1) % 4];
      const auto& c = polygon[(m + 2) % 4];
      // On the face, at a corner of the cube.
      EXPECT_NEAR(plane.valueAt(a.x, a.y, a.z), 0, 1e-6);
      for (T v : {a.x, a.y, a.z}) EXPECT_TRUE(std::fabs(v) < 1e-6 || std::fabs(v - 1) < 1e-6);
      // Each turn is counter-clockwise seen from outside (along the normal).
      T ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
      T vx = c.x - b.x, vy = c.y - b.y, vz = c.z - b.z;
      T turn = (uy * vz - uz * vy) * plane.a + (uz * vx - ux * vz) * plane.b +
               (ux * vy - uy * vx) * plane.c;
      EXPECT_GT(turn, 0) << "plane " << k << " corner " << m;
    }
  }
}

TEST(ConvexHull3, UnitCubeGivesSixCounterClockwiseSquares) {
  auto hull = unitCube<double>();
  expectCounterClockwiseSquares(hull);
  // The plane x = 1 runs counter-clockwise seen from +x.
  const auto& face = (*hull.polygons())[0];
  EXPECT_EQ(face[0].x, 1.0);

  auto hullF = unitCube<float>();
  expectCounterClockwiseSquares(hullF);

  // Twelve edges, in plane-pair order.
  const auto* edges = hull.edges();
  ASSERT_NE(edges, nullptr);
  ASSERT_EQ(edges->size(), 12u);
  EXPECT_EQ((*edges)[0].i, 0u);
  EXPECT_EQ((*edges)[0].j, 2u);
  EXPECT_EQ(edges->back().i, 3u);
  EXPECT_EQ(edges->back().j, 5u);
}

// A solid given by its corners and its faces (corner indices in any order).
struct Solid {
  const char* name;
  std::vector<Scalar3<double>> corners;
  std::vector<std::vector<int>> faces;
};

Scalar3<double> sub(const Scalar3<double>& a, const Scalar3<double>& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The outward plane of each face, as a plane fit would give it: the normal
// from the corners' differences, the offset from the moved corner.
ConvexHull3<double> hullOf(const Solid& solid, const Scalar3<double>& shift) {
  Scalar3<double> centre{};
  for (const auto& c : solid.corners) {
    centre.x += c.x / solid.corners.size();
    centre.y += c.y / solid.corners.size();
    centre.z += c.z / solid.corners.size();
  }
  ConvexHull3<double> hull;
  for (const auto& face : solid.faces) {
    const auto& p0 = solid.corners[face[0]];
    const auto u = sub(solid.corners[face[1]], p0);
    const auto v = sub(solid.corners[face[2]], p0);
    Scalar3<double> n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / len, n.y / len, n.z / len};
    const auto in = sub(centre, p0);
    if (n.x * in.x + n.y * in.y + n.z * in.z > 0) n = {-n.x, -n.y, -n.z};
    const double d = -(n.x * (p0.x + shift.x) + n.y * (p0.y + shift.y) + n.z * (p0.z + shift.z));
    hull.planes.push_back({n.x, n.y, n.z, d});
  }
  return hull;
}

double chebyshev(const Scalar3<double>& a, const Scalar3<double>& b) {
  return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
}

// Each face polygon holds exactly the face's corners, each once, and runs
// counter-clockwise seen from outside.
void expectTrueFaces(const Solid& solid, const Scalar3<double>& shift, double tolerance,
                     double eps) {
  auto hull = hullOf(solid, shift);
  hull.facePolygons(tolerance);
  const auto& polygons = *hull.polygons();
  ASSERT_EQ(polygons.size(), solid.faces.size());
  for (std::size_t k = 0; k < polygons.size(); ++k) {
    SCOPED_TRACE("face " + std::to_string(k));
    const auto& polygon = polygons[k];
    const auto& face = solid.faces[k];
    ASSERT_EQ(polygon.size(), face.size());
    for (int index : face) {
      const auto& c = solid.corners[index];
      const Scalar3<double> expected{c.x + shift.x, c.y + shift.y, c.z + shift.z};
      int matches = 0;
      for (const auto& p : polygon) matches += chebyshev(p, expected) <= eps ? 1 : 0;
      EXPECT_EQ(matches, 1) << "corner " << index;
    }
    const auto& plane = hull.planes[k];
    for (std::size_t m = 0; m < polygon.size(); ++m) {
      const auto u = sub(polygon[(m + 1) % polygon.size()], polygon[m]);
      const auto v = sub(polygon[(m + 2) % polygon.size()], polygon[(m + 1) % polygon.size()]);
      const double turn = (u.y * v.z - u.z * v.y) * plane.a + (u.z * v.x - u.x * v.z) * plane.b +
                          (u.x * v.y - u.y * v.x) * plane.c;
      EXPECT_GT(turn, 0) << "corner " << m;
    }
  }
}

// Solids where more than three planes meet at a corner, a general
// tetrahedron, and two faces folded by only 1e-4 rad.
std::vector<Solid> hullCases() {
  const double h0 = 1 - 5 * 5e-5;
  return {
      {"square pyramid",
       {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 1}},
       {{0, 1, 2, 3}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}},
      {"octahedron",
       {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
       {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {0, 2, 5}, {2, 1, 5}, {1, 3, 5}, {3, 0, 5}}},
      // Lost all four faces at map coordinates when corners had to match
      // within 1e-8.
      {"general tetrahedron",
       {{1.4084622618433698, 0.92844726627328322, 2.0881877335372994},
        {1.886808582577592, 0.8375666557993201, 0.74474102528852826},
        {2.6070574152842951, 0.073254590018974802, 1.7543679698845844},
        {0.10714428685577752, 2.1167567472371265, 0.55011893390701883}},
       {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 2, 3}}},
      {"roof folded by 1e-4 rad",
       {{0, 0, 0},
        {10, 0, 0},
        {10, 1, 0},
        {0, 1, 0},
        {0, 0, h0},
        {5, 0, 1},
        {10, 0, h0},
        {0, 1, h0},
        {5, 1, 1},
        {10, 1, h0}},
       {{0, 1, 2, 3},
        {0, 1, 6, 5, 4},
        {3, 2, 9, 8, 7},
        {0, 3, 7, 4},
        {1, 2, 9, 6},
        {4, 5, 8, 7},
        {5, 6, 9, 8}}},
  };
}

TEST(ConvexHull3, FacesAreTheTrueFacesAtTheOriginAndAtMapCoordinates) {
  for (const Solid& solid : hullCases()) {
    SCOPED_TRACE(solid.name);
    {
      SCOPED_TRACE("origin");
      expectTrueFaces(solid, {0, 0, 0}, 1e-8, 1e-9);
    }
    {
      SCOPED_TRACE("map");
      expectTrueFaces(solid, {5e5, 6e6, 0}, 1e-8, 1e-6);
    }
  }
}

TEST(ConvexHull3, PlanesWithoutAFaceGetNoPolygon) {
  auto hull = unitCube<double>();
  const double r = std::sqrt(0.5);
  hull.addPlane({r, r, 0, -2 * r});  // x + y <= 2 touches along one edge
  hull.addPlane({1, 0, 0, -2});      // x <= 2 never touches
  hull.facePolygons(1e-6);
  const auto& polygons = *hull.polygons();
  ASSERT_EQ(polygons.size(), 8u);
  EXPECT_TRUE(polygons[6].empty());
  EXPECT_TRUE(polygons[7].empty());
  EXPECT_EQ(polygons[4].size(), 4u);
}

TEST(ConvexHull3, EdgeWalkStopsWhenTheVisitorSaysSo) {
  auto hull = unitCube<double>();
  int visits = 0;
  hull.forEachEdge(1e-6,
                   [&](std::size_t, std::size_t, const Line3<double>&, double tmin, double tmax) {
                     EXPECT_NEAR(tmax - tmin, 1, 1e-12);
                     return ++visits < 3;
                   });
  EXPECT_EQ(visits, 3);
  EXPECT_EQ(hull.edges(), nullptr);  // walking does not build the cache
}

TEST(ConvexHull3, ContainsPoint) {
  ConvexHull3<float> whole;
  EXPECT_TRUE(whole.containsPoint({1e30f, -5, 3}, 0));

  ConvexHull3<float> empty;
  empty.planes.push_back(ConvexHull3<float>::kEmptyMarker);
  EXPECT_TRUE(empty.isEmptyRegion());
  EXPECT_FALSE(empty.containsPoint({0, 0, 0}, 1e-6f));

  auto cube = unitCube<float>();
  EXPECT_TRUE(cube.containsPoint({0.5f, 0.5f, 0.5f}, 1e-6f));
  EXPECT_TRUE(cube.containsPoint({1 + 0.5e-6f, 0.5f, 0.5f}, 1e-6f));
  EXPECT_FALSE(cube.containsPoint({1 + 1e-5f, 0.5f, 0.5f}, 1e-6f));
  EXPECT_FALSE(cube.containsPoint({0.5f, -0.1f, 0.5f}, 1e-6f));
}

TEST(ConvexHull3, AddPlaneSkipsNearDuplicatesAndDropsCaches) {
  auto hull = unitCube<double>();
  hull.facePolygons(1e-6);
  ASSERT_NE(hull.polygons(), nullptr);
  hull.addPlane({1, 0, 0, -1 + 0.5e-9});
  EXPECT_EQ(hull.planes.size(), 6u);
  EXPECT_NE(hull.polygons(), nullptr);
  hull.addPlane({1, 0, 0, -1 + 2e-9});
  EXPECT_EQ(hull.planes.size(), 7u);
  EXPECT_EQ(hull.polygons(), nullptr);
  EXPECT_EQ(hull.edges(), nullptr);

  ConvexHull3<double> copy = unitCube<double>();
  copy.facePolygons(1e-6);
  ConvexHull3<double> second(copy);
  ASSERT_NE(second.polygons(), nullptr);
  EXPECT_NE(second.polygons(), copy.polygons());
  EXPECT_EQ((*second.polygons())[3].size(), 4u);
}

TEST(PlaneHelpers, RayAndSegmentParameters) {
  const HullPlane<float> x2{1, 0, 0, -2.0000005f};
  const LineSeg3<float> seg{{0, 0, 0}, {1, 0, 0}, 2};
  const float t = themath::planeSegmentParam(x2, seg, 1e-6f);
  EXPECT_FLOAT_EQ(t, 2.0000005f);
  EXPECT_TRUE(std::isnan(themath::planeSegmentParam(x2, seg, 0.0f)));
  EXPECT_TRUE(std::isnan(themath::planeSegmentParam(HullPlane<float>{1, 0, 0, 1}, seg, 1e-6f)));

  const Line3<float> parallel{{0, 0, 0}, {0, 1, 0}};
  EXPECT_TRUE(std::isnan(themath::planeRayParam(x2, parallel, 0.0f)));
  const Line3<float> slanted{{0, 0, 0}, {1e-7f, 1, 0}};
  EXPECT_FALSE(std::isnan(themath::planeRayParam(x2, slanted, 0.0f)));
  EXPECT_TRUE(std::isnan(themath::planeRayParam(x2, slanted, 1e-6f)));
}

TEST(PlaneHelpers, PlanePlaneIntersect) {
  Line3<float> line{};
  ASSERT_TRUE(themath::planePlaneIntersect(HullPlane<float>{0, 0, 1, 0},
                                           HullPlane<float>{1, 0, 0, 0}, 1e-6f, line));
  EXPECT_EQ(line.direction.x, 0);
  EXPECT_EQ(line.direction.y, 1);
  EXPECT_EQ(line.direction.z, 0);
  EXPECT_EQ(line.point.x, 0);
  EXPECT_EQ(line.point.y, 0);
  EXPECT_EQ(line.point.z, 0);

  // z = 2 and x = 3 meet in the line (3, t, 2).
  ASSERT_TRUE(themath::planePlaneIntersect(HullPlane<float>{0, 0, 1, -2},
                                           HullPlane<float>{1, 0, 0, -3}, 1e-6f, line));
  EXPECT_FLOAT_EQ(line.point.x, 3);
  EXPECT_FLOAT_EQ(line.point.y, 0);
  EXPECT_FLOAT_EQ(line.point.z, 2);

  EXPECT_FALSE(themath::planePlaneIntersect(HullPlane<float>{0, 0, 1, 0},
                                            HullPlane<float>{0, 0, -1, 5}, 1e-6f, line));
}

}  // namespace
