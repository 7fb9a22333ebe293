#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <unordered_set>
#include <vector>

#include "geom/ExpectGeometry.h"
#include "geom/Line.h"
#include "geom/LineOnSurface.h"
#include "geom/MeshFixtures.h"
#include "geom/PlanarSurface.h"
#include "geom/Plane.h"
#include "geom/TriangulatedSurface.h"
#include "themath/Tolerance.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace tripatches_cases {

using Tri = TriangulatedSurface::Tri;

bool same(const Point3d& a, const Point3d& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

struct Mesh {
  std::vector<Point3d> points;
  std::vector<std::uint64_t> indices;
};

// Owns the patches of a split.
struct Patches {
  std::vector<std::unique_ptr<TriangulatedSurface>> list;
  std::size_t size() const { return list.size(); }
  const TriangulatedSurface& operator[](std::size_t i) const { return *list[i]; }
};

Patches split(const Mesh& mesh, double maxAngle) {
  std::vector<TriangulatedSurface*> out;
  TriangulatedSurface::splitIntoPatches(out, mesh.points.data(), mesh.points.size(),
                                        mesh.indices.data(), mesh.indices.size(), maxAngle);
  Patches patches;
  for (TriangulatedSurface* s : out) patches.list.emplace_back(s);
  return patches;
}

// Two unit squares at a right angle along x = 1, y in [0, 1]: the floor
// faces up, the wall faces -x; four consistently oriented triangles.
Mesh rightAnglePair() {
  return {{Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(1, 1, 0), Point3d(0, 1, 0), Point3d(1, 1, 1),
           Point3d(1, 0, 1)},
          {0, 1, 2, 0, 2, 3, 2, 1, 5, 2, 5, 4}};
}

// The unit cube, corner i at (i & 1, i >> 1 & 1, i >> 2), two outward-facing
// triangles per face.
Mesh cube() {
  Mesh m;
  for (int i = 0; i < 8; ++i) m.points.emplace_back(i & 1, (i >> 1) & 1, i >> 2);
  m.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
               2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  return m;
}

// An n × n grid of points point(i, j), two triangles a cell.
template <class PointAt>
Mesh grid(int n, PointAt&& point) {
  Mesh m;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) m.points.push_back(point(i, j));
  }
  m.indices = meshfix::gridIndices(n);
  return m;
}

TEST(TriPatchesTest, FlatSquareIsOnePatchOnItsMeanPlane) {
  const Mesh square = grid(1, [](int i, int j) { return Point3d(i, j, 0); });
  const Patches patches = split(square, std::numbers::pi / 2);
  ASSERT_EQ(patches.size(), 1u);
  const TriangulatedSurface& p = patches[0];
  EXPECT_EQ(p.triangleCount(), 2u);
  ASSERT_EQ(p.vertexCount(), 4u);
  // Vertices in order of first use: the grid's corners 0, 1, 3, 2.
  const Plane plane(Point3d(0, 0, 0), Vector(0, 0, 1));
  const std::size_t firstUse[4] = {0, 1, 3, 2};
  for (std::size_t i = 0; i < 4; ++i) {
    const Point3d& corner = square.points[firstUse[i]];
    EXPECT_TRUE(same(p.vertices()[i].position, corner));
    Point2d uv;
    double distance = 0.0;
    ASSERT_TRUE(plane.project(corner, uv, distance));
    EXPECT_EQ(p.vertices()[i].param, uv);
  }
  // The patch is a working surface in its own parameter plane.
  expectgeom::expectPoint(p.evaluate(p.sampleParam()), 2.0 / 3, 1.0 / 3, 0);
}

TEST(TriPatchesTest, PatchCountsFollowTheLimitAngle) {
  struct Case {
    const char* name;
    Mesh mesh;
    double maxAngle;
    std::vector<std::size_t> triangles;
  };
  const Case cases[] = {
      {"right angle at pi/2", rightAnglePair(), std::numbers::pi / 2, {4}},
      {"right angle at 0.1", rightAnglePair(), 0.1, {2, 2}},
      {"cube at 0.1", cube(), 0.1, {2, 2, 2, 2, 2, 2}},
      // Same-direction traversal of the shared edge: not neighbours.
      {"unlinked pair",
       {{Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(0, 1, 0), Point3d(1, 1, 0)},
        {0, 1, 2, 0, 1, 3}},
       std::numbers::pi / 2,
       {1, 1}},
  };
  for (const Case& c : cases) {
    const Patches patches = split(c.mesh, c.maxAngle);
    std::vector<std::size_t> triangles;
    for (const auto& p : patches.list) triangles.push_back(p->triangleCount());
    EXPECT_EQ(triangles, c.triangles) << c.name;
  }
}

