#include "themath/RegionSeparation.h"

#include "themath/ClipRegion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace region_separation_test {

using namespace themath;
using Plane = HullPlane<double>;
using Region = ConvexHull3<double>;
using Point = Scalar3<double>;

constexpr double kTol = 1e-6;

// Where the cases are placed: at the origin and at map coordinates, where
// the planes' offsets are millions and rounding is a few 1e-10.
struct Place {
  std::string name;
  Point origin;
};
const std::vector<Place> kPlaces = {{"origin", {0, 0, 0}}, {"map", {5e5, 6e6, 120}}};

Region box(const Point& o, double x0, double y0, double z0, double x1, double y1, double z1) {
  return regionOfBox(
      BoundingBox3<double>(o.x + x0, o.y + y0, o.z + z0, o.x + x1, o.y + y1, o.z + z1));
}

Plane planeThrough(const Point& p, const Point& q, const Point& r, const Point& inside) {
  const Point u{q.x - p.x, q.y - p.y, q.z - p.z};
  const Point v{r.x - p.x, r.y - p.y, r.z - p.z};
  Point n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  n = {n.x / len, n.y / len, n.z / len};
  Plane plane{n.x, n.y, n.z, -(n.x * p.x + n.y * p.y + n.z * p.z)};
  if (plane.valueAt(inside.x, inside.y, inside.z) > 0) {
    plane = {-plane.a, -plane.b, -plane.c, -plane.d};
  }
  return plane;
}

// The tetrahedron of four corners given relative to o.
Region tetra(const Point& o, std::vector<Point> c) {
  for (Point& p : c) p = {p.x + o.x, p.y + o.y, p.z + o.z};
  const Point centre{(c[0].x + c[1].x + c[2].x + c[3].x) / 4,
                     (c[0].y + c[1].y + c[2].y + c[3].y) / 4,
                     (c[0].z + c[1].z + c[2].z + c[3].z) / 4};
  Region r;
  r.addPlane(planeThrough(c[0], c[1], c[2], centre));
  r.addPlane(planeThrough(c[0], c[1], c[3], centre));
  r.addPlane(planeThrough(c[0], c[2], c[3], centre));
  r.addPlane(planeThrough(c[1], c[2], c[3], centre));
  return r;
}

// Two tetrahedra whose nearest parts are an edge of each, crossing at right
// angles with a gap of `gap` along z: no face plane of either separates
// them, only the plane across both edges.
Region lowerWedge(const Point& o) {
  return tetra(o, {{-1, 0, 0}, {1, 0, 0}, {0, 1, -1}, {0, -1, -1}});
}
// The same wedge with its far edge (along y at z = -1) listed first.
Region lowerWedgeFarEdgeFirst(const Point& o) {
  return tetra(o, {{0, 1, -1}, {0, -1, -1}, {-1, 0, 0}, {1, 0, 0}});
}
Region upperWedge(const Point& o, double gap) {
  return tetra(o, {{0, -1, gap}, {0, 1, gap}, {1, 0, 1 + gap}, {-1, 0, 1 + gap}});
}

std::vector<Point> cornersOf(const Region& r) {
  std::vector<Point> out;
  r.forEachEdge(1e-6, [&](std::size_t, std::size_t, const Line3<double>& l, double t0, double t1) {
    for (double t : {t0, t1}) {
      out.push_back({l.point.x + t * l.direction.x, l.point.y + t * l.direction.y,
                     l.point.z + t * l.direction.z});
    }
    return true;
  });
  return out;
}

BoundingBox3<double> boundsOf(const Region& r) {
  BoundingBox3<double> b;
  growBoxByVertices(r, 1e-6, b);
  return b;
}

