#include "themath/ConvexHull3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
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
// tetrahedron, two faces folded by only 1e-4 rad, and slabs.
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
      // Slabs: hulls far thinner than they are wide, whose side faces are
      // narrow strips.
      {"slab 100 m wide and 1 mm thick",
       {{0, 0, 0},
        {100, 0, 0},
        {100, 80, 0},
        {0, 80, 0},
        {0, 0, 1e-3},
        {100, 0, 1e-3},
        {100, 80, 1e-3},
        {0, 80, 1e-3}},
       {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}},
      {"tilted wedge 50 m wide, 1 mm to 2 mm thick",
       {{0, 0, 0},
        {50, 0, 1},
        {50, 40, 3},
        {0, 40, 2},
        {0, 0, 1e-3},
        {50, 0, 1 + 2e-3},
        {50, 40, 3 + 2e-3},
        {0, 40, 2 + 1e-3}},
       {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}},
      {"thin triangular prism",
       {{0, 0, 0}, {30, 1, 0}, {10, 20, 0.5}, {0, 0, 1e-2}, {30, 1, 1e-2}, {10, 20, 0.51}},
       {{0, 1, 2}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}}},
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

// Rotated slabs only 1.2e-7 thick, their planes given exactly by their
// axes: at map coordinates they lost their four side faces when how far
// rounding moves a corner was measured on the absolute coordinates.
TEST(ConvexHull3, ThinSlabsKeepTheirFacesAtMapCoordinates) {
  struct Slab {
    const char* name;
    Scalar3<double> a, b;
    double w, h, thickness;
  };
  const Slab slabs[] = {
      {"2.2 m wide, 1.3e-7 thick",
       {0.75457201912305827, -0.33885454174681945, -0.56195966714178358},
       {-0.65202728632707507, -0.29053645461597261, -0.70032063115699472},
       2.19679,
       1.5,
       1.30675e-07},
      {"9.6 m wide, 1.2e-7 thick",
       {-0.33904153790486896, -0.56620007120272697, 0.7513110640374786},
       {-0.78122192199700902, 0.61439898957054384, 0.11048162836414885},
       9.5994,
       4,
       1.17715e-07},
  };
  for (const Slab& slab : slabs) {
    for (const Scalar3<double>& shift : {Scalar3<double>{0, 0, 0}, Scalar3<double>{5e5, 6e6, 0}}) {
      SCOPED_TRACE(std::string(slab.name) + (shift.x == 0 ? " at the origin" : " at map"));
      const Scalar3<double>& a = slab.a;
      const Scalar3<double>& b = slab.b;
      const Scalar3<double> c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
      // Each axis bounds the slab from both sides, from 0 to its extent.
      ConvexHull3<double> hull;
      const std::pair<Scalar3<double>, double> axes[] = {
          {a, slab.w}, {b, slab.h}, {c, slab.thickness}};
      for (const auto& [n, extent] : axes) {
        const double along = n.x * shift.x + n.y * shift.y + n.z * shift.z;
        hull.planes.push_back({n.x, n.y, n.z, -(along + extent)});
        hull.planes.push_back({-n.x, -n.y, -n.z, along});
      }
      hull.facePolygons(1e-8);
      const double eps = shift.x == 0 ? 1e-12 : 1e-8;
      for (std::size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE("plane " + std::to_string(k));
        const auto& polygon = (*hull.polygons())[k];
        ASSERT_EQ(polygon.size(), 4u);
        for (const auto& p : polygon) {
          EXPECT_NEAR(hull.planes[k].valueAt(p.x, p.y, p.z), 0, eps);
          // On one of the other planes of each axis as well.
          int on = 0;
          for (std::size_t m = 0; m < 6; ++m) {
            on += m != k && std::fabs(hull.planes[m].valueAt(p.x, p.y, p.z)) <= eps ? 1 : 0;
          }
          EXPECT_EQ(on, 2);
        }
      }
    }
  }
}

// Slabs whose sides are bevelled gently: a square and a smaller one above
// it, 2e-5 to 4e-5 higher, so that at every corner the normals of the top
// or bottom and two sides nearly lie in one plane (determinants 1e-8 to
// 1.4e-7). Such a corner is still fixed to about the planes' rounding over
// the sides' slope, since the normals' cross products shrink with the
// determinant; measured by the determinant alone, rounding at map
// coordinates seemed to move the corners farther than the faces are wide,
// and the top and two or three sides came out empty.
TEST(ConvexHull3, SlabsWithGentlyBevelledSidesKeepTheirFacesAtMapCoordinates) {
  for (const double thickness : {2e-5, 3.9e-5}) {
    const Solid slab{
        "bevelled slab",
        {{0, 0, 0},
         {0.5, 0, 0},
         {0.5, 0.5, 0},
         {0, 0.5, 0},
         {0.105, 0.105, thickness},
         {0.395, 0.105, thickness},
         {0.395, 0.395, thickness},
         {0.105, 0.395, thickness}},
        {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}};
    SCOPED_TRACE(thickness);
    {
      SCOPED_TRACE("origin");
      expectTrueFaces(slab, {0, 0, 0}, 1e-8, 1e-9);
    }
    {
      SCOPED_TRACE("map");
      expectTrueFaces(slab, {5e5, 6e6, 0}, 1e-8, 1e-4);
      expectTrueFaces(slab, {5e5, 6e6, 0}, 1e-6, 1e-4);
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