TEST(TriPatchesTest, FirstTriangleSeedsTheFirstPatch) {
  const Mesh pair = rightAnglePair();
  Mesh wallFirst{pair.points, {2, 1, 5, 2, 5, 4, 0, 1, 2, 0, 2, 3}};
  const Patches patches = split(wallFirst, 0.1);
  ASSERT_EQ(patches.size(), 2u);
  EXPECT_TRUE(same(patches[0].vertices()[0].position, Point3d(1, 1, 0)));
  EXPECT_TRUE(same(patches[0].vertices()[2].position, Point3d(1, 0, 1)));
}

// The patch test as stated: a candidate joins when the mean normal with it
// is below the limit from its normal and from every member's normal, all
// tested member by member. Returns the triangle indices of each patch.
std::vector<std::vector<std::size_t>> naivePatches(const TriangulatedSurface& mesh,
                                                   double maxAngle) {
  const double limit = maxAngle - getVectorTolerance();
  std::unordered_set<const Tri*> placed;
  std::vector<std::vector<std::size_t>> patches;
  for (const Tri& seed : mesh.triangles()) {
    if (!placed.insert(&seed).second) continue;
    Vector sum = TriangulatedSurface::triNormal(seed);
    std::vector<const Tri*> patch{&seed};
    std::vector<const Tri*> stack{&seed};
    std::unordered_set<const Tri*> examined{&seed};
    while (!stack.empty()) {
      const Tri* t = stack.back();
      stack.pop_back();
      for (const Tri* w : t->adj) {
        if (w == nullptr || !examined.insert(w).second || placed.count(w) != 0) continue;
        const Vector nW = TriangulatedSurface::triNormal(*w);
        Vector m = sum + nW;
        m.normalize();
        bool accepted = m.angleTo(nW) < limit;
        for (std::size_t k = 0; accepted && k < patch.size(); ++k) {
          accepted = m.angleTo(TriangulatedSurface::triNormal(*patch[k])) < limit;
        }
        if (!accepted) continue;
        sum += nW;
        stack.push_back(w);
        placed.insert(w);
        patch.push_back(w);
      }
    }
    std::vector<std::size_t> indices;
    for (const Tri* t : patch) indices.push_back(mesh.indexOf(t));
    patches.push_back(std::move(indices));
  }
  return patches;
}

// The patches of the split equal the naive ones, triangle by triangle, and
// number their vertices in order of first use by their triangles.
void expectNaivePatches(const Mesh& m, double maxAngle, const char* name) {
  const std::vector<Point2d> params(m.points.size(), Point2d(0, 0));
  const TriangulatedSurface mesh(m.points.data(), params.data(), m.points.size(), m.indices.data(),
                                 m.indices.size());
  const auto expected = naivePatches(mesh, maxAngle);
  const Patches patches = split(m, maxAngle);
  ASSERT_EQ(patches.size(), expected.size()) << name << " at " << maxAngle;
  for (std::size_t k = 0; k < patches.size(); ++k) {
    ASSERT_EQ(patches[k].triangleCount(), expected[k].size()) << name << " patch " << k;
    for (std::size_t j = 0; j < expected[k].size(); ++j) {
      const Tri& got = patches[k].triangles()[j];
      const Tri& want = mesh.triangles()[expected[k][j]];
      for (int c = 0; c < 3; ++c) {
        ASSERT_TRUE(same(got.v[c]->position, want.v[c]->position)) << name << " patch " << k;
      }
    }
    std::vector<std::size_t> firstUse;
    std::unordered_set<std::size_t> seen;
    for (std::size_t t : expected[k]) {
      for (const TriangulatedSurface::Vertex* v : mesh.triangles()[t].v) {
        if (seen.insert(mesh.indexOf(v)).second) firstUse.push_back(mesh.indexOf(v));
      }
    }
    ASSERT_EQ(patches[k].vertexCount(), firstUse.size()) << name << " patch " << k;
    for (std::size_t i = 0; i < firstUse.size(); ++i) {
      ASSERT_TRUE(same(patches[k].vertices()[i].position, mesh.vertices()[firstUse[i]].position))
          << name << " patch " << k << " vertex " << i;
    }
  }
}

