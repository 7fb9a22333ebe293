/*
 * Solves for the points where a linear curve, or each segment of a polyline, crosses a plane or
 * the triangles of a mesh. The planar functions append straight to the caller's lists. The mesh
 * functions gather hits through collectTriangleHits in one ParamMap, whose tolerant keys merge
 * hits shared by neighbouring triangles or segments, and readOut then copies it out in parameter
 * order. For a polyline, hits at interior vertices that runsAlongSurface accepts are erased before
 * that.
 */
#include "geom/SurfaceCurveIntersect.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>

#include "geom/CurveIntersect.h"
#include "geom/Line.h"
#include "geom/LinearCurve3d.h"
#include "geom/PlanarSurface.h"
#include "geom/PlaneParams.h"
#include "geom/SegmentedCurve3d.h"
#include "themath/SearchTests.h"

namespace GeomUtil {
namespace {

using Tri = TriangulatedSurface::Tri;

// Unit vectors are perpendicular when their difference is √2 long.
bool perpendicular(const Vector& a, const Vector& b) {
  // For unit vectors at angle θ the length is √(2 − 2·cos θ): 1 at 60°, √2 at 90°, 2 at 180°. Both
  // inputs must be normalized for this to hold.
  return std::fabs((a - b).length() - std::numbers::sqrt2) < getVectorTolerance();
}

Vector unit(Vector v) {
  v.normalize();
  return v;
}

void planeEquation(const PlanarSurface& s, Vector& n, double& d) {
  s.plane().equation(n.x, n.y, n.z, d);
}

void readOut(const ParamMap& map, std::vector<Point2d>* points, std::vector<double>* params) {
  for (const auto& [t, uv] : map) {
    if (points != nullptr) points->push_back(uv);
    if (params != nullptr) params->push_back(t);
  }
}

}  // namespace

bool intersectPlanarLinear(const PlanarSurface& s, const Curve3d& c, std::vector<Point2d>* points,
                           std::vector<double>* params) {
  Vector n;
  double d = 0.0;
  planeEquation(s, n, d);
  const Point3d p = c.evaluate(0.0);
  const Vector dir = c.direction(0.0, 0, false);
  const double denom = n.dot(dir);
  // A curve parallel to the plane gives no hit, even when it lies in the plane.
  if (std::fabs(denom) <= directionTolerance(dir, dir)) return false;
  // Puts p + t·dir into n·x + d = 0. For the plane z = 2 (n = (0, 0, 1), d = −2), p at z = 0 and
  // dir rising by 4, t = −(0 − 2) / 4 = 0.5. dir must keep its length, or t would not be c's own
  // parameter.
  const double t = -(n.dot(p - Point3d(0.0, 0.0, 0.0)) + d) / denom;
  if (!c.isParamInRange(t)) return false;
  Point2d uv;
  if (!planeParams(c.evaluate(t), s.origin(), s.axisU(), s.axisV(), uv)) return false;
  if (points != nullptr) points->push_back(uv);
  if (params != nullptr) params->push_back(t);
  return true;
}

bool intersectPlanarPolyline(const PlanarSurface& s, const SegmentedCurve3d& c,
                             std::vector<Point2d>* points, std::vector<double>* params) {
  const double vtol = getVectorTolerance();
  const Vector normal = s.normal(Point2d(0.0, 0.0));
  Vector n;
  double d = 0.0;
  planeEquation(s, n, d);
  double last = DBL_MAX;
  bool found = false;
  for (std::size_t i = 0; i + 1 < c.pointCount(); ++i) {
    const Point3d& a = c.point(i);
    const Vector e = c.point(i + 1) - a;
    const double denom = n.dot(e);
    if (std::fabs(denom) <= directionTolerance(e, e)) continue;
    const double sAt = -(n.dot(a - Point3d(0.0, 0.0, 0.0)) + d) / denom;
    // Both ends are accepted with some slack, so a crossing at a vertex is found by both segments
    // sharing it.
    if (sAt < -vtol || sAt - 1.0 > vtol) continue;
    const double u0 = c.paramOf(i);
    const double u1 = c.paramOf(i + 1);
    const double u = u0 + sAt * (u1 - u0);
    // Drops the second find at a shared vertex, where sAt = 1 on one segment and 0 on the next
    // give the same u.
    if (std::fabs(last - u) <= vtol) continue;
    // Touches: the curve starts along the plane, or runs along it on both
    // sides of a point.
    if (std::fabs(u) <= vtol && perpendicular(c.direction(0.0, 0, true), normal)) continue;
    if (std::fabs(u - u1) <= vtol && perpendicular(c.direction(u, 0, true), normal) &&
        perpendicular(c.direction(u, 1, true), normal)) {
      continue;
    }
    Point2d uv;
    if (!planeParams(a + e * sAt, s.origin(), s.axisU(), s.axisV(), uv)) continue;
    if (points == nullptr && params == nullptr) return true;
    if (points != nullptr) points->push_back(uv);
    if (params != nullptr) params->push_back(u);
    last = u;
    found = true;
  }
  return found;
}

bool collectTriangleHits(const TriangulatedSurface& s, const Curve3d& c, double a, double b,
                         ParamMap& map) {
  const Point3d p = c.evaluate(0.0);
  const Vector dir = c.direction(0.0, 0, false);
  const double len = dir.length();
  const Vector dn = unit(dir);
  const bool unbounded = dynamic_cast<const Line*>(&c) != nullptr;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The search range is a distance along the unit dn, not a curve parameter: a dir of length 5 is
  // searched over 0 to 5, which is t = 0 to 1.
  const themath::LineRTreeTest<double> test(p, dn, unbounded ? -kInf : 0.0, unbounded ? kInf : len,
                                            getPointTolerance());
  std::vector<const Tri*> found;
  s.searchTriangles(test, found);
  const double tol = directionTolerance(dir, dir);
  bool hit = false;
  for (const Tri* t : found) {
    const Vector n = TriangulatedSurface::triNormal(*t);
    const double denom = n.dot(dir);
    if (std::fabs(denom) <= tol) continue;
    const Vector q = t->v[0]->position - p;
    const double at = n.dot(q) / denom;
    if (!c.isParamInRange(at)) continue;
    const Point2d uv = TriangulatedSurface::mapToParam(*t, c.evaluate(at));
    // A degenerate triangle has no parameter point to give.
    if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) continue;
    if (!TriangulatedSurface::pointInTriangle(*t, uv)) continue;
    // A hit on an edge shared by two triangles arrives twice under one key, and the first is kept.
    // hit is set either way, so true does not mean that the map grew. With a = 2 and b = 3, at =
    // 0.25 is entered as 2.25.
    map.emplace(a + (b - a) * at, uv);
    hit = true;
  }
  return hit;
}