TEST(RegionSeparation, EdgesByPlaneAndExtents) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.name);
    const Point& o = place.origin;
    const Region cube = box(o, 0, 0, 0, 1, 1, 1);
    const PlaneEdgeLists lists = edgesByPlane(cube, kTol);
    ASSERT_EQ(lists.size(), 6u);
    for (const auto& list : lists) EXPECT_EQ(list.size(), 4u);  // each face has four edges

    Extent e = extentAlong(cube, kTol, {1, 0, 0}, lists);
    EXPECT_NEAR(e.min, o.x, 1e-9);
    EXPECT_NEAR(e.max, o.x + 1, 1e-9);
    e = extentAlong(cube, kTol, {0, -1, 0}, lists);
    EXPECT_NEAR(e.min, -o.y - 1, 1e-9);
    EXPECT_NEAR(e.max, -o.y, 1e-9);

    // A slab has no edges: its planes bound it only along their normals.
    Region slab;
    slab.addPlane({0, 0, 1, -(o.z + 1)});
    slab.addPlane({0, 0, -1, o.z});
    const PlaneEdgeLists slabLists = edgesByPlane(slab, kTol);
    e = extentAlong(slab, kTol, {0, 0, 1}, slabLists);
    EXPECT_FALSE(e.unbounded);
    EXPECT_NEAR(e.min, o.z, 1e-9);
    EXPECT_NEAR(e.max, o.z + 1, 1e-9);
    EXPECT_TRUE(extentAlong(slab, kTol, {1, 0, 0}, slabLists).unbounded);

    // A wedge's edge has no end: unbounded across it.
    Region wedge;
    wedge.addPlane({0, 0, 1, -o.z});
    wedge.addPlane({-1, 0, 0, o.x});
    EXPECT_TRUE(extentAlong(wedge, kTol, {0, 1, 0}, edgesByPlane(wedge, kTol)).unbounded);
  }
  EXPECT_TRUE(extentAlong(Region(), kTol, {1, 0, 0}, {}).isEmpty());
}

TEST(RegionSeparation, SeparatingPlaneTable) {
  struct Case {
    std::string name;
    Region a;
    Region b;
    bool found;
    std::optional<Plane> plane;  // relative to the place's origin, when fixed
  };
  for (const Place& place : kPlaces) {
    const Point& o = place.origin;
    const std::vector<Case> cases = {
        {"apart along x: the first box's face", box(o, 0, 0, 0, 1, 1, 1), box(o, 2, 0, 0, 3, 1, 1),
         true, Plane{1, 0, 0, -1}},
        {"apart along x, other order: the first box's own face", box(o, 2, 0, 0, 3, 1, 1),
         box(o, 0, 0, 0, 1, 1, 1), true, Plane{-1, 0, 0, 2}},
        {"touching on a face", box(o, 0, 0, 0, 1, 1, 1), box(o, 1, 0, 0, 2, 1, 1), true,
         Plane{1, 0, 0, -1}},
        {"only the second box's face separates", box(o, 0, 0, 0, 3, 3, 1),
         tetra(o, {{6.5, 0, 0}, {0, 6.5, 0}, {6.5, 0, 1}, {5, 5, 0}}), true,
         Plane{std::sqrt(0.5), std::sqrt(0.5), 0, -6.5 * std::sqrt(0.5)}},
        {"overlapping", box(o, 0, 0, 0, 2, 2, 2), box(o, 1, 1, 1, 3, 3, 3), false, std::nullopt},
        {"one inside the other", box(o, 0, 0, 0, 3, 3, 3), box(o, 1, 1, 1, 2, 2, 2), false,
         std::nullopt},
        {"crossing edges: a plane across both", lowerWedge(o), upperWedge(o, 0.1), true,
         std::nullopt},
        {"crossing edges, other order", upperWedge(o, 0.1), lowerWedge(o), true, std::nullopt},
        // The separating axis is found from the edge away from the gap: the
        // plane must still leave all of the first region on its inner side.
        {"crossing edges, found from the far edge", lowerWedgeFarEdgeFirst(o), upperWedge(o, 0.1),
         true, Plane{0, 0, 1, 0}},
        {"crossing edges that meet", lowerWedge(o), upperWedge(o, -0.1), false, std::nullopt},
        {"whole space", Region(), box(o, 0, 0, 0, 1, 1, 1), false, std::nullopt},
        {"empty region", box(o, 0, 0, 0, 1, 1, 1), emptyRegion<double>(), false, std::nullopt},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(place.name + ": " + c.name);
      const Separation s = separatingPlane(c.a, c.b, kTol);
      ASSERT_EQ(s.found, c.found);
      if (!s.found) continue;
      // a on the inner side, b on the outer side.
      for (const Point& p : cornersOf(c.a)) EXPECT_LE(s.plane.valueAt(p.x, p.y, p.z), kTol);
      for (const Point& p : cornersOf(c.b)) EXPECT_GE(s.plane.valueAt(p.x, p.y, p.z), -kTol);
      if (c.plane) {
        const Plane& e = *c.plane;
        EXPECT_NEAR(s.plane.a, e.a, 1e-12);
        EXPECT_NEAR(s.plane.b, e.b, 1e-12);
        EXPECT_NEAR(s.plane.c, e.c, 1e-12);
        EXPECT_NEAR(s.plane.d, e.d - (e.a * o.x + e.b * o.y + e.c * o.z), 1e-8);
      }
    }
  }
}

