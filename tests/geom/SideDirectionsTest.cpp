/*
 * Checks the parameter plane directions in which a cutting plane leaves a point of a triangulated
 * surface, and the side number given with each direction. A table runs through points inside a
 * triangle, on edges, at a vertex and off the mesh; further tests cover the call without sides,
 * the fold between two triangles and the cut of a single triangle. Directions are compared as
 * sorted pairs, so their order in the output does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "geom/MeshFixtures.h"
#include "geom/PlaneEq.h"
#include "geom/TriangulatedSurface.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace sidedirections_cases {

using Marked = std::vector<std::pair<std::pair<double, double>, int>>;

// Pairs each direction with its side. The loop stops at the shorter list, so a size mismatch is
// reported by the expectation above it and not by reading past an end.
Marked sideDirections(const TriangulatedSurface& s, const Point2d& uv, const PlaneEq& plane) {
  std::vector<Vector2d> dirs;
  std::vector<int> sides;
  s.sideDirections(dirs, uv, plane, &sides);
  EXPECT_EQ(dirs.size(), sides.size());
  Marked out;
  for (std::size_t i = 0; i < dirs.size() && i < sides.size(); ++i) {
    out.push_back({{dirs[i].x, dirs[i].y}, sides[i]});
  }
  return out;
}

Marked sorted(Marked m) {
  std::sort(m.begin(), m.end());
  return m;
}

TEST(SideDirectionsTest, FlatMeshCutAcrossAndAlong) {
  auto square = meshfix::square();
  auto grid = meshfix::flatGrid(2);
  const PlaneEq x05(Point3d(0.5, 0, 0), Vector(1, 0, 0));
  const PlaneEq z0(Point3d(0, 0, 0), Vector(0, 0, 1));
  const PlaneEq diagonal(Point3d(0, 0, 0), Vector(1, -1, 0));
  // In the cut cases side 0 marks the direction along surface normal × plane normal and side 1 its
  // opposite. For the diagonal, (0,0,1) × (1,-1,0) = (1,1,0), and at the corner (0,0) only this
  // one leads into the square.
  struct Case {
    const char* name;
    const TriangulatedSurface* surface;
    Point2d uv;
    const PlaneEq* plane;
    Marked expected;
  } cases[] = {
      // (0,0,1) × (1,0,0) = (0,1,0).
      {"inside, cut by x = 0.5",
       square.get(),
       Point2d(0.5, 0.2),
       &x05,
       {{{0, 1}, 0}, {{0, -1}, 1}}},
      {"inside, in the plane", square.get(), Point2d(0.5, 0.2), &z0, {}},
      {"boundary edge, in the plane",
       square.get(),
       Point2d(0.5, 0),
       &z0,
       {{{-1, 0}, 0}, {{1, 0}, 0}}},
      {"interior edge crossed", grid.get(), Point2d(0.5, 1), &x05, {{{0, -1}, 1}, {{0, 1}, 0}}},
      // Both triangles at (0,0) meet the cut along their shared edge: once.
      {"vertex, cut along a shared edge", square.get(), Point2d(0, 0), &diagonal, {{{1, 1}, 0}}},
      {"outside the mesh", square.get(), Point2d(2, 2), &x05, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sorted(sideDirections(*c.surface, c.uv, *c.plane)), sorted(c.expected));
  }
}

TEST(SideDirectionsTest, WithoutSidesOnlyDirectionsAreAppended) {
  auto square = meshfix::square();
  // The entry already present must survive at the front, since new directions are appended.
  std::vector<Vector2d> dirs = {Vector2d(9, 9)};
  square->sideDirections(dirs, Point2d(0.5, 0.2), PlaneEq(Point3d(0.5, 0, 0), Vector(2, 0, 0)),
                         nullptr);
  ASSERT_EQ(dirs.size(), 3u);
  EXPECT_EQ(dirs[0], Vector2d(9, 9));
  EXPECT_NEAR(dirs[1].y, 1, 1e-12);
  EXPECT_NEAR(dirs[2].y, -1, 1e-12);
}

// The square's corner (1,0) raised makes a ridge along the diagonal, lowered
// a valley: the fold sense tells them apart, the same seen from either side.
TEST(SideDirectionsTest, FoldSideTellsRidgeFromValley) {
  for (double z : {1.0, -1.0}) {
    SCOPED_TRACE(z);
    const Point3d positions[4] = {Point3d(0, 0, 0), Point3d(1, 0, z), Point3d(1, 1, 0),
                                  Point3d(0, 1, 0)};
    const Point2d params[4] = {Point2d(0, 0), Point2d(1, 0), Point2d(1, 1), Point2d(0, 1)};
    // Both triangles share the diagonal from point 0 to point 2. The second is flat with normal
    // (0,0,1); the first has (-1,1,1) for z = 1 and (1,-1,1) for z = -1.
    const std::uint64_t indices[6] = {0, 1, 2, 0, 2, 3};
    TriangulatedSurface s(positions, params, 4, indices, 6);
    const auto& a = s.triangles()[0];
    const auto& b = s.triangles()[1];
    EXPECT_EQ(TriangulatedSurface::foldSide(a, b), z > 0);
    EXPECT_EQ(TriangulatedSurface::foldSide(b, a), z > 0);
  }
  auto square = meshfix::square();
  const auto& a = square->triangles()[0];
  // A triangle makes no fold with itself, so the answer is false.
  EXPECT_FALSE(TriangulatedSurface::foldSide(a, a));
}

TEST(SideDirectionsTest, PlaneCutDirIsFalseForParallelTriangles) {
  auto square = meshfix::square();
  const auto& t = square->triangles()[0];
  // The sevens are markers that show whether a refused cut left d2 alone. An opposite normal
  // counts as parallel too. For the cut that succeeds, (0,0,1) × (0,1,0) = (-1,0,0).
  Vector2d d2(7, 7);
  Vector d3(7, 7, 7);
  EXPECT_FALSE(TriangulatedSurface::planeCutDir(t, Vector(0, 0, -1), d2, d3));
  EXPECT_EQ(d2, Vector2d(7, 7));
  ASSERT_TRUE(TriangulatedSurface::planeCutDir(t, Vector(0, 1, 0), d2, d3));
  EXPECT_NEAR(d2.x, -1, 1e-12);
  EXPECT_NEAR(d2.y, 0, 1e-12);
}

}  // namespace sidedirections_cases