bool intersectTriangulatedLinear(const TriangulatedSurface& s, const Curve3d& c,
                                 std::vector<Point2d>* points, std::vector<double>* params) {
  ParamMap map;
  if (!collectTriangleHits(s, c, 0.0, 1.0, map)) return false;
  readOut(map, points, params);
  return true;
}

bool intersectTriangulatedPolyline(const TriangulatedSurface& s, const SegmentedCurve3d& c,
                                   std::vector<Point2d>* points, std::vector<double>* params) {
  const std::size_t n = c.pointCount();
  const std::span<const Point3d> pts(c.points().data(), n);
  ParamMap map;
  auto dropIfAlong = [&](std::size_t i) {
    const auto at = map.find(c.paramOf(i));
    if (at != map.end() && runsAlongSurface(s, pts, i)) map.erase(at);
  };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const LinearCurve3d segment(pts[i], pts[i + 1]);
    if (!collectTriangleHits(s, segment, c.paramOf(i), c.paramOf(i + 1), map)) continue;
    // The start is checked again because this segment may have re-entered a vertex erased after
    // the previous one. The end is checked now because the next segment may hit nothing and skip
    // these lines.
    if (i > 0) dropIfAlong(i);
    if (i + 2 < n) dropIfAlong(i + 1);
  }
  if (map.empty()) return false;
  readOut(map, points, params);
  return true;
}

bool runsAlongSurface(const TriangulatedSurface& s, std::span<const Point3d> points,
                      std::size_t i) {
  if (i == 0 || i + 1 >= points.size()) return false;
  const Point3d& p = points[i];
  const Vector in = unit(points[i - 1] - p);
  const Vector out = unit(points[i + 1] - p);
  Point2d uv;
  double distance = 0.0;
  // A point off the surface cannot run along it.
  if (!s.project(p, uv, distance)) return false;
  int edge = -1;
  int vertex = -1;
  const Tri* t = s.findTriangle(uv, &edge, &vertex);
  if (t == nullptr) return false;
  if (vertex != -1) return runsWithinFan(*t->v[vertex], in) && runsWithinFan(*t->v[vertex], out);
  if (edge != -1) {
    const Point3d& a = t->v[edge]->position;
    const Point3d& b = t->v[(edge + 1) % 3]->position;
    const Tri* r = t->adj[edge];
    auto alongEdge = [&](const Vector& w) {
      // The neighbour runs along the shared edge the other way, so its ends are swapped to keep
      // its inner side on the same hand.
      return runsAlongEdgeSide(t, a, b, w) || runsAlongEdgeSide(r, b, a, w);
    };
    return alongEdge(in) && alongEdge(out);
  }
  const Vector n = TriangulatedSurface::triNormal(*t);
  return perpendicular(in, n) && perpendicular(out, n);
}

bool runsAlongEdgeSide(const Tri* t, const Point3d& a, const Point3d& b, const Vector& w) {
  if (t == nullptr) return false;
  const Vector c = unit(b - a).cross(w);
  if (c.length() <= getVectorTolerance()) return true;
  // With the edge along x and the normal along z, w = (0, 1, 0) gives (0, 0, 1) and runs into t,
  // while (0, −1, 0) gives the opposite vector and leaves it.
  return unit(c).equals(TriangulatedSurface::triNormal(*t));
}

bool runsWithinFan(const TriangulatedSurface::Vertex& v, const Vector& w) {
  const double vtol = getVectorTolerance();
  for (const Tri* f : v.fan) {
    int j = 0;
    while (j < 2 && f->v[j] != &v) ++j;
    const Vector e1 = unit(f->v[(j + 1) % 3]->position - v.position);
    const Vector e2 = unit(f->v[(j + 2) % 3]->position - v.position);
    const Vector n = TriangulatedSurface::triNormal(*f);
    const Vector e1w = e1.cross(w);
    const double d1 = e1w.dot(n);
    const double d2 = w.cross(e2).dot(n);
    // Seen along n, w lies between the two edges when neither value is negative. With e1 along x,
    // e2 along y and n along z, w = (0.6, 0.8, 0) gives d1 = 0.8 and d2 = 0.6.
    if (d1 < -vtol || d2 < -vtol) continue;
    if (std::fabs(d1) <= vtol || std::fabs(d2) <= vtol || unit(e1w).equals(n)) return true;
  }
  return false;
}

}  // namespace GeomUtil
