#include "themath/RayCapsule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace ray_capsule_test {

// An independent model of the capsule: the union of the cylinder wall between the two end
// planes and the two end spheres. Each piece meets the line in an interval; the capsule is
// convex, so the line meets it in the smallest interval holding the pieces' intervals.
struct Interval {
  double from;
  double to;
};

struct Capsule {
  Point3d centre;
  Vector axis;
  double length;
  double radius;
};

std::optional<Interval> solveQuadratic(double a, double b, double c) {
  // a t² + b t + c ≤ 0 with a > 0.
  double d = b * b - 4 * a * c;
  if (d < 0) return std::nullopt;
  return Interval{(-b - std::sqrt(d)) / (2 * a), (-b + std::sqrt(d)) / (2 * a)};
}

std::optional<Interval> sphereInterval(const Point3d& o, const Vector& d, const Point3d& p,
                                       double r) {
  Vector w = o - p;
  return solveQuadratic(d.dot(d), 2 * d.dot(w), w.dot(w) - r * r);
}

std::optional<Interval> wallInterval(const Point3d& o, const Vector& d, const Capsule& cap) {
  constexpr double kAll = std::numeric_limits<double>::infinity();
  Vector w = o - cap.centre;
  // Components across the axis.
  Vector dAcross = d - cap.axis * cap.axis.dot(d);
  Vector wAcross = w - cap.axis * cap.axis.dot(w);
  Interval around{-kAll, kAll};
  if (dAcross.lengthSquared() > 0) {
    auto roots = solveQuadratic(dAcross.dot(dAcross), 2 * dAcross.dot(wAcross),
                                wAcross.dot(wAcross) - cap.radius * cap.radius);
    if (!roots) return std::nullopt;
    around = *roots;
  } else if (wAcross.lengthSquared() > cap.radius * cap.radius) {
    return std::nullopt;
  }
  double h = cap.length / 2;
  double ad = cap.axis.dot(d);
  double aw = cap.axis.dot(w);
  Interval slab{-kAll, kAll};
  if (ad != 0) {
    double a = (-h - aw) / ad;
    double b = (h - aw) / ad;
    slab = {std::min(a, b), std::max(a, b)};
  } else if (std::fabs(aw) > h) {
    return std::nullopt;
  }
  Interval both{std::max(around.from, slab.from), std::min(around.to, slab.to)};
  if (both.from > both.to) return std::nullopt;
  return both;
}

// The interval of the line inside the capsule, if the ray (t ≥ 0) meets it.
std::optional<Interval> modelHit(const Point3d& o, const Vector& d, const Capsule& cap) {
  if (d.lengthSquared() == 0) return std::nullopt;
  double h = cap.length / 2;
  std::optional<Interval> all;
  for (const std::optional<Interval>& piece :
       {wallInterval(o, d, cap), sphereInterval(o, d, cap.centre + cap.axis * -h, cap.radius),
        sphereInterval(o, d, cap.centre + cap.axis * h, cap.radius)}) {
    if (!piece) continue;
    if (!all) {
      all = piece;
    } else {
      all = Interval{std::min(all->from, piece->from), std::max(all->to, piece->to)};
    }
  }
  if (!all || all->to < 0) return std::nullopt;
  return all;
}

struct Case {
  std::string name;
  Point3d origin;
  Vector direction;
  bool hit;
};

// A capsule along z through the origin: end spheres at z = ±2, radius 1.
const Capsule kCapsule{{0, 0, 0}, {0, 0, 1}, 4, 1};

TEST(RayCapsule, AgreesWithTheModelOfWallAndEndSpheres) {
  const std::vector<Case> cases = {
      {"across the wall", {-5, 0, 0}, {1, 0, 0}, true},
      {"across the wall, long direction", {-5, 0.5, 1}, {2, 0, 0}, true},
      {"beside the capsule", {-5, 3, 0}, {1, 0, 0}, false},
      {"wholly behind the origin", {5, 0, 0}, {1, 0, 0}, false},
      {"behind, along the axis", {0, 0, 10}, {0, 0, 1}, false},
      {"origin inside", {0, 0, 0.5}, {1, 0, 0}, true},
      {"parallel outside the radius", {2, 0, -10}, {0, 0, 1}, false},
      {"parallel inside the radius", {0.5, 0, -10}, {0, 0, 1}, true},
      {"along the axis, backwards", {0, 0, 10}, {0, 0, -1}, true},
      {"zero direction", {0, 0, 0}, {0, 0, 0}, false},
      {"zero direction outside", {-5, 0, 0}, {0, 0, 0}, false},
      {"through an end sphere only", {-5, 0, 2.5}, {1, 0, 0}, true},
      {"beyond an end, missing its sphere", {-5, 0, 3.5}, {1, 0, 0}, false},
      {"in through a cap, out through the wall", {0, 0, 6}, {0.15, 0, -1}, true},
      {"in through the wall, out through a cap", {-4, 0, 0}, {1, 0, 0.5}, true},
      {"through both caps, slanted", {-0.3, 0, -6}, {0.05, 0, 1}, true},
      {"touching the wall", {-5, 1, 0}, {1, 0, 0}, true},
      {"exactly along the axis, off it", {0.5, 0.5, -10}, {0, 0, 3}, true},
  };
  // Each case with a small epsilon and with none, where a ray exactly along the axis leaves
  // nothing to divide by across it.
  for (double epsilon : {1e-12, 0.0})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (epsilon == 0 ? ", no epsilon" : ", epsilon 1e-12"));
      std::array<double, 2> out{};
      bool hit = rayCapsuleIntersect(c.origin, c.direction, kCapsule.centre, kCapsule.axis,
                                     kCapsule.length, kCapsule.radius, out, epsilon);
      std::optional<Interval> model = modelHit(c.origin, c.direction, kCapsule);
      ASSERT_EQ(model.has_value(), c.hit) << "the table disagrees with the model";
      EXPECT_EQ(hit, c.hit);
      if (!hit || !c.hit) continue;
      EXPECT_NEAR(out[0], model->from, 1e-9);
      EXPECT_NEAR(out[1], model->to, 1e-9);
      EXPECT_GE(out[1], 0);
    }
}

// A ray along the axis from two lengths before the centre enters the near cap 1.5 L − R after
// its origin and leaves the far cap 2.5 L + R after it, at any placement and direction scale.
TEST(RayCapsule, AlongTheAxisThroughBothCaps) {
  struct Placement {
    Point3d centre;
    Vector axis;
    double length;
    double radius;
    double scale;
  };
  const double s = 1 / std::sqrt(3.0);
  for (const Placement& p : std::vector<Placement>{{{0, 0, 0}, {0, 0, 1}, 4, 1, 1},
                                                   {{10, -3, 7}, {s, s, s}, 2, 0.25, 1},
                                                   {{5e5, 6e6, 120}, {1, 0, 0}, 30, 2, 1}}) {
    std::array<double, 2> out{};
    Point3d origin = p.centre + p.axis * (-2 * p.length);
    ASSERT_TRUE(
        rayCapsuleIntersect(origin, p.axis, p.centre, p.axis, p.length, p.radius, out, 1e-9));
    EXPECT_NEAR(out[0], 1.5 * p.length - p.radius, 1e-6);
    EXPECT_NEAR(out[1], 2.5 * p.length + p.radius, 1e-6);
  }
}

}  // namespace ray_capsule_test
