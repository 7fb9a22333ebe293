#include "themath/RegionSeparation.h"

#include "themath/BoundingBox3.h"
#include "themath/ClipRegion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace themath {

// Named rather than anonymous: the folder's files are compiled in batches.
namespace region_separation {

using Region = ConvexHull3<double>;
using Plane = HullPlane<double>;
using Point = Scalar3<double>;

constexpr double kLargest = std::numeric_limits<double>::max();
// Edge ends beyond this size come from edges no plane ends (an unbounded
// region): they bound nothing.
constexpr double kFar = 1e100;
// Tolerance of the edges of merged regions and of the union test.
constexpr double kRegionTolerance = 1e-6;
constexpr double kUnit = std::numeric_limits<double>::epsilon();

double dot(const Point& a, const Point& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Point cross(const Point& a, const Point& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool isFar(const Point& p) {
  return !(std::fabs(p.x) < kFar && std::fabs(p.y) < kFar && std::fabs(p.z) < kFar);
}

bool sameWithin(const Plane& p, const Plane& q, double tolerance) {
  return std::fabs(p.a - q.a) <= tolerance && std::fabs(p.b - q.b) <= tolerance &&
         std::fabs(p.c - q.c) <= tolerance && std::fabs(p.d - q.d) <= tolerance;
}

bool isWholeOrEmpty(const Region& r) {
  return r.planes.empty() || r.isEmptyRegion();
}

void simplifyAndCache(Region& r) {
  if (isWholeOrEmpty(r)) return;
  simplify(r);
  if (!isWholeOrEmpty(r)) r.computeEdges(kRegionTolerance);
}

// The ends of the region's edges that lie at a finite place.
std::vector<Point> corners(const Region& r) {
  std::vector<Point> out;
  if (isWholeOrEmpty(r)) return out;
  r.forEachEdge(kRegionTolerance, [&](std::size_t, std::size_t, const Line3<double>& line,
                                      double t0, double t1) {
    for (double t : {t0, t1}) {
      const Point p{line.point.x + t * line.direction.x, line.point.y + t * line.direction.y,
                    line.point.z + t * line.direction.z};
      if (!isFar(p)) out.push_back(p);
    }
    return true;
  });
  return out;
}

// Whether the merged region m is exactly the union of a and b: both lie in
// it, and every part of m outside a plane of a lies in b. Unbounded regions
// are compared inside a box around everything that places them (their
// corners and the planes' nearest points to the origin), generously padded.
bool isUnion(const Region& a, const Region& b, const Region& m) {
  BoundingBox3<double> around;
  for (const Region* r : {&a, &b, &m}) {
    for (const Point& p : corners(*r)) around.expand(p);
    for (const Plane& q : r->planes) {
      const Point foot{-q.d * q.a, -q.d * q.b, -q.d * q.c};
      if (!isFar(foot)) around.expand(foot);
    }
  }
  if (!around.isValid()) return false;
  const double pad = 1 + std::max({around.maxX - around.minX, around.maxY - around.minY,
                                   around.maxZ - around.minZ});
  const Region box =
      regionOfBox(BoundingBox3<double>(around.minX - pad, around.minY - pad, around.minZ - pad,
                                       around.maxX + pad, around.maxY + pad, around.maxZ + pad));
  for (const Region* part : {&a, &b}) {
    for (const Point& p : corners(intersect(*part, box, true))) {
      if (!m.containsPoint(p, kRegionTolerance)) return false;
    }
  }
  const Region mInBox = intersect(m, box, true);
  for (const Plane& p : a.planes) {
    Region beyond = mInBox;
    beyond.addPlane({-p.a, -p.b, -p.c, -p.d});
    simplify(beyond);
    const std::vector<Point> ends = corners(beyond);
    double reach = -kLargest;
    for (const Point& c : ends) reach = std::max(reach, p.valueAt(c.x, c.y, c.z));
    if (reach <= kRegionTolerance) continue;  // m ends on this plane of a
    for (const Point& c : ends) {
      if (!b.containsPoint(c, kRegionTolerance)) return false;
    }
  }
  return true;
}

}  // namespace region_separation

using namespace region_separation;

Extent Extent::empty() {
  return {kLargest, -kLargest, false};
}

Extent Extent::unboundedExtent() {
  return {kLargest, kLargest, true};
}

PlaneEdgeLists edgesByPlane(const ConvexHull3<double>& region, double tolerance) {
  PlaneEdgeLists lists(region.planes.size());
  region.forEachEdge(tolerance, [&](std::size_t i, std::size_t j, const Line3<double>& line,
                                    double t0, double t1) {
    const PlaneEdge edge{t0, t1, line};
    lists[i].push_back(edge);
    lists[j].push_back(edge);
    return true;
  });
  return lists;
}

Extent extentAlong(const ConvexHull3<double>& region, double tolerance, const Scalar3<double>& n,
                   const PlaneEdgeLists& lists) {
  Extent extent = Extent::empty();
  if (region.planes.empty()) return extent;
  auto widen = [&extent](double v) {
    extent.min = std::min(extent.min, v);
    extent.max = std::max(extent.max, v);
  };
  for (std::size_t k = 0; k < region.planes.size(); ++k) {
    const Plane& q = region.planes[k];
    if (k < lists.size() && !lists[k].empty()) {
      for (const PlaneEdge& e : lists[k]) {
        for (double t : {e.t0, e.t1}) {
          const Point p = e.at(t);
          if (isFar(p)) return Extent::unboundedExtent();
          widen(dot(n, p));
        }
      }
      continue;
    }
    const double along =
        std::max({std::fabs(q.a - n.x), std::fabs(q.b - n.y), std::fabs(q.c - n.z)});
    const double against =
        std::max({std::fabs(q.a + n.x), std::fabs(q.b + n.y), std::fabs(q.c + n.z)});
    if (along <= tolerance) {
      widen(-q.d);
    } else if (against <= tolerance) {
      widen(q.d);
    } else {
      return Extent::unboundedExtent();
    }
  }
  return extent;
}

Separation findSeparatingFacePlane(double tolerance, const ConvexHull3<double>& a,
                                   const ConvexHull3<double>& b, const PlaneEdgeLists& bLists) {
  for (const Plane& p : a.planes) {
    const Extent e = extentAlong(b, tolerance, {p.a, p.b, p.c}, bLists);
    // Nothing is known of where an unbounded region lies along the normal.
    if (e.unbounded || e.isEmpty()) continue;
    if (e.min + p.d >= -tolerance) return {true, p};
  }
  return {};
}

Separation separatingPlane(const ConvexHull3<double>& a, const ConvexHull3<double>& b,
                           double tolerance) {
  if (isWholeOrEmpty(a) || isWholeOrEmpty(b)) return {};
  const PlaneEdgeLists bLists = edgesByPlane(b, tolerance);
  if (Separation s = findSeparatingFacePlane(tolerance, a, b, bLists); s.found) return s;
  const PlaneEdgeLists aLists = edgesByPlane(a, tolerance);
  if (Separation s = findSeparatingFacePlane(tolerance, b, a, aLists); s.found) {
    s.plane = {-s.plane.a, -s.plane.b, -s.plane.c, -s.plane.d};
    return s;
  }
  for (const auto& aList : aLists) {
    for (const PlaneEdge& e : aList) {
      for (const auto& bList : bLists) {
        for (const PlaneEdge& f : bList) {
          Point axis = cross(e.line.direction, f.line.direction);
          const double squared = dot(axis, axis);
          if (squared <= tolerance) continue;
          const double length = std::sqrt(squared);
          axis = {axis.x / length, axis.y / length, axis.z / length};
          const Extent ea = extentAlong(a, tolerance, axis, aLists);
          const Extent eb = extentAlong(b, tolerance, axis, bLists);
          if (ea.unbounded || eb.unbounded || ea.isEmpty() || eb.isEmpty()) continue;
          // The plane goes through a's end of the gap, so that a lies on its
          // inner side and b on its outer side.
          if (ea.max - eb.min <= tolerance) return {true, {axis.x, axis.y, axis.z, -ea.max}};
          if (ea.min - eb.max >= -tolerance) return {true, {-axis.x, -axis.y, -axis.z, ea.min}};
        }
      }
    }
  }
  return {};
}

bool touchesPlane(const ConvexHull3<double>& region, const HullPlane<double>& plane,
                  bool allowIdentical) {
  int parallel = 0;
  for (const Plane& q : region.planes) {
    if (std::fabs(std::fabs(plane.a * q.a + plane.b * q.b + plane.c * q.c) - 1) > kSamePlane) {
      continue;
    }
    ++parallel;
    // One unit of rounding, at the size of the planes' offsets: planes of
    // regions at map coordinates that lie on one another differ by that.
    const double rounding = 4 * kUnit * std::max({1.0, std::fabs(plane.d), std::fabs(q.d)});
    if (!allowIdentical && sameWithin(q, plane, rounding)) return false;
    if (planePointValue(q, plane) > rounding) return false;
  }
  return parallel > 0;
}

std::optional<ConvexHull3<double>> mergeTouchingRegions(const ConvexHull3<double>& a,
                                                        const ConvexHull3<double>& b) {
  if (isWholeOrEmpty(a) || isWholeOrEmpty(b)) return std::nullopt;
  std::vector<Plane> sa;
  std::vector<Plane> sb;
  for (const Plane& p : a.planes) {
    if (touchesPlane(b, p, false)) sa.push_back(p);
  }
  for (const Plane& q : b.planes) {
    if (touchesPlane(a, q, true)) sb.push_back(q);
  }
  if (sa.empty() && sb.empty()) return std::nullopt;
  auto listed = [](const std::vector<Plane>& list, const Plane& p) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Plane& q) { return sameWithin(p, q, kSamePlane); });
  };
  Region merged;
  for (const Plane& p : a.planes) {
    if (!listed(sa, p)) merged.addPlane(p);
  }
  for (const Plane& q : b.planes) {
    if (!listed(sb, q)) merged.addPlane(q);
  }
  simplifyAndCache(merged);
  if (merged.isEmptyRegion()) return std::nullopt;
  // Dropping the touching planes can enclose more than the two regions:
  // boxes that share only part of a face give the box spanning both.
  if (!isUnion(a, b, merged)) return std::nullopt;
  return merged;
}

}  // namespace themath
