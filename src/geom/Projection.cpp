#include "geom/Projection.h"

#include <cstdio>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/text/Log.h"
#include "geom/CurveIntersect.h"
#include "geom/LinearCurve2d.h"
#include "geom/PlanarSurface.h"
#include "geom/Polyline.h"
#include "geom/SegmentedCurve2d.h"
#include "geom/SegmentedCurve3d.h"
#include "geom/detail/RunTimeClass.h"
#include "themath/Tolerance.h"

namespace GeomUtil {
namespace {

using Tri = TriangulatedSurface::Tri;

// The parameter point of p on s when p lies within the point tolerance of it.
bool projectOnto(const Surface& s, const Point3d& p, Point2d& uv) {
  double distance = 0.0;
  return s.project(p, uv, distance) && !(distance > getPointTolerance());
}

// The parameter of the point of edge a-b nearest to y, clamped to [0, 1].
// Any edge of non-zero length is measured as a segment, however short, so
// that a walk along a short edge finds the point it passes through; only a
// zero-length edge answers its start.
double nearestOnEdge(const Point3d& a, const Point3d& b, const Point3d& y) {
  const Vector ab = b - a;
  const double squared = ab.dot(ab);
  if (!(squared > 0.0)) return 0.0;
  const double r = (y - a).dot(ab) / squared;
  return r < 0.0 ? 0.0 : (r > 1.0 ? 1.0 : r);
}

// Whether the segment p + s·e, s in [0, 1], crosses the edge a-b, and where:
// s on the segment and r on the edge. sIn is where the walk entered the
// current triangle; an edge parallel to the segment is crossed there when it
// passes through that point.
bool crossesEdge(const Point3d& p, const Vector& e, const Point3d& a, const Point3d& b, double sIn,
                 double& s, double& r) {
  const Vector ab = b - a;
  if (lineLine3d(p, e, a, ab, s, r)) {
    const double vtol = getVectorTolerance();
    return r >= -vtol && r <= 1.0 + vtol && s >= -vtol && s <= 1.0 + vtol &&
           (p + e * s).equals(a + ab * r);
  }
  const double sine = e.cross(ab).length();
  const bool parallel = !(sine > directionTolerance(e, ab) * e.length() * ab.length());
  if (!parallel) return false;
  const Point3d y = p + e * sIn;
  r = nearestOnEdge(a, b, y);
  s = sIn;
  return !(segmentPoint(a, b, r).distance(y) > getPointTolerance());
}

}  // namespace

Curve2d* project(const Surface& s, const Curve3d& c) {
  const bool linear = c.isLinear();
  const auto* polyline = dynamic_cast<const SegmentedCurve3d*>(&c);
  if (const auto* planar = dynamic_cast<const PlanarSurface*>(&s)) {
    if (linear) {
      Point2d uv0;
      Point2d uv1;
      if (!projectOnto(*planar, c.evaluate(0.0), uv0) ||
          !projectOnto(*planar, c.evaluate(1.0), uv1)) {
        return nullptr;
      }
      return new LinearCurve2d(uv0, uv1);
    }
    if (polyline != nullptr) return projectPlanarPolyline(*planar, *polyline);
  } else if (const auto* mesh = dynamic_cast<const TriangulatedSurface*>(&s)) {
    if (linear) return projectTriangulatedLinear(*mesh, c);
    if (polyline != nullptr) return projectTriangulatedPolyline(*mesh, *polyline);
  }
  logFormat(LogSeverity::warning, "GeomUtil::project unimplemented for %s and %s",
            runTimeClassName(s).c_str(), runTimeClassName(c).c_str());
  return nullptr;
}

Curve2d* projectPlanarPolyline(const PlanarSurface& s, const SegmentedCurve3d& c) {
  const std::size_t n = c.pointCount();
  std::vector<Point2d> uvs(n);
  std::vector<double> params(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!projectOnto(s, c.point(i), uvs[i])) return nullptr;
    params[i] = c.paramOf(i);
  }
  return new SegmentedCurve2d(uvs.data(), n, params.data(), false);
}

Curve2d* projectTriangulatedLinear(const TriangulatedSurface& s, const Curve3d& c) {
  const Point3d p = c.evaluate(0.0);
  const Point3d q = c.evaluate(1.0);
  Point2d uvP;
  Point2d uvQ;
  if (!projectOnto(s, p, uvP) || !projectOnto(s, q, uvQ)) return nullptr;
  const Tri* tp = s.findTriangle(uvP);
  const Tri* tq = s.findTriangle(uvQ);
  ParamMap map;
  if (!traceSegmentOverMesh(s, p, q, uvP, uvQ, 0.0, 1.0, tp, tq, map)) return nullptr;
  return curveFromParamMap(map);
}

Curve2d* projectTriangulatedPolyline(const TriangulatedSurface& s, const SegmentedCurve3d& c) {
  const std::size_t n = c.pointCount();
  std::vector<Point2d> uvs(n);
  std::vector<const Tri*> tris(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!projectOnto(s, c.point(i), uvs[i])) return nullptr;
    tris[i] = s.findTriangle(uvs[i]);
  }
  ParamMap map;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (!traceSegmentOverMesh(s, c.point(i), c.point(i + 1), uvs[i], uvs[i + 1], c.paramOf(i),
                              c.paramOf(i + 1), tris[i], tris[i + 1], map)) {
      return nullptr;
    }
  }
  return curveFromParamMap(map);
}

bool traceSegmentOverMesh(const TriangulatedSurface& /*s*/, const Point3d& p, const Point3d& q,
                          const Point2d& uvP, const Point2d& uvQ, double t0, double t1,
                          const Tri* tp, const Tri* tq, ParamMap& map) {
  // An end whose parameter point lies in no triangle has nowhere to start or
  // stop the walk.
  if (tp == nullptr || tq == nullptr) return false;
  map.emplace(t0, uvP);
  map.emplace(t1, uvQ);
  if (tp == tq) return true;
  const Vector e = q - p;
  std::unordered_set<const Tri*> seen{tp};
  std::vector<std::pair<const Tri*, double>> stack{{tp, 0.0}};
  while (!stack.empty()) {
    const auto [t, sIn] = stack.back();
    stack.pop_back();
    if (t == tq) return true;
    for (int i = 0; i < 3; ++i) {
      const Tri* next = t->adj[i];
      if (next == nullptr || !seen.insert(next).second) continue;
      const TriangulatedSurface::Vertex* a = t->v[i];
      const TriangulatedSurface::Vertex* b = t->v[(i + 1) % 3];
      double s = 0.0;
      double r = 0.0;
      if (!crossesEdge(p, e, a->position, b->position, sIn, s, r)) continue;
      map.emplace(t0 + s * (t1 - t0), segmentPoint(a->param, b->param, r));
      stack.emplace_back(next, s);
    }
  }
  return false;
}

Curve2d* curveFromParamMap(const ParamMap& map) {
  if (map.size() < 2) return nullptr;
  std::vector<Point2d> points;
  std::vector<double> params;
  points.reserve(map.size());
  params.reserve(map.size());
  for (const auto& [t, uv] : map) {
    params.push_back(t);
    points.push_back(uv);
  }
  auto curve =
      std::make_unique<SegmentedCurve2d>(points.data(), points.size(), params.data(), true);
  if (curve->pointCount() != 2) return curve.release();
  return new LinearCurve2d(curve->point(0), curve->point(1));
}

}  // namespace GeomUtil
