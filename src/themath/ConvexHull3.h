#pragma once

// Convex region given as the intersection of half-spaces, with the plane
// helpers its edges and the pick code are made of. The scene uses it for clip
// regions and culling (float and double forms).

#include "themath/Scalar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace themath {

// The plane a x + b y + c z + d = 0; the inner side is where the value is
// negative, so (a, b, c) is the outward normal (a unit vector).
template <class T>
struct HullPlane {
  T a, b, c, d;

  bool operator==(const HullPlane&) const = default;
  T valueAt(T x, T y, T z) const { return a * x + b * y + c * z + d; }
};

// Infinite line point + t * direction.
template <class T>
struct Line3 {
  Scalar3<T> point;
  Scalar3<T> direction;
};

// Segment origin + t * direction for 0 <= t <= length; the direction is a
// unit vector.
template <class T>
struct LineSeg3 {
  Scalar3<T> origin;
  Scalar3<T> direction;
  T length;
};

// Parameter where the line meets the plane; NaN when the line is parallel
// within the tolerance. No range check.
template <class T>
T planeRayParam(const HullPlane<T>& plane, const Line3<T>& line, T tolerance) {
  const Scalar3<T>& o = line.point;
  const Scalar3<T>& v = line.direction;
  T den = plane.a * v.x + plane.b * v.y + plane.c * v.z;
  if (std::fabs(den) <= tolerance) return std::numeric_limits<T>::quiet_NaN();
  return -(plane.a * o.x + plane.b * o.y + plane.c * o.z + plane.d) / den;
}

template <class T>
T planeRayParam(const HullPlane<T>& plane, const LineSeg3<T>& ray, T tolerance) {
  return planeRayParam(plane, Line3<T>{ray.origin, ray.direction}, tolerance);
}

// planeRayParam restricted to the segment (within the tolerance at either
// end); NaN outside it.
template <class T>
T planeSegmentParam(const HullPlane<T>& plane, const LineSeg3<T>& segment, T tolerance) {
  T t = planeRayParam(plane, segment, T(0));
  if (!std::isnan(t) && -tolerance <= t && t - segment.length <= tolerance) return t;
  return std::numeric_limits<T>::quiet_NaN();
}

// The line where two planes meet: direction A x B (not normalised), point
// with the coordinate of the direction's largest component set to 0. False
// for parallel planes (the sine of the angle between the unit normals, |A x
// B|, within the tolerance) or a direction too short to choose a base point.
template <class T>
bool planePlaneIntersect(const HullPlane<T>& p, const HullPlane<T>& q, T tolerance, Line3<T>& out) {
  const T lx = p.b * q.c - p.c * q.b;
  const T ly = p.c * q.a - p.a * q.c;
  const T lz = p.a * q.b - p.b * q.a;
  if (std::sqrt(lx * lx + ly * ly + lz * lz) <= tolerance) return false;
  int axis = std::fabs(ly) > std::fabs(lx) ? 1 : 0;
  T largest = axis == 1 ? std::fabs(ly) : std::fabs(lx);
  if (std::fabs(lz) > largest) {
    axis = 2;
    largest = std::fabs(lz);
  }
  if (largest <= tolerance) return false;
  Scalar3<T> point{};
  switch (axis) {
    case 0:
      point.y = (p.c * q.d - q.c * p.d) / lx;
      point.z = -(p.b * q.d - q.b * p.d) / lx;
      break;
    case 1:
      point.x = -(p.c * q.d - q.c * p.d) / ly;
      point.z = (p.a * q.d - q.a * p.d) / ly;
      break;
    default:
      point.x = (p.b * q.d - q.b * p.d) / lz;
      point.y = -(p.a * q.d - q.a * p.d) / lz;
      break;
  }
  out.point = point;
  out.direction = Scalar3<T>{lx, ly, lz};
  return true;
}

template <class T>
class ConvexHull3 {
 public:
  using Plane = HullPlane<T>;
  using Point = Scalar3<T>;
  using Polygon = std::vector<Point>;

  // The line where planes i < j meet.
  struct Edge {
    Line3<T> line;
    std::size_t i;
    std::size_t j;
  };

  // Exactly this one plane makes the empty hull: every finite point lies
  // outside it.
  static constexpr Plane kEmptyMarker{0, 0, -1, std::numeric_limits<T>::max()};

