#include "support/LogCapture.h"
#include "themath/ClipRegion.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace themath;
using Plane = HullPlane<double>;
using Region = ConvexHull3<double>;
using Ray = LineSeg3<float>;

const Plane kXBelow1{1, 0, 0, -1};  // x <= 1
const Plane kXBelow2{1, 0, 0, -2};  // x <= 2
const Plane kXAbove0{-1, 0, 0, 0};  // x >= 0
const Plane kXBelow0{1, 0, 0, 0};   // x <= 0
const Plane kXAbove1{-1, 0, 0, 1};  // x >= 1

Region unitCube() {
  return regionOfBox(BoundingBox3<double>(0, 0, 0, 1, 1, 1));
}

TEST(ClipRegion, BoxPlanesInOrder) {
  const Region cube = unitCube();
  EXPECT_EQ(cube.planes, (std::vector<Plane>{{-1, 0, 0, 0},
                                             {1, 0, 0, -1},
                                             {0, -1, 0, 0},
                                             {0, 1, 0, -1},
                                             {0, 0, 1, -1},
                                             {0, 0, -1, 0}}));
  EXPECT_TRUE(regionOfBox(BoundingBox3<double>(2, 0, 0, 1, 1, 1)).planes.empty());
  EXPECT_TRUE(regionOfBox(BoundingBox3<double>()).planes.empty());
  EXPECT_TRUE(regionOfBox(BoundingBox3<double>(0, 0, NAN, 1, 1, 1)).planes.empty());
  // A flat box keeps both planes of its flat axis (they differ in d).
  EXPECT_EQ(regionOfBox(BoundingBox3<double>(0, 0, 0, 1, 1, 0)).planes.size(), 6u);
}

TEST(ClipRegion, FindPlane) {
  Region region;
  region.addPlane(kXBelow1);
  region.addPlane(kXBelow2);
  EXPECT_EQ(findPlane(region, kXBelow2, 0.0), 1);
  const Plane nearly{1, 0, 0, -2 + 1e-10};
  EXPECT_EQ(findPlane(region, nearly, 0.0), -1);
  EXPECT_EQ(findPlane(region, nearly, 1e-9), 1);
  EXPECT_EQ(findPlane(region, kXAbove0, 1e-9), -1);
  region.addPlane(nearly);  // equal within 1e-9: not added
  EXPECT_EQ(region.planes.size(), 2u);
}

