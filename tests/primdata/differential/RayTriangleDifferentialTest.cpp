// Ray-triangle hits of the pick code against CGAL's exact kernel, for the
// single triangle and for a one-triangle indexed mesh: random triangles and
// rays of random length aimed near them, at the origin and at
// map coordinates (x near 5e5, y near 6e6). The exact reference is whether
// the segment from the ray's origin to origin + length * direction meets the
// closed triangle, everything taken exactly from the float inputs.
//
// The pick code works in single precision with tolerances of its own, so
// near the triangle's boundary and near the ends of the ray either answer is
// right. The band, with h the longest edge, e the shortest, s the largest
// coordinate, L the ray's length, c the cosine between the ray and the
// triangle's normal, eps = 2^-23 and slack = 16 eps (s + L + h) / c:
// - near an edge: the point where the ray's line meets the triangle's plane
//   lies within 1e-4 h + 1e-4 / e + slack of the triangle's boundary (the
//   point-in-polygon walk takes points within a sine of 1e-4 of an edge's
//   line as on it, within 1e-4 / e beyond its ends);
// - near an end: that point's ray parameter lies within 1e-4 + slack of 0 or
//   of L (the ray takes 1e-4 of slack at both ends);
// - parallel: c below 1e-6.
// Outside the band every answer must agree, and a reported hit point must
// lie within slack of the exact one.

// The kernel's converter answers a failed conversion as (a default-made triangle or segment,
// false): the object's coordinates are left unset and copied into the pair, and every caller
// reads the flag and drops the object. Under the sanitizers' instrumentation g++'s
// -Wmaybe-uninitialized reports that copy; a false report inside the library's headers,
// silenced for them alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "differential/DifferentialSupport.h"
#include "primdata/Mesh.h"
#include "primdata/PickFixture.h"
#include "primdata/Primitives.h"

using namespace primdata;