  ConvexHull3() = default;
  ConvexHull3(const ConvexHull3& other) : planes(other.planes) { copyCaches(other); }
  ConvexHull3& operator=(const ConvexHull3& other) {
    if (this != &other) {
      planes = other.planes;
      copyCaches(other);
    }
    return *this;
  }
  ConvexHull3(ConvexHull3&&) noexcept = default;
  ConvexHull3& operator=(ConvexHull3&&) noexcept = default;

  // No plane is the whole space.
  std::vector<Plane> planes;

  bool isEmptyRegion() const { return planes.size() == 1 && planes[0] == kEmptyMarker; }

  // Appends the plane unless one within 1e-9 in each of its four numbers is
  // already present; drops the cached edges and polygons.
  void addPlane(const Plane& plane) {
    constexpr T kSame = T(1e-9);
    for (const Plane& p : planes) {
      if (std::fabs(p.a - plane.a) <= kSame && std::fabs(p.b - plane.b) <= kSame &&
          std::fabs(p.c - plane.c) <= kSame && std::fabs(p.d - plane.d) <= kSame) {
        return;
      }
    }
    planes.push_back(plane);
    dropCaches();
  }

  void dropCaches() {
    edges_.reset();
    polygons_.reset();
  }

  // Points within the tolerance of a plane count as inside.
  bool containsPoint(const Point& p, T tolerance) const {
    if (planes.empty()) return true;
    if (isEmptyRegion()) return false;
    for (const Plane& plane : planes) {
      T f = plane.valueAt(p.x, p.y, p.z);
      if (std::fabs(f) <= tolerance) continue;
      if (f > 0) return false;
    }
    return true;
  }

  // Fills the edge cache once: the line of every pair of planes i < j that
  // meet, in pair order.
  void computeEdges(T tolerance) {
    if (edges_) return;
    auto edges = std::make_unique<std::vector<Edge>>();
    for (std::size_t i = 0; i < planes.size(); ++i) {
      for (std::size_t j = i + 1; j < planes.size(); ++j) {
        Line3<T> line;
        if (planePlaneIntersect(planes[i], planes[j], tolerance, line)) {
          edges->push_back({line, i, j});
        }
      }
    }
    edges_ = std::move(edges);
  }

  const std::vector<Edge>* edges() const { return edges_.get(); }

  // Calls visitor(i, j, line, tmin, tmax) for every edge line clipped to the
  // hull's other planes, while the visitor answers true.
  template <class Visitor>
  void forEachEdge(T tolerance, Visitor&& visitor) const {
    auto visit = [&](std::size_t i, std::size_t j, const Line3<T>& line) {
      T tmin, tmax;
      std::size_t cutMin, cutMax;
      if (!clipEdgeLine(planes, line, i, j, tolerance, tmin, tmax, cutMin, cutMax)) return true;
      return static_cast<bool>(visitor(i, j, line, tmin, tmax));
    };
    if (edges_) {
      for (const Edge& e : *edges_) {
        if (!visit(e.i, e.j, e.line)) return;
      }
      return;
    }
    for (std::size_t i = 0; i < planes.size(); ++i) {
      for (std::size_t j = i + 1; j < planes.size(); ++j) {
        Line3<T> line;
        if (!planePlaneIntersect(planes[i], planes[j], tolerance, line)) continue;
        if (!visit(i, j, line)) return;
      }
    }
  }