TEST(ClipRegion, Intersect) {
  const Region whole;
  const Region empty = emptyRegion<double>();
  const Region cube = unitCube();
  const Region slab = regionFromPlanes<double>({kXBelow1, {0, 0, 1, -0.5}});
  struct Case {
    std::string name;
    const Region& a;
    const Region& b;
    std::vector<Plane> planes;
  };
  const std::vector<Case> cases = {
      {"whole and cube", whole, cube, cube.planes},
      {"cube and whole", cube, whole, cube.planes},
      {"empty and cube", empty, cube, empty.planes},
      {"cube and empty", cube, empty, empty.planes},
      {"whole and empty", whole, empty, empty.planes},
      {"cube and itself", cube, cube, cube.planes},
      {"cube and slab: the shared plane once",
       cube,
       slab,
       {{-1, 0, 0, 0},
        {1, 0, 0, -1},
        {0, -1, 0, 0},
        {0, 1, 0, -1},
        {0, 0, 1, -1},
        {0, 0, -1, 0},
        {0, 0, 1, -0.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(intersect(c.a, c.b, false).planes, c.planes);
  }
  // Simplified, the cube cut at z = 0.5 drops its top.
  const Region cut = intersect(cube, slab, true);
  EXPECT_EQ(cut.planes.size(), 6u);
  EXPECT_EQ(findPlane(cut, {0, 0, 1, -1}, 0.0), -1);
  EXPECT_NE(cut.edges(), nullptr);
  // Caches follow the left operand.
  Region cached = unitCube();
  cached.computeEdges(1e-6);
  EXPECT_NE(intersect(cached, slab, false).edges(), nullptr);
  EXPECT_EQ(intersect(cube, slab, false).edges(), nullptr);
}

TEST(ClipRegion, GroupParallelPlanes) {
  const Region region = regionFromPlanes<double>({kXBelow1, {0, 1, 0, 0}, kXAbove0, kXBelow2});
  const auto groups = groupParallelPlanes(region);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0], (std::vector<Plane>{kXBelow1, kXAbove0, kXBelow2}));
  EXPECT_EQ(groups[1], (std::vector<Plane>{{0, 1, 0, 0}}));
}

TEST(ClipRegion, Simplify) {
  const double s = std::sqrt(1.0 / 3);
  struct Case {
    std::string name;
    std::vector<Plane> planes;
    std::vector<Plane> expected;
  };
  std::vector<Plane> cubePlusFar = unitCube().planes;
  cubePlusFar.push_back({s, s, s, -10 * s});  // x + y + z <= 10: the cube lies inside
  std::vector<Plane> cubePlusCut = unitCube().planes;
  cubePlusCut.push_back({s, s, s, -2 * s});  // cuts the corner off
  const std::vector<Case> cases = {
      {"the looser of two parallel planes goes",
       {kXBelow1, kXBelow2, kXAbove0},
       {kXBelow1, kXAbove0}},
      {"contradicting planes give the empty region",
       {kXBelow0, kXAbove1},
       {ConvexHull3<double>::kEmptyMarker}},
      {"a slab of zero thickness is empty",
       {kXBelow0, kXAbove0, {0, 1, 0, 0}},
       {ConvexHull3<double>::kEmptyMarker}},
      {"a single plane stays", {kXBelow2}, {kXBelow2}},
      {"parallel planes alone keep both", {kXBelow1, kXAbove0}, {kXBelow1, kXAbove0}},
      {"a box keeps its six planes", unitCube().planes, unitCube().planes},
      {"a plane with the box inside is dropped", cubePlusFar, unitCube().planes},
      {"a plane cutting a corner stays", cubePlusCut, cubePlusCut},
      {"the whole space", {}, {}},
      {"the empty region",
       {ConvexHull3<double>::kEmptyMarker},
       {ConvexHull3<double>::kEmptyMarker}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Region region = regionFromPlanes(c.planes);
    simplify(region);
    EXPECT_EQ(region.planes, c.expected);
  }
  // The single-precision form does the same with its own marker.
  ConvexHull3<float> contradicting = regionFromPlanes<float>({{1, 0, 0, 0}, {-1, 0, 0, 1}});
  simplify(contradicting);
  EXPECT_TRUE(contradicting.isEmptyRegion());
  EXPECT_EQ(contradicting.planes[0].d, FLT_MAX);
}

TEST(ClipRegion, PlanePointValueAndClipLine) {
  // For parallel planes: the signed offset of p from q.
  EXPECT_EQ(planePointValue(kXBelow1, kXBelow2), 1.0);
  EXPECT_EQ(planePointValue(kXBelow2, kXBelow1), -1.0);
  EXPECT_EQ(planePointValue(kXAbove0, kXBelow2), -2.0);
  EXPECT_EQ(planePointValue<double>({0, 0, 1, -1}, {0, 0, 1, -3}), 2.0);

  const Region cube = unitCube();
  double tmin, tmax;
  // Along x through the middle: the cube's x planes bound it.
  EXPECT_TRUE(clipLine(cube, {{-5, 0.5, 0.5}, {1, 0, 0}}, nullptr, nullptr, 0.0, tmin, tmax));
  EXPECT_EQ(tmin, 5);
  EXPECT_EQ(tmax, 6);
  // Parallel to the y planes and outside one: nothing.
  EXPECT_FALSE(clipLine(cube, {{0, 2, 0.5}, {1, 0, 0}}, nullptr, nullptr, 0.0, tmin, tmax));
  // With the x planes left out, nothing bounds it.
  EXPECT_TRUE(clipLine(cube, {{-5, 0.5, 0.5}, {1, 0, 0}}, &cube.planes[0], &cube.planes[1], 0.0,
                       tmin, tmax));
  EXPECT_EQ(tmin, -DBL_MAX);
  EXPECT_EQ(tmax, DBL_MAX);
  // Through a corner only, the planes met there leave a point, which is
  // nothing at tolerance 0, whichever way the line runs.
  for (Line3<double> corner :
       {Line3<double>{{2, 0, 1}, {-1, 1, 0}}, Line3<double>{{2, 0, 1}, {1, -1, 0}},
        Line3<double>{{0, 0, 2}, {1, 1, -1}}, Line3<double>{{2, 2, 0}, {-1, -1, 1}}}) {
    EXPECT_FALSE(clipLine(cube, corner, nullptr, nullptr, 0.0, tmin, tmax));
  }
  // Along an edge of the cube the whole edge is left.
  EXPECT_TRUE(clipLine(cube, {{1, 1, -2}, {0, 0, 1}}, nullptr, nullptr, 0.0, tmin, tmax));
  EXPECT_EQ(tmin, 2);
  EXPECT_EQ(tmax, 3);
}

TEST(ClipRegion, GrowBoxByVertices) {
  const Region cut = intersect(unitCube(), regionFromPlanes<double>({{0, 0, 1, -0.5}}), true);
  BoundingBox3<double> box;
  growBoxByVertices(cut, 1e-9, box);
  EXPECT_EQ(box, BoundingBox3<double>(0, 0, 0, 1, 1, 0.5));
  BoundingBox3<double> untouched;
  growBoxByVertices(regionFromPlanes<double>({kXBelow1, kXAbove0}), 1e-9, untouched);
  EXPECT_FALSE(untouched.isValid());
}

// --- Pick-ray trimming -------------------------------------------------------

Ray ray(float ox, float oy, float oz, float dx, float dy, float dz, float length) {
  return {{ox, oy, oz}, {dx, dy, dz}, length};
}

TEST(TrimPickRay, Cases) {
  constexpr float kTol = 1e-4f * 1.01f;
  const Region cube = unitCube();
  const float r = std::sqrt(0.5f);
  struct Case {
    std::string name;
    Ray in;
    bool hit;
    Scalar3<float> origin;
    float length;
  };
  const std::vector<Case> cases = {
      {"inside, leaving through a face",
       ray(0.5f, 0.5f, 0.5f, 1, 0, 0, 2),
       true,
       {0.5f, 0.5f, 0.5f},
       0.5f},
      {"inside from start to end",
       ray(0.2f, 0.5f, 0.5f, 1, 0, 0, 0.5f),
       true,
       {0.2f, 0.5f, 0.5f},
       0.5f},
      {"entering and ending inside",
       ray(-1, 0.5f, 0.5f, 1, 0, 0, 1.5f),
       true,
       {0, 0.5f, 0.5f},
       0.5f},
      {"through, both ends outside", ray(-1, 0.5f, 0.5f, 1, 0, 0, 3), true, {0, 0.5f, 0.5f}, 1},
      {"starting on the near face, longer than the region",
       ray(0, 0.5f, 0.5f, 1, 0, 0, 3),
       true,
       {0, 0.5f, 0.5f},
       1},
      {"starting on the boundary, ending inside",
       ray(0, 0.5f, 0.5f, 1, 0, 0, 0.5f),
       true,
       {0, 0.5f, 0.5f},
       0.5f},
      {"starting on the boundary, leaving at once",
       ray(0, 0.5f, 0.5f, -1, 0, 0, 3),
       true,
       {0, 0.5f, 0.5f},
       0},
      // Within the tolerance of both planes along 2e-4 / sqrt(0.5).
      {"touching a corner", ray(2, 0, 1, -r, r, 0, 3), true, {1, 1, 1}, 2e-4f / r},
      {"ending just short of the region",
       ray(-1, 0.5f, 0.5f, 1, 0, 0, 0.99995f),
       true,
       {0, 0.5f, 0.5f},
       0},
      {"passing beside", ray(-1, 2, 0.5f, 1, 0, 0, 3), false, {}, 0},
      {"pointing away", ray(-1, 0.5f, 0.5f, -1, 0, 0, 3), false, {}, 0},
      {"too short", ray(-1, 0.5f, 0.5f, 1, 0, 0, 0.5f), false, {}, 0},
      {"parallel to a face, outside", ray(-1, 1.5f, 0.5f, 1, 0, 0, 5), false, {}, 0},
      {"NaN direction", ray(0.5f, 0.5f, 0.5f, NAN, 0, 0, 1), false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ray out = ray(7, 7, 7, 7, 7, 7, 7);
    LogCapture capture;
    const bool hit = trimPickRay(out, c.in, cube);
    EXPECT_EQ(capture.messages(), "");
    ASSERT_EQ(hit, c.hit);
    if (!hit) {
      EXPECT_EQ(out.length, 7);  // not written
      continue;
    }
    EXPECT_NEAR(out.origin.x, c.origin.x, kTol);
    EXPECT_NEAR(out.origin.y, c.origin.y, kTol);
    EXPECT_NEAR(out.origin.z, c.origin.z, kTol);
    EXPECT_NEAR(out.length, c.length, 2 * kTol);
    EXPECT_EQ(out.direction.x, c.in.direction.x);
    EXPECT_EQ(out.direction.y, c.in.direction.y);
  }
  // A ray inside from end to end comes back exactly.
  Ray inside = ray(0.25f, 0.5f, 0.75f, 0, 1, 0, 0.25f);
  ASSERT_TRUE(trimPickRay(inside, inside, cube));
  EXPECT_EQ(inside.origin.y, 0.5f);
  EXPECT_EQ(inside.length, 0.25f);
  // The whole space leaves the ray as it is; the empty region misses.
  Ray out = ray(1, 2, 3, 0, 0, 1, 4);
  ASSERT_TRUE(trimPickRay(out, ray(9, 9, 9, 1, 0, 0, 5), Region()));
  EXPECT_EQ(out.origin.x, 9);
  EXPECT_EQ(out.length, 5);
  EXPECT_FALSE(trimPickRay(out, ray(0.5f, 0.5f, 0.5f, 1, 0, 0, 1), emptyRegion<double>()));
  EXPECT_EQ(out.origin.x, 9);
}

// The part of the ray inside the region in exact rational arithmetic: every
// plane's value at most the tolerance. The planes (doubles), the ray (floats)
// and the tolerance are exact rationals, so this is the exact answer to the
// question the trimming answers in double precision.
struct ExactTrim {
  bool hit = false;
  mpq_class t0, t1;
  mpq_class gap;  // t0 - t1 when there is no hit
};

ExactTrim exactTrim(const Ray& ray, const Region& region) {
  const mpq_class o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const mpq_class d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  const mpq_class tol(kPickTolerance);
  ExactTrim result;
  result.t0 = 0;
  result.t1 = ray.length;
  for (const Plane& q : region.planes) {
    const mpq_class a(q.a), b(q.b), c(q.c), dd(q.d);
    const mpq_class v = a * o[0] + b * o[1] + c * o[2] + dd - tol;
    const mpq_class s = a * d[0] + b * d[1] + c * d[2];
    if (sgn(s) == 0) {
      if (sgn(v) > 0) {
        result.gap = 1;
        return result;
      }
      continue;
    }
    const mpq_class t = -v / s;
    if (sgn(s) > 0) {
      if (t < result.t1) result.t1 = t;
    } else if (t > result.t0) {
      result.t0 = t;
    }
  }
  result.hit = result.t0 <= result.t1;
  result.gap = result.t0 - result.t1;
  return result;
}

// A random convex region around the origin: 4 to 10 planes with random unit
// normals at distances 0.5 to 2.
Region randomRegion(std::mt19937_64& rng) {
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> distance(0.5, 2);
  Region region;
  const int count = 4 + int(rng() % 7);
  for (int i = 0; i < count; ++i) {
    double n[3] = {normal(rng), normal(rng), normal(rng)};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    region.addPlane({n[0] / length, n[1] / length, n[2] / length, -distance(rng)});
  }
  return region;
}

TEST(TrimPickRay, AgreesWithExactClipping) {
  std::mt19937_64 rng(46);
  std::uniform_real_distribution<float> coord(-3, 3), len(0, 6);
  std::normal_distribution<float> normal;
  int hits = 0, misses = 0, onBoundary = 0, borderline = 0;
  for (int n = 0; n < 20000; ++n) {
    const Region region = randomRegion(rng);
    float dir[3] = {normal(rng), normal(rng), normal(rng)};
    const float dl = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    Ray in =
        ray(coord(rng), coord(rng), coord(rng), dir[0] / dl, dir[1] / dl, dir[2] / dl, len(rng));
    if (n % 4 == 0) {
      // Start on a plane of the region (within rounding to floats).
      const Plane& q = region.planes[rng() % region.planes.size()];
      const double shift = q.valueAt(in.origin.x, in.origin.y, in.origin.z);
      in.origin = {float(in.origin.x - shift * q.a), float(in.origin.y - shift * q.b),
                   float(in.origin.z - shift * q.c)};
      ++onBoundary;
    }
    const ExactTrim exact = exactTrim(in, region);
    Ray out = in;
    const bool hit = trimPickRay(out, in, region);
    if (hit != exact.hit) {
      // Only where the exact interval is within rounding of a single point.
      EXPECT_LE(std::fabs(exact.gap.get_d()), 1e-9) << "case " << n;
      ++borderline;
      continue;
    }
    if (!hit) {
      ++misses;
      continue;
    }
    ++hits;
    const double t0 = exact.t0.get_d(), t1 = exact.t1.get_d();
    const float expected[3] = {float(in.origin.x + t0 * in.direction.x),
                               float(in.origin.y + t0 * in.direction.y),
                               float(in.origin.z + t0 * in.direction.z)};
    const float got[3] = {out.origin.x, out.origin.y, out.origin.z};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(got[k], expected[k], 4e-7f * std::max(1.0f, std::fabs(expected[k])))
          << "case " << n;
    }
    EXPECT_NEAR(out.length, t1 - t0, 1e-6 * std::max(1.0, t1)) << "case " << n;
  }
  // The table reached every kind of answer.
  EXPECT_GT(hits, 1000);
  EXPECT_GT(misses, 1000);
  EXPECT_GT(onBoundary, 1000);
  EXPECT_LT(borderline, 10);
}

}  // namespace
