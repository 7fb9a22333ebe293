#pragma once

// The operations on convex regions that view, cull and clip regions and pick
// volumes are built with: plane lookup, regions of boxes and frustums,
// intersection, grouping of parallel planes, simplification, the clipping of
// a line, and the trimming of a pick ray to a region.
//
// A region without planes is the whole space; a region whose only plane is
// the empty marker (0, 0, -1, largest finite value) is the empty region.
// Planes are equal within 1e-9 (largest component difference) and normals
// parallel when the absolute dot product is within 1e-9 of 1.

#include "themath/BoundingBox3.h"
#include "themath/Box3.h"
#include "themath/ConvexHull3.h"
#include "themath/Scalar.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <vector>

namespace themath {

inline constexpr double kSamePlane = 1e-9;

// The index of the first plane within the tolerance of the given one in each
// of its four numbers (exactly equal with tolerance 0); -1 when none is.
template <class T>
std::ptrdiff_t findPlane(const ConvexHull3<T>& region, const HullPlane<T>& plane, T tolerance) {
  for (std::size_t i = 0; i < region.planes.size(); ++i) {
    const HullPlane<T>& p = region.planes[i];
    if (std::fabs(p.a - plane.a) <= tolerance && std::fabs(p.b - plane.b) <= tolerance &&
        std::fabs(p.c - plane.c) <= tolerance && std::fabs(p.d - plane.d) <= tolerance) {
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  return -1;
}

template <class T>
ConvexHull3<T> emptyRegion() {
  ConvexHull3<T> region;
  region.planes.push_back(ConvexHull3<T>::kEmptyMarker);
  return region;
}

// The region of the planes in order, those equal to an earlier one left out.
template <class T>
ConvexHull3<T> regionFromPlanes(const std::vector<HullPlane<T>>& planes) {
  ConvexHull3<T> region;
  region.planes.reserve(planes.size());
  for (const HullPlane<T>& p : planes) region.addPlane(p);
  return region;
}

// The region of an axis-aligned box, planes in the order -x, +x, -y, +y, +z,
// -z; an empty or inverted box (or one with a NaN) gives the whole space.
inline ConvexHull3<double> regionOfBox(const BoundingBox3<double>& box) {
  ConvexHull3<double> region;
  if (!box.isValid()) return region;
  region.addPlane({-1, 0, 0, box.minX});
  region.addPlane({1, 0, 0, -box.maxX});
  region.addPlane({0, -1, 0, box.minY});
  region.addPlane({0, 1, 0, -box.maxY});
  region.addPlane({0, 0, 1, -box.maxZ});
  region.addPlane({0, 0, -1, box.minZ});
  return region;
}

template <class T>
bool parallelNormals(const HullPlane<T>& p, const HullPlane<T>& q) {
  return std::fabs(std::fabs(p.a * q.a + p.b * q.b + p.c * q.c) - 1) <= T(kSamePlane);
}

// The planes in groups of parallel normals (either orientation): each plane
// joins the first group whose first plane it is parallel to.
template <class T>
std::vector<std::vector<HullPlane<T>>> groupParallelPlanes(const ConvexHull3<T>& region) {
  std::vector<std::vector<HullPlane<T>>> groups;
  for (const HullPlane<T>& p : region.planes) {
    bool placed = false;
    for (auto& group : groups) {
      if (parallelNormals(group.front(), p)) {
        group.push_back(p);
        placed = true;
        break;
      }
    }
    if (!placed) groups.push_back({p});
  }
  return groups;
}

// The line where two planes meet, without a test of the direction's size:
// direction p.n x q.n, the point with z = 0 when the direction has a z
// component, else y = 0 when it has a y component, else x = 0. False for
// parallel normals.
template <class T>
bool planeIntersectionLine(const HullPlane<T>& p, const HullPlane<T>& q, Line3<T>& out) {
  if (parallelNormals(p, q)) return false;
  const T dx = p.b * q.c - p.c * q.b;
  const T dy = p.c * q.a - p.a * q.c;
  const T dz = p.a * q.b - p.b * q.a;
  Scalar3<T> point{};
  if (dz != 0) {  // solve a x + b y = -d for both planes
    point.x = (p.b * q.d - q.b * p.d) / dz;
    point.y = (q.a * p.d - p.a * q.d) / dz;
  } else if (dy != 0) {  // a x + c z = -d
    point.x = (q.c * p.d - p.c * q.d) / dy;
    point.z = (p.a * q.d - q.a * p.d) / dy;
  } else {  // b y + c z = -d
    point.y = (p.c * q.d - q.c * p.d) / dx;
    point.z = (q.b * p.d - p.b * q.d) / dx;
  }
  out.point = point;
  out.direction = {dx, dy, dz};
  return true;
}

// The parameter interval [tmin, tmax] in which the line lies inside every
// plane of the region except skipA and skipB (exact matches; the planes
// whose intersection the line is). An end no plane bounds stays at the
// largest finite value. False when nothing is left: the line is parallel to
// a plane and outside it, or the planes cut the interval down to at most
// the tolerance (a line that only touches the region at a corner or along
// less than the tolerance).
template <class T>
bool clipLine(const ConvexHull3<T>& region, const std::type_identity_t<Line3<T>>& line,
              const std::type_identity_t<HullPlane<T>>* skipA,
              const std::type_identity_t<HullPlane<T>>* skipB, std::type_identity_t<T> tolerance,
              T& tmin, T& tmax) {
  const Scalar3<T>& p = line.point;
  const Scalar3<T>& d = line.direction;
  const T e = tolerance;
  tmin = -std::numeric_limits<T>::max();
  tmax = std::numeric_limits<T>::max();
  for (const HullPlane<T>& q : region.planes) {
    if ((skipA && q == *skipA) || (skipB && q == *skipB)) continue;
    const T s = q.a * d.x + q.b * d.y + q.c * d.z;
    const T value = q.valueAt(p.x, p.y, p.z);
    if (std::fabs(s) <= e) {
      if (value > e) return false;  // parallel and outside
      continue;
    }
    const T f = -value / s;
    if (tmin + e < f && f < tmax - e) {
      if (s >= -e) {
        tmax = f;
      } else {
        tmin = f;
      }
      if (tmin - tmax >= -e) return false;
    } else {
      // The crossing is at or beyond an end: that end must be inside.
      const bool atMin = f <= tmin + e;
      const T end = atMin ? tmin : tmax;
      if (q.valueAt(p.x + end * d.x, p.y + end * d.y, p.z + end * d.z) > e) return false;
      // A plane the line leaves at that end (or enters at the other) keeps
      // only the end itself: the line through a corner meets the region in
      // a point, not along the interval behind it.
      if (atMin && s > e) {
        tmax = tmin;
      } else if (!atMin && s < -e) {
        tmin = tmax;
      }
      if (tmin - tmax >= -e) return false;
    }
  }
  return true;
}

// The value of q at a point of the plane p; for a q parallel to p, the signed
// offset of p from q (negative when p lies on q's inner side).
template <class T>
T planePointValue(const HullPlane<T>& q, const HullPlane<T>& p) {
  Scalar3<T> x;
  if (p.c != 0) {
    x = {p.b, -p.a, -p.d / p.c};
  } else if (p.b != 0) {
    x = {0, -p.d / p.b, -p.a};
  } else {
    x = {-p.d / p.a, 0, 0};
  }
  return q.valueAt(x.x, x.y, x.z);
}

// Removes redundant planes: of parallel planes only the tightest stays (when
// they contradict each other the region becomes the empty region), and then
// only planes that carry an edge of the region stay. The whole space and the
// empty region are left as they are.
template <class T>
void simplify(ConvexHull3<T>& region) {
  if (region.planes.empty() || region.isEmptyRegion()) return;
  auto makeEmpty = [&region] {
    region.planes.assign(1, ConvexHull3<T>::kEmptyMarker);
    region.dropCaches();
  };
  for (const auto& group : groupParallelPlanes(region)) {
    std::vector<HullPlane<T>> redundant;
    for (const HullPlane<T>& s : group) {
      for (const HullPlane<T>& r : group) {
        if (!(r == s) && parallelNormals(r, s) &&
            planePointValue(r, s) >= -std::numeric_limits<T>::epsilon()) {
          redundant.push_back(s);  // r is at least as tight
          break;
        }
      }
    }
    if (redundant.size() == group.size()) {
      makeEmpty();
      return;
    }
    for (const HullPlane<T>& s : redundant) {
      const std::ptrdiff_t at = findPlane(region, s, T(kSamePlane));
      if (at >= 0) region.planes.erase(region.planes.begin() + at);
    }
    if (!redundant.empty()) region.dropCaches();
  }

  const std::vector<HullPlane<T>>& planes = region.planes;
  if (planes.size() < 2) return;
  bool allParallel = true;
  for (const HullPlane<T>& p : planes) allParallel = allParallel && parallelNormals(planes[0], p);
  if (allParallel) return;
  std::vector<HullPlane<T>> kept;
  for (const HullPlane<T>& q : planes) {
    for (const HullPlane<T>& p : planes) {
      if (&p == &q) continue;
      Line3<T> line;
      T tmin, tmax;
      if (planeIntersectionLine(q, p, line) && clipLine(region, line, &q, &p, T(0), tmin, tmax)) {
        kept.push_back(q);
        break;
      }
    }
  }
  if (kept.empty()) {
    makeEmpty();
    return;
  }
  region.planes = std::move(kept);
  region.dropCaches();
}

// The intersection of a and b as a new region: a's planes, then those of b
// not equal to one of them. With simplify the result is simplified and its
// edges cached; the result also gets the caches a had.
template <class T>
ConvexHull3<T> intersect(const ConvexHull3<T>& a, const ConvexHull3<T>& b, bool simplifyResult) {
  if (b.planes.empty() || a.isEmptyRegion()) return a;
  if (a.planes.empty() || b.isEmptyRegion()) return b;
  std::vector<HullPlane<T>> gathered(a.planes);
  for (const HullPlane<T>& p : b.planes) {
    bool present = false;
    for (const HullPlane<T>& g : gathered) present = present || g == p;
    if (!present) gathered.push_back(p);
  }
  ConvexHull3<T> result = regionFromPlanes(gathered);
  constexpr T kCacheTolerance = T(1e-6);
  if (simplifyResult) {
    simplify(result);
    if (!result.planes.empty() && !result.isEmptyRegion()) result.computeEdges(kCacheTolerance);
  }
  if (a.edges()) result.computeEdges(kCacheTolerance);
  if (a.polygons()) result.facePolygons(kCacheTolerance);
  return result;
}

// The region bounded by the planes of the six faces of a frustum box, in the
// box's face order, equal planes once. With simplify, redundant planes are
// removed and the edges cached.
inline ConvexHull3<double>& frustumHull(const Box3<double>& box, ConvexHull3<double>& region,
                                        bool simplifyRegion) {
  region = ConvexHull3<double>();
  for (int f = 0; f < 6; ++f) region.addPlane(box.face(f).plane());
  if (simplifyRegion && !region.planes.empty() && !region.isEmptyRegion()) {
    simplify(region);
    region.computeEdges(1e-6);
  }
  return region;
}

// Grows the box by both ends of every edge of the region: the bounds of its
// corners. A region without edges leaves the box as it is.
inline void growBoxByVertices(const ConvexHull3<double>& region, double lineTolerance,
                              BoundingBox3<double>& box) {
  region.forEachEdge(lineTolerance, [&](std::size_t, std::size_t, const Line3<double>& line,
                                        double t0, double t1) {
    for (double t : {t0, t1}) {
      box.expand(line.point.x + t * line.direction.x, line.point.y + t * line.direction.y,
                 line.point.z + t * line.direction.z);
    }
    return true;
  });
}

// Points within this distance of a plane count as on its inner side when a
// pick ray is trimmed.
inline constexpr double kPickTolerance = 1e-4;

// Trims a pick ray (origin + t direction, 0 <= t <= length) to the part that
// lies in the region, a plane's value up to kPickTolerance counting as
// inside (as containsPoint counts it). On success the result keeps the
// direction, its origin is the first point inside and its length reaches the
// last: a ray starting inside or on the boundary keeps its origin, and one
// ending inside keeps its end. A ray that only touches the region gives the
// short piece (or the point) it touches. False when no point of the ray is
// inside, or the ray has a NaN; then out is not written. The whole space
// gives the ray unchanged; out may be the input ray.
inline bool trimPickRay(LineSeg3<float>& out, const LineSeg3<float>& ray,
                        const ConvexHull3<double>& region) {
  if (region.isEmptyRegion()) return false;
  if (region.planes.empty()) {
    out = ray;
    return true;
  }
  for (float v : {ray.origin.x, ray.origin.y, ray.origin.z, ray.direction.x, ray.direction.y,
                  ray.direction.z, ray.length}) {
    if (std::isnan(v)) return false;
  }
  const double ox = ray.origin.x, oy = ray.origin.y, oz = ray.origin.z;
  const double dx = ray.direction.x, dy = ray.direction.y, dz = ray.direction.z;
  double t0 = 0;
  double t1 = ray.length;
  for (const HullPlane<double>& q : region.planes) {
    // value(t) = v + s t must stay at most the tolerance.
    const double v = q.valueAt(ox, oy, oz) - kPickTolerance;
    const double s = q.a * dx + q.b * dy + q.c * dz;
    if (s == 0) {
      if (v > 0) return false;  // parallel and outside
      continue;
    }
    const double t = -v / s;
    if (s > 0) {
      if (t < t1) t1 = t;  // leaves the plane's inner side at t
    } else if (t > t0) {
      t0 = t;  // enters it at t
    }
  }
  if (!(t0 <= t1)) return false;
  out.origin = {static_cast<float>(ox + t0 * dx), static_cast<float>(oy + t0 * dy),
                static_cast<float>(oz + t0 * dz)};
  out.direction = ray.direction;
  out.length = static_cast<float>(t1 - t0);
  return true;
}

}  // namespace themath