  // Fills the polygon cache once: one polygon per plane, its distinct corners
  // counter-clockwise seen from outside, empty when the plane has no face (it
  // only touches the hull along an edge or at a corner, or not at all).
  void facePolygons(T tolerance) {
    if (polygons_) return;
    computeEdges(tolerance);
    // The faces are worked out around a corner of the hull, so that
    // coordinates far from the origin (map coordinates) do not round away
    // the precision of the corners; any corner will do.
    Point anchor{};
    for (const Edge& e : *edges_) {
      T tmin, tmax;
      std::size_t cutMin, cutMax;
      if (clipEdgeLine(planes, e.line, e.i, e.j, tolerance, tmin, tmax, cutMin, cutMax)) {
        anchor = pointAt(e.line, tmin);
        break;
      }
    }
    std::vector<Plane> local(planes);
    for (Plane& q : local) q.d = q.valueAt(anchor.x, anchor.y, anchor.z);
    const T anchorSize = std::max({std::fabs(anchor.x), std::fabs(anchor.y), std::fabs(anchor.z)});

    // An end that a third plane cuts is the corner of the three planes. It
    // is solved from the three planes themselves, once per triple, so that
    // the ends of one corner on the edges of two of its faces are the same
    // point: where the three normals nearly coincide, the crossing lines
    // are so ill-conditioned that the two ends, each clipped along its own
    // line, fell farther apart than rounding of the planes moves the corner
    // and the face got the corner twice.
    std::map<std::array<std::size_t, 3>, Point> cornersOfTriples;
    auto endOf = [&](const Line3<T>& line, T t, std::size_t i, std::size_t j, std::size_t cut) {
      if (cut >= planes.size()) return pointAt(line, t);
      std::array<std::size_t, 3> key{i, j, cut};
      std::sort(key.begin(), key.end());
      auto found = cornersOfTriples.find(key);
      if (found != cornersOfTriples.end()) return found->second;
      Point corner;
      if (!cornerOf(local[key[0]], local[key[1]], local[key[2]], corner)) corner = pointAt(line, t);
      cornersOfTriples.emplace(key, corner);
      return corner;
    };
    std::vector<std::vector<Segment>> segments(planes.size());
    auto normal = [&](std::size_t k) { return Point{planes[k].a, planes[k].b, planes[k].c}; };
    for (const Edge& e : *edges_) {
      const std::size_t i = e.i;
      const std::size_t j = e.j;
      Line3<T> line;
      if (!planePlaneIntersect(local[i], local[j], tolerance, line)) continue;
      T tmin, tmax;
      std::size_t cutMin, cutMax;
      if (!clipEdgeLine(local, line, i, j, tolerance, tmin, tmax, cutMin, cutMax)) continue;
      const Point q0 = endOf(line, tmin, i, j, cutMin);
      const Point q1 = endOf(line, tmax, i, j, cutMax);
      const Point p0{q0.x + anchor.x, q0.y + anchor.y, q0.z + anchor.z};
      const Point p1{q1.x + anchor.x, q1.y + anchor.y, q1.z + anchor.z};
      // An end is where three planes meet; a move of the planes by δ moves
      // it by about δ times the longest row of the inverse of their
      // normals' matrix: the cross products of two normals each, over the
      // determinant (δ is generous enough for the rows' sum). Where the normals nearly lie in one
      // plane because two or three of them are nearly parallel (a slab with gently bevelled sides),
      // the cross products shrink with the determinant, and the determinant alone would make the
      // end's spread wider than the faces and merge their corners. The planes' offsets are rounded
      // at the size of the anchor's coordinates (the given planes and their move to the anchor),
      // the rest of the work only at the size of the local ones: taking the absolute coordinates
      // for both would merge the corners of hulls thinner than about 1e-7 at map coordinates.
      const Point edge = cross(normal(i), normal(j));
      const T edgeLength = length(edge);
      auto spread = [&](const Point& q, std::size_t cut) {
        const T local = std::max({std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
        T det = 1;
        T rows = 1;
        if (cut < planes.size()) {
          det = std::fabs(dot(edge, normal(cut)));
          rows = std::max({edgeLength, length(cross(normal(i), normal(cut))),
                           length(cross(normal(j), normal(cut)))});
        }
        return (16 * anchorSize + 64 * local) * std::numeric_limits<T>::epsilon() * rows /
               std::max(det, tolerance * rows);
      };
      const Segment s{
          p0, {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, p1, spread(q0, cutMin), spread(q1, cutMax)};
      segments[i].push_back(s);
      segments[j].push_back(s);
    }
    auto polygons = std::make_unique<std::vector<Polygon>>();
    polygons->reserve(planes.size());
    for (std::size_t k = 0; k < planes.size(); ++k) {
      polygons->push_back(chain(segments[k], planes[k], tolerance));
    }
    polygons_ = std::move(polygons);
  }

  const std::vector<Polygon>* polygons() const { return polygons_.get(); }

 private:
  // One hull edge filed under a plane: start, end - start, end.
  struct Segment {
    Point p0;
    Point delta;
    Point p1;
    // How far rounding of the planes may move each end.
    T spread0;
    T spread1;
  };

  static Point pointAt(const Line3<T>& line, T t) {
    return {line.point.x + t * line.direction.x, line.point.y + t * line.direction.y,
            line.point.z + t * line.direction.z};
  }

  // The point where three planes meet, false when their normals are
  // linearly dependent in floating point. The normals enter as the first one
  // and its differences to the other two, u and w: for nearly equal normals
  // these differences are exact, and the corner
  //   x = -(d_a (u x w) + n_a x ((d_c - d_a) u - (d_b - d_a) w)) / (n_a . (u x w))
  // (Cramer's rule rewritten in them) is then computed to the planes' own
  // precision, where the cross products of the normals themselves would
  // lose it all to cancellation.
  static bool cornerOf(const Plane& a, const Plane& b, const Plane& c, Point& out) {
    const Point n{a.a, a.b, a.c};
    const Point u{b.a - a.a, b.b - a.b, b.c - a.c};
    const Point w{c.a - a.a, c.b - a.b, c.c - a.c};
    const Point uw = cross(u, w);
    const T det = dot(n, uw);
    if (!(std::fabs(det) > 0)) return false;
    const T db = b.d - a.d;
    const T dc = c.d - a.d;
    const Point side =
        cross(n, Point{dc * u.x - db * w.x, dc * u.y - db * w.y, dc * u.z - db * w.z});
    const Point x{-(a.d * uw.x + side.x) / det, -(a.d * uw.y + side.y) / det,
                  -(a.d * uw.z + side.z) / det};
    if (!std::isfinite(x.x) || !std::isfinite(x.y) || !std::isfinite(x.z)) return false;
    out = x;
    return true;
  }

  static bool near(const Point& a, const Point& b, T tolerance) {
    return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)}) <=
           tolerance;
  }