TEST(TriPatchesTest, SplitEqualsTheMemberByMemberTestOnRandomMeshes) {
  std::mt19937 random(20261214);
  // Limits a vector tolerance above a member's angle put the test on the
  // rounding of angleTo itself.
  constexpr double kVtol = 1e-8;
  for (double maxAngle : {0.1, 0.8, std::numbers::pi / 4 + kVtol, std::numbers::pi / 2,
                          std::numbers::pi / 2 + kVtol, 2.0}) {
    expectNaivePatches(rightAnglePair(), maxAngle, "right angle");
    expectNaivePatches(cube(), maxAngle, "cube");
  }
  // A sheet folded flat onto itself: its two halves have opposite normals,
  // so a patch's normal sum cancels to zero, which angleTo treats as
  // passing everything.
  const Mesh foldedFlat =
      grid(30, [](int i, int j) { return Point3d(i <= 15 ? i : 30 - i, j, 0); });
  for (double maxAngle : {0.6, 2.5, 3.2}) expectNaivePatches(foldedFlat, maxAngle, "folded flat");
  for (int round = 0; round < 4; ++round) {
    std::uniform_real_distribution<double> noise(-0.3, 0.3);
    std::vector<double> heights(31 * 31);
    for (double& h : heights) h = noise(random);
    const double fold = 0.5 + round * 0.75;
    auto noise3 = [&](int i, int j) { return 0.05 * heights[j * 31 + i]; };
    const Mesh noisy = grid(30, [&](int i, int j) { return Point3d(i, j, heights[j * 31 + i]); });
    // A ridge, a sine wave and a surface whose cross-section loops back over
    // itself, each with a little noise.
    const Mesh ridge = grid(
        30, [&](int i, int j) { return Point3d(i, j, fold * std::fabs(i - 15.0) + noise3(i, j)); });
    const Mesh wave = grid(30, [&](int i, int j) {
      return Point3d(i, j, 4 * fold * std::sin(i * 0.3) * std::cos(j * 0.2) + noise3(i, j));
    });
    const Mesh folded = grid(30, [&](int i, int j) {
      const double a = i * 0.25 * fold;
      return Point3d(i * 0.3 + 3 * std::sin(a), j, 3 * std::cos(a) + noise3(i, j));
    });
    // A sphere cap whose corners stand vertical: patches grow until many
    // members sit near the limit.
    const Mesh dome = grid(30, [&](int i, int j) {
      const double x = i - 15.0;
      const double y = j - 15.0;
      return Point3d(i, j, std::sqrt(std::max(0.0, 450 - x * x - y * y)) + noise3(i, j) / fold);
    });
    for (double maxAngle : {0.05, 0.2, 0.6, std::numbers::pi / 2, 2.5}) {
      expectNaivePatches(noisy, maxAngle, "noisy");
      expectNaivePatches(dome, maxAngle, "dome");
      expectNaivePatches(ridge, maxAngle, "ridge");
      expectNaivePatches(wave, maxAngle, "wave");
      expectNaivePatches(folded, maxAngle, "folded");
    }
  }
}

TEST(LineOnSurfaceTest, TouchingAndPerpendicularToTheNormal) {
  const PlanarSurface plane(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
  const auto mesh = meshfix::flatGrid(2);
  struct Case {
    const char* name;
    const Surface* surface;
    Line line;
    bool on;
  };
  const Case cases[] = {
      {"in the plane", &plane, Line(Point3d(0.3, 0.4, 0), Vector(2, 1, 0)), true},
      {"1e-6 off the plane", &plane, Line(Point3d(0.3, 0.4, 1e-6), Vector(2, 1, 0)), false},
      {"across the plane", &plane, Line(Point3d(0.3, 0.4, 0), Vector(1, 0, 1)), false},
      {"short direction", &plane, Line(Point3d(0, 0, 0), Vector(1e-9, 0, 0)), false},
      {"no surface", nullptr, Line(Point3d(0, 0, 0), Vector(1, 0, 0)), false},
      {"on the mesh", mesh.get(), Line(Point3d(0.5, 0.25, 0), Vector(1, 1, 0)), true},
      {"across the mesh", mesh.get(), Line(Point3d(0.5, 0.25, 0), Vector(0, 0, 1)), false},
      {"off the mesh", mesh.get(), Line(Point3d(5, 5, 0), Vector(1, 0, 0)), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GeomUtil::lineOnSurface(c.surface, c.line), c.on) << c.name;
  }
}

}  // namespace tripatches_cases