// An unbounded region is separated by no plane it crosses: a slab through
// the box must not be reported as lying beyond one of the box's faces.
TEST(RegionSeparation, UnboundedRegionsAreNotSeparatedOnAGuess) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.name);
    const Point& o = place.origin;
    Region slab;
    slab.addPlane({0, 0, 1, -(o.z + 0.75)});
    slab.addPlane({0, 0, -1, o.z + 0.25});
    EXPECT_FALSE(separatingPlane(box(o, 0, 0, 0, 1, 1, 1), slab, kTol).found);
    EXPECT_FALSE(separatingPlane(slab, box(o, 0, 0, 0, 1, 1, 1), kTol).found);
    // Above the box, the box's top face separates them.
    Region above;
    above.addPlane({0, 0, 1, -(o.z + 3)});
    above.addPlane({0, 0, -1, o.z + 2});
    const Separation s = separatingPlane(box(o, 0, 0, 0, 1, 1, 1), above, kTol);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.plane.c, 1.0);
  }
}

TEST(RegionSeparation, TouchesPlane) {
  const Region cube = box({0, 0, 0}, 0, 0, 0, 1, 1, 1);
  struct Case {
    std::string name;
    Plane plane;
    bool allowIdentical;
    bool touches;
  };
  const std::vector<Case> cases = {
      {"the face x = 1 from outside", {-1, 0, 0, 1}, false, true},
      {"inside the cube", {1, 0, 0, -0.5}, false, true},
      {"beyond the face x = 1", {-1, 0, 0, 2}, false, false},
      {"identical to a face", {1, 0, 0, -1}, false, false},
      {"identical to a face, allowed", {1, 0, 0, -1}, true, true},
      {"no parallel plane", {0.6, 0.8, 0, 0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(touchesPlane(cube, c.plane, c.allowIdentical), c.touches);
  }
  EXPECT_FALSE(touchesPlane(Region(), {1, 0, 0, 0}, true));
}

TEST(RegionSeparation, MergeTable) {
  struct Case {
    std::string name;
    Region a;
    Region b;
    std::optional<BoundingBox3<double>> merged;  // relative to the place's origin
  };
  for (const Place& place : kPlaces) {
    const Point& o = place.origin;
    const Region cube = box(o, 0, 0, 0, 1, 1, 1);
    const Plane diagonal = planeThrough({o.x, o.y, o.z}, {o.x + 1, o.y + 1, o.z},
                                        {o.x, o.y, o.z + 1}, {o.x, o.y + 1, o.z});
    Region lowerHalf = cube;  // x <= y
    lowerHalf.addPlane(diagonal);
    Region upperHalf = cube;  // x >= y
    upperHalf.addPlane({-diagonal.a, -diagonal.b, -diagonal.c, -diagonal.d});
    const std::vector<Case> cases = {
        {"sharing a whole face", cube, box(o, 1, 0, 0, 2, 1, 1),
         BoundingBox3<double>(0, 0, 0, 2, 1, 1)},
        {"sharing a whole face, other order", box(o, 1, 0, 0, 2, 1, 1), cube,
         BoundingBox3<double>(0, 0, 0, 2, 1, 1)},
        {"sharing a face along y", cube, box(o, 0, -1, 0, 1, 0, 1),
         BoundingBox3<double>(0, -1, 0, 1, 1, 1)},
        {"a box with itself", cube, cube, BoundingBox3<double>(0, 0, 0, 1, 1, 1)},
        {"a box inside a longer one sharing faces", cube, box(o, 0, 0, 0, 2, 1, 1),
         BoundingBox3<double>(0, 0, 0, 2, 1, 1)},
        {"two halves of a cube cut diagonally", lowerHalf, upperHalf,
         BoundingBox3<double>(0, 0, 0, 1, 1, 1)},
        // The union is not a box: merging would draw more than the regions.
        {"sharing part of a face", cube, box(o, 1, 0.5, 0, 2, 1.5, 1), std::nullopt},
        {"touching along an edge only", cube, box(o, 1, 1, 0, 2, 2, 1), std::nullopt},
        {"apart along x", cube, box(o, 2, 0, 0, 3, 1, 1), std::nullopt},
        {"apart on every axis", cube, box(o, 2, 2, 2, 3, 3, 3), std::nullopt},
        {"overlapping on one side", cube, box(o, 0.5, 0, 0, 1.5, 1, 1),
         BoundingBox3<double>(0, 0, 0, 1.5, 1, 1)},
        {"whole space", Region(), cube, std::nullopt},
        {"empty region", cube, emptyRegion<double>(), std::nullopt},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(place.name + ": " + c.name);
      const std::optional<Region> merged = mergeTouchingRegions(c.a, c.b);
      ASSERT_EQ(merged.has_value(), c.merged.has_value());
      if (!merged) continue;
      EXPECT_EQ(merged->planes.size(), 6u);
      ASSERT_NE(merged->edges(), nullptr);  // edges cached
      const BoundingBox3<double> b = boundsOf(*merged);
      const BoundingBox3<double>& e = *c.merged;
      EXPECT_NEAR(b.minX, o.x + e.minX, 1e-6);
      EXPECT_NEAR(b.minY, o.y + e.minY, 1e-6);
      EXPECT_NEAR(b.minZ, o.z + e.minZ, 1e-6);
      EXPECT_NEAR(b.maxX, o.x + e.maxX, 1e-6);
      EXPECT_NEAR(b.maxY, o.y + e.maxY, 1e-6);
      EXPECT_NEAR(b.maxZ, o.z + e.maxZ, 1e-6);
    }
  }
}

TEST(RegionSeparation, MergeUnboundedRegions) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.name);
    const double z = place.origin.z;
    auto slab = [](double lo, double hi) {
      Region r;
      r.addPlane({0, 0, 1, -hi});
      r.addPlane({0, 0, -1, lo});
      return r;
    };
    const std::optional<Region> joined = mergeTouchingRegions(slab(z, z + 1), slab(z + 1, z + 2));
    ASSERT_TRUE(joined.has_value());
    std::vector<Plane> planes = joined->planes;
    std::sort(planes.begin(), planes.end(),
              [](const Plane& p, const Plane& q) { return p.c < q.c; });
    EXPECT_EQ(planes, (std::vector<Plane>{{0, 0, -1, z}, {0, 0, 1, -(z + 2)}}));
    EXPECT_FALSE(mergeTouchingRegions(slab(z, z + 1), slab(z + 2, z + 3)).has_value());
    // Two half-spaces meeting on a plane make the whole space.
    Region below;
    below.addPlane({0, 0, 1, -z});
    Region above;
    above.addPlane({0, 0, -1, z});
    const std::optional<Region> whole = mergeTouchingRegions(below, above);
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(whole->planes.empty());
  }
}