namespace differential {
namespace {

using K = CGAL::Exact_predicates_exact_constructions_kernel;
using P3 = K::Point_3;
using V3 = K::Vector_3;
using F3 = themath::Scalar3<float>;

constexpr double kFloatEps = 1.1920928955078125e-7;
constexpr uint32_t kCorners[3] = {0, 1, 2};

F3 toFloat(double x, double y, double z) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

P3 exact(const F3& p) {
  return P3(p.x, p.y, p.z);
}

struct Vec {
  double x, y, z;
};
Vec toVec(const V3& v) {
  return {toDouble(v.x()), toDouble(v.y()), toDouble(v.z())};
}
double dot(const Vec& a, const Vec& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec minus(const Vec& a, const Vec& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double length(const Vec& a) {
  return std::sqrt(dot(a, a));
}

// Distance from p to the segment from a to b.
double toSegment(const Vec& p, const Vec& a, const Vec& b) {
  const Vec ab = minus(b, a);
  const double t = std::clamp(dot(minus(p, a), ab) / dot(ab, ab), 0.0, 1.0);
  return length(minus(p, {a.x + t * ab.x, a.y + t * ab.y, a.z + t * ab.z}));
}

// Our answer: the face hit of the triangle, through the primitive's pick.
std::optional<F3> ourHit(const std::array<F3, 3>& c, const themath::LineSeg3<float>& ray) {
  Vertex v[3];
  for (int k = 0; k < 3; ++k) v[k].position = c[static_cast<std::size_t>(k)];
  TriPrim t(v[0], v[1], v[2]);
  pickfixture::Recorder r({3});
  t.pickRay(nullptr, r.ray(ray.origin, ray.direction, ray.length).request);
  if (r.hits.empty()) return std::nullopt;
  return r.hits[0].point;
}

// The same through an indexed mesh of the one triangle (no normal channel,
// so the face normal comes from the corners).
std::optional<F3> meshHit(const std::array<F3, 3>& c, const themath::LineSeg3<float>& ray) {
  Mesh::AttrSets sets(1);
  sets[0] = PrimAttrSetBuf::defaultRef();
  Mesh mesh(TriangleType, Mesh::Positions::copyOf(c.data(), 3), Mesh::Indices::copyOf(kCorners, 3),
            sets, {}, {}, {}, {});
  pickfixture::Recorder r({3});
  mesh.pickRay(nullptr, r.ray(ray.origin, ray.direction, ray.length).request);
  if (r.hits.empty()) return std::nullopt;
  return r.hits[0].point;
}

using Picker = std::optional<F3> (*)(const std::array<F3, 3>&, const themath::LineSeg3<float>&);

void compare(Tally& tally, Random& random, bool atMap, Picker pick) {
  const Place place = atMap
                          ? Place{5e5 + random.uniform(-1e3, 1e3), 6e6 + random.uniform(-1e3, 1e3),
                                  random.uniform(-100, 100), true}
                          : Place{0, 0, 0, false};
  const double size = atMap ? random.logUniform(0, 3) : random.logUniform(-1, 2);
  std::array<F3, 3> c;
  for (F3& p : c) {
    p = toFloat(place.x + random.uniform(-size, size), place.y + random.uniform(-size, size),
                place.z + random.uniform(-size, size));
  }
  // Aimed at a point of the triangle's plane near it, some outside.
  const double u = random.uniform(-0.2, 1.2);
  const double w = random.uniform(-0.2, 1.2 - u);
  const double target[3] = {c[0].x + u * (double(c[1].x) - c[0].x) + w * (double(c[2].x) - c[0].x),
                            c[0].y + u * (double(c[1].y) - c[0].y) + w * (double(c[2].y) - c[0].y),
                            c[0].z + u * (double(c[1].z) - c[0].z) + w * (double(c[2].z) - c[0].z)};
  double dir[3];
  double norm = 0;
  do {
    for (double& d : dir) d = random.uniform(-1, 1);
    norm = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  } while (norm < 0.1 || norm > 1);
  const double distance = size * random.logUniform(-1, 1);
  themath::LineSeg3<float> ray;
  ray.direction = toFloat(dir[0] / norm, dir[1] / norm, dir[2] / norm);
  ray.origin = toFloat(target[0] - distance * dir[0] / norm, target[1] - distance * dir[1] / norm,
                       target[2] - distance * dir[2] / norm);
  ray.length = static_cast<float>(distance * random.uniform(0.9, 1.1));

  const P3 a = exact(c[0]), b = exact(c[1]), d = exact(c[2]);
  const K::Triangle_3 triangle(a, b, d);
  if (triangle.is_degenerate()) return;
  const P3 origin = exact(ray.origin);
  const V3 r(ray.direction.x, ray.direction.y, ray.direction.z);
  const K::Segment_3 segment(origin, origin + K::FT(ray.length) * r);
  const bool truth = CGAL::do_intersect(segment, triangle);
  const std::optional<F3> ours = pick(c, ray);

  // The band's measures, relative to corner 0 so that map coordinates keep
  // their precision.
  const K::Plane_3 plane(a, b, d);
  const Vec n = toVec(plane.orthogonal_vector());
  const Vec rd = toVec(r);
  const double cosine = std::fabs(dot(n, rd)) / (length(n) * length(rd));
  const std::string where = atMap ? " at map coordinates" : "";
  if (cosine < 1e-6) {
    if (ours.has_value() == truth) {
      tally.agree();
    } else {
      tally.band("parallel" + where);
    }
    return;
  }
  const auto meet = CGAL::intersection(K::Line_3(origin, r), plane);
  const P3* x = meet ? boost::get<P3>(&*meet) : nullptr;
  if (x == nullptr) return;
  const Vec xr = toVec(*x - a);
  const Vec br = toVec(b - a), dr = toVec(d - a), zero{0, 0, 0};
  const double h = std::max({length(br), length(dr), length(minus(dr, br))});
  const double e = std::min({length(br), length(dr), length(minus(dr, br))});
  const double boundary =
      std::min({toSegment(xr, zero, br), toSegment(xr, br, dr), toSegment(xr, dr, zero)});
  const double t = toDouble((*x - origin) * r / (r * r));
  const double s = std::max({std::fabs(place.x), std::fabs(place.y), std::fabs(place.z)}) + size;
  const double slack = 16 * kFloatEps * (s + ray.length + h) / cosine;

  if (ours.has_value() == truth) {
    if (ours) {
      const Vec got = toVec(exact(*ours) - a);
      const double off = length(minus(got, xr));
      if (off > slack) {
        tally.disagree("hit point off by " + show(off) + " (slack " + show(slack) + ")" + where);
        return;
      }
    }
    tally.agree();
  } else if (boundary <= 1e-4 * h + 1e-4 / e + slack) {
    tally.band("near an edge" + where);
  } else if (std::fabs(t) <= 1e-4 + slack || std::fabs(t - ray.length) <= 1e-4 + slack) {
    tally.band("near an end" + where);
  } else {
    tally.disagree(std::string(truth ? "missed" : "false hit") + where + ": boundary " +
                   show(boundary) + ", t " + show(t) + " of " + show(ray.length));
  }
}

TEST(RayTriangleDifferential, FaceHitsAgreeWithTheExactKernel) {
  Tally tally("ray-triangle face hits");
  Random random(20261215);
  const long cases = caseCount();
  for (long k = 0; k < cases; ++k) compare(tally, random, k % 2 == 1, &ourHit);
  tally.report(cases);
}

TEST(RayTriangleDifferential, MeshFaceHitsAgreeWithTheExactKernel) {
  Tally tally("ray-mesh face hits");
  Random random(20261216);
  const long cases = caseCount();
  for (long k = 0; k < cases; ++k) compare(tally, random, k % 2 == 1, &meshHit);
  tally.report(cases);
}

}  // namespace
}  // namespace differential