  // The parameter range in which the line lies inside every plane except
  // planes i and j (whose intersection it is). The slopes and the range are
  // compared along the unit direction, so that the tolerance is a distance
  // and an angle whatever the length of the line's direction.
  // cutMin and cutMax name the planes that end the range (planes.size() when
  // none does).
  static bool clipEdgeLine(const std::vector<Plane>& planes, const Line3<T>& line, std::size_t i,
                           std::size_t j, T tolerance, T& tmin, T& tmax, std::size_t& cutMin,
                           std::size_t& cutMax) {
    const Point& p = line.point;
    const Point& d = line.direction;
    const T length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > 0)) return false;
    const Point unit{d.x / length, d.y / length, d.z / length};
    T lo = -std::numeric_limits<T>::max();
    T hi = std::numeric_limits<T>::max();
    cutMin = planes.size();
    cutMax = planes.size();
    for (std::size_t k = 0; k < planes.size(); ++k) {
      if (k == i || k == j) continue;
      const Plane& q = planes[k];
      T slope = q.a * unit.x + q.b * unit.y + q.c * unit.z;
      T value = q.valueAt(p.x, p.y, p.z);
      if (std::fabs(slope) <= tolerance) {
        if (value > tolerance) return false;  // parallel and outside
        continue;
      }
      T u = -value / slope;
      if (slope > 0) {
        if (u < hi) {  // leaves the inner side at u
          hi = u;
          cutMax = k;
        }
      } else if (u > lo) {
        lo = u;
        cutMin = k;
      }
      if (lo - hi > tolerance) return false;
    }
    if (!(lo <= hi + tolerance)) return false;
    tmin = lo / length;
    tmax = hi / length;
    return true;
  }

  // The face of a plane is the convex polygon of the ends of its edges: each
  // end lies on the plane, on the edge's other plane and on the plane that
  // cut the edge there, so it is a corner of the hull. Where more than three
  // planes meet at a corner, the edges of the extra planes have zero length
  // and several ends fall on one corner; such ends are merged, and the
  // corners are ordered by their angle around the face's centre. Ends closer
  // than the tolerance are one corner, and so are ends closer than rounding
  // may have moved them: planes that meet at one corner in exact arithmetic
  // meet a little apart, triple by triple, once they are rounded, the more so
  // the nearer their normals are to lying in one plane; the end moved least
  // stands for the corner. Corners within the tolerance of the line between
  // their neighbours are dropped.
  static Polygon chain(const std::vector<Segment>& list, const Plane& plane, T tolerance) {
    Polygon polygon;
    if (list.size() < 3) return polygon;
    // Corners with how far rounding may have moved each.
    std::vector<Point> corners;
    std::vector<T> spreads;
    auto add = [&](const Point& p, T spread) {
      for (std::size_t c = 0; c < corners.size(); ++c) {
        if (near(corners[c], p, std::max(tolerance, spreads[c] + spread))) {
          // Keep the end that rounding moves least.
          if (spread < spreads[c]) {
            corners[c] = p;
            spreads[c] = spread;
          }
          return;
        }
      }
      corners.push_back(p);
      spreads.push_back(spread);
    };
    for (const Segment& s : list) {
      add(s.p0, s.spread0);
      add(s.p1, s.spread1);
    }
    if (corners.size() < 3) return polygon;

    // A frame (u, v) in the plane with u x v along the outward normal, and
    // the corners' angles in it around their centre.
    const Point n{plane.a, plane.b, plane.c};
    const Point axis = std::fabs(n.x) < T(0.9) ? Point{1, 0, 0} : Point{0, 1, 0};
    Point u = cross(n, axis);
    const T ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    u = {u.x / ul, u.y / ul, u.z / ul};
    const Point v = cross(n, u);
    Point centre{};
    for (const Point& c : corners) {
      centre.x += c.x;
      centre.y += c.y;
      centre.z += c.z;
    }
    const T count = static_cast<T>(corners.size());
    centre = {centre.x / count, centre.y / count, centre.z / count};
    std::vector<std::pair<T, Point>> around;
    around.reserve(corners.size());
    for (const Point& c : corners) {
      const Point r{c.x - centre.x, c.y - centre.y, c.z - centre.z};
      around.emplace_back(std::atan2(dot(r, v), dot(r, u)), c);
    }
    std::sort(around.begin(), around.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : around) polygon.push_back(entry.second);

    for (bool dropped = true; dropped && polygon.size() >= 3;) {
      dropped = false;
      for (std::size_t m = 0; m < polygon.size() && polygon.size() >= 3; ++m) {
        const Point& prev = polygon[(m + polygon.size() - 1) % polygon.size()];
        const Point& next = polygon[(m + 1) % polygon.size()];
        if (distanceToLine(polygon[m], prev, next) <= tolerance) {
          polygon.erase(polygon.begin() + static_cast<std::ptrdiff_t>(m));
          dropped = true;
          break;
        }
      }
    }
    if (polygon.size() < 3) return {};

    const Point& q0 = polygon[0];
    T nx = 0, ny = 0, nz = 0;
    for (std::size_t m = 2; m < polygon.size(); ++m) {
      const Point& a = polygon[m - 1];
      const Point& b = polygon[m];
      T ax = a.x - q0.x, ay = a.y - q0.y, az = a.z - q0.z;
      T bx = b.x - q0.x, by = b.y - q0.y, bz = b.z - q0.z;
      nx += ay * bz - az * by;
      ny += az * bx - ax * bz;
      nz += ax * by - ay * bx;
    }
    if (nx == 0 && ny == 0 && nz == 0) return {};
    // The normal's length does not change the sign of the orientation test.
    if (nx * plane.a + ny * plane.b + nz * plane.c < 0) {
      std::reverse(polygon.begin(), polygon.end());
    }
    return polygon;
  }

  static Point cross(const Point& a, const Point& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }

  static T dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

  static T length(const Point& a) { return std::sqrt(dot(a, a)); }

  // Distance from p to the line through a and b (to a when they coincide).
  static T distanceToLine(const Point& p, const Point& a, const Point& b) {
    const Point ab{b.x - a.x, b.y - a.y, b.z - a.z};
    const Point ap{p.x - a.x, p.y - a.y, p.z - a.z};
    const T len = std::sqrt(dot(ab, ab));
    if (!(len > 0)) return std::sqrt(dot(ap, ap));
    const Point c = cross(ab, ap);
    return std::sqrt(dot(c, c)) / len;
  }

  void copyCaches(const ConvexHull3& other) {
    edges_ = other.edges_ ? std::make_unique<std::vector<Edge>>(*other.edges_) : nullptr;
    polygons_ =
        other.polygons_ ? std::make_unique<std::vector<Polygon>>(*other.polygons_) : nullptr;
  }

  std::unique_ptr<std::vector<Edge>> edges_;
  std::unique_ptr<std::vector<Polygon>> polygons_;
};

}  // namespace themath