// Random pairs of boxes on a grid of half units (so that they touch, share
// faces and contain each other often), against what boxes allow to tell
// exactly: a separating plane exists when their insides do not meet, and
// the merge exists when their union is a box, and is that box.
TEST(RegionSeparation, RandomBoxPairs) {
  std::mt19937 rng(20261216);
  std::uniform_int_distribution<int> cell(0, 6);
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.name);
    const Point& o = place.origin;
    for (int n = 0; n < 1000; ++n) {
      double lo[2][3], hi[2][3];
      for (auto r = 0; r < 2; ++r) {
        for (int k = 0; k < 3; ++k) {
          int a = cell(rng), b = cell(rng);
          while (a == b) b = cell(rng);
          lo[r][k] = 0.5 * std::min(a, b);
          hi[r][k] = 0.5 * std::max(a, b);
        }
      }
      const Region a = box(o, lo[0][0], lo[0][1], lo[0][2], hi[0][0], hi[0][1], hi[0][2]);
      const Region b = box(o, lo[1][0], lo[1][1], lo[1][2], hi[1][0], hi[1][1], hi[1][2]);
      bool apart = false;  // insides do not meet
      int equalAxes = 0;   // axes with the same interval
      bool reach = true;   // the intervals meet or touch on every axis
      bool aInB = true, bInA = true;
      for (int k = 0; k < 3; ++k) {
        apart = apart || hi[0][k] <= lo[1][k] || hi[1][k] <= lo[0][k];
        reach = reach && lo[0][k] <= hi[1][k] && lo[1][k] <= hi[0][k];
        equalAxes += lo[0][k] == lo[1][k] && hi[0][k] == hi[1][k];
        aInB = aInB && lo[1][k] <= lo[0][k] && hi[0][k] <= hi[1][k];
        bInA = bInA && lo[0][k] <= lo[1][k] && hi[1][k] <= hi[0][k];
      }
      const bool unionIsBox = aInB || bInA || (equalAxes >= 2 && reach);
      SCOPED_TRACE(n);
      const Separation s = separatingPlane(a, b, kTol);
      ASSERT_EQ(s.found, apart);
      if (s.found) {
        for (const Point& p : cornersOf(a)) ASSERT_LE(s.plane.valueAt(p.x, p.y, p.z), kTol);
        for (const Point& p : cornersOf(b)) ASSERT_GE(s.plane.valueAt(p.x, p.y, p.z), -kTol);
      }
      const std::optional<Region> merged = mergeTouchingRegions(a, b);
      ASSERT_EQ(merged.has_value(), unionIsBox);
      if (!merged) continue;
      const BoundingBox3<double> got = boundsOf(*merged);
      ASSERT_NEAR(got.minX, o.x + std::min(lo[0][0], lo[1][0]), 1e-6);
      ASSERT_NEAR(got.maxX, o.x + std::max(hi[0][0], hi[1][0]), 1e-6);
      ASSERT_NEAR(got.minY, o.y + std::min(lo[0][1], lo[1][1]), 1e-6);
      ASSERT_NEAR(got.maxY, o.y + std::max(hi[0][1], hi[1][1]), 1e-6);
      ASSERT_NEAR(got.minZ, o.z + std::min(lo[0][2], lo[1][2]), 1e-6);
      ASSERT_NEAR(got.maxZ, o.z + std::max(hi[0][2], hi[1][2]), 1e-6);
    }
  }
}

}  // namespace region_separation_test
