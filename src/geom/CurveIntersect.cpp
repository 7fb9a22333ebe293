#include "geom/CurveIntersect.h"

#include <cfloat>
#include <cmath>
#include <set>

#include "geom/Curve2d.h"
#include "geom/Curve3d.h"
#include "geom/LinearCurve2d.h"
#include "geom/SegmentedCurve2d.h"
#include "geom/SegmentedCurve3d.h"
#include "geom/detail/LineHelpers.h"
#include "themath/DenseMatrix.h"
#include "themath/Tolerance.h"

namespace GeomUtil {
namespace {

bool inUnitInterval(double t) {
  return t >= 0.0 && t <= 1.0;
}

double clampUnit(double t) {
  return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
}

template <class V>
double directionToleranceOf(const V& u, const V& v) {
  const double vtol = getVectorTolerance();
  if (std::fabs(u.dot(u) - 1.0) <= vtol && std::fabs(v.dot(v) - 1.0) <= vtol) return vtol;
  return getPointTolerance();
}

void append(std::vector<double>* list, double value) {
  if (list != nullptr) list->push_back(value);
}

}  // namespace

double directionTolerance(const Vector2d& u, const Vector2d& v) {
  return directionToleranceOf(u, v);
}

double directionTolerance(const Vector& u, const Vector& v) {
  return directionToleranceOf(u, v);
}

bool lineLine2d(const Point2d& p1, const Vector2d& d1, const Point2d& p2, const Vector2d& d2,
                double& t1, double& t2) {
  const double tol = directionTolerance(d1, d2);
  const double det = d1.x * d2.y - d1.y * d2.x;
  if (std::fabs(det) < tol) return false;
  const double dx = p1.x - p2.x;
  const double dy = p1.y - p2.y;
  t1 = (d2.x * dy - d2.y * dx) / det;
  t2 = (d1.x * dy - d1.y * dx) / det;
  return true;
}

bool pointOnLine2d(const Point2d& p, const Vector2d& d, const Point2d& q) {
  double t = 0.0;
  lineParam(p, d, q, t);
  return linePoint(p, d, t).distance(q) < getPointTolerance();
}

bool lineSegment2d(const Point2d& p, const Vector2d& d, const Point2d& a, const Point2d& b,
                   double& t, double& s) {
  const Vector2d e = b - a;
  double tl = 0.0;
  double sl = 0.0;
  if (!lineLine2d(p, d, a, e, tl, sl)) return false;
  if (pointOnLine2d(p, d, a) && pointOnLine2d(p, d, b)) return false;
  if (inUnitInterval(sl)) {
    t = tl;
    s = sl;
    return true;
  }
  // Past an end of the segment: the end may still touch the line.
  sl = sl < 0.0 ? 0.0 : 1.0;
  const Point2d end = linePoint(a, e, sl);
  lineParam(p, d, end, tl);
  if (linePoint(p, d, tl).distance(end) >= getPointTolerance()) return false;
  t = tl;
  s = sl;
  return true;
}

bool segmentSegment2d(const Point2d& a0, const Point2d& a1, const Point2d& b0, const Point2d& b1,
                      double& tA, double& tB) {
  const Vector2d ea = a1 - a0;
  const Vector2d eb = b1 - b0;
  double ta = 0.0;
  double tb = 0.0;
  if (!lineLine2d(a0, ea, b0, eb, ta, tb)) return false;
  if (pointOnLine2d(a0, ea, b0) && pointOnLine2d(a0, ea, b1)) return false;
  if (!inUnitInterval(ta) || !inUnitInterval(tb)) {
    // The lines cross outside a segment: the nearest end may still touch the
    // other segment.
    if (!inUnitInterval(ta)) {
      ta = clampUnit(ta);
      lineParam(b0, eb, linePoint(a0, ea, ta), tb);
    }
    if (!inUnitInterval(tb)) {
      tb = clampUnit(tb);
      lineParam(a0, ea, linePoint(b0, eb, tb), ta);
      ta = clampUnit(ta);
    }
    if (linePoint(a0, ea, ta).distance(linePoint(b0, eb, tb)) >= getPointTolerance()) return false;
  }
  tA = ta;
  tB = tb;
  return true;
}

bool intersectLinear2d(const Curve2d& a, const Curve2d& b, double& tA, double& tB) {
  const bool unboundedA = a.isParamInRange(INFINITY);
  const bool unboundedB = b.isParamInRange(INFINITY);
  if (unboundedA && unboundedB) {
    return lineLine2d(a.evaluate(0.0), a.direction(0.0, 0, false), b.evaluate(0.0),
                      b.direction(0.0, 0, false), tA, tB);
  }
  if (unboundedA) {
    return lineSegment2d(a.evaluate(0.0), a.direction(0.0, 0, false), b.evaluate(0.0),
                         b.evaluate(1.0), tA, tB);
  }
  if (unboundedB) {
    return lineSegment2d(b.evaluate(0.0), b.direction(0.0, 0, false), a.evaluate(0.0),
                         a.evaluate(1.0), tB, tA);
  }
  return segmentSegment2d(a.evaluate(0.0), a.evaluate(1.0), b.evaluate(0.0), b.evaluate(1.0), tA,
                          tB);
}

bool intersectLinearPolyline2d(const Curve2d& a, const SegmentedCurve2d& b,
                               std::vector<double>* paramsA, std::vector<double>* paramsB) {
  double last = DBL_MAX;
  bool found = false;
  for (std::size_t k = 0; k + 1 < b.pointCount(); ++k) {
    const LinearCurve2d segment(b.point(k), b.point(k + 1));
    double tA = 0.0;
    double s = 0.0;
    if (!intersectLinear2d(a, segment, tA, s)) continue;
    const double u = b.paramOf(k) + s * (b.paramOf(k + 1) - b.paramOf(k));
    // The shared point of two consecutive segments is met twice.
    if (std::fabs(last - u) <= getVectorTolerance()) continue;
    if (paramsA == nullptr && paramsB == nullptr) return true;
    append(paramsA, tA);
    append(paramsB, u);
    found = true;
    last = u;
  }
  return found;
}

bool lineLine3d(const Point3d& pA, const Vector& dA, const Point3d& pB, const Vector& dB,
                double& tA, double& tB) {
  const double tol = directionTolerance(dA, dB);
  Vector n = dA.cross(dB);
  if (n.length() <= tol) return false;
  n.normalize();
  // Scratch matrices reused by every call on a thread.
  thread_local DenseMatrix m(3, 3);
  thread_local DenseMatrix inverse(3, 3);
  thread_local DenseMatrix rhs(3, 1);
  const Vector columns[3] = {dA, -dB, n};
  for (int j = 0; j < 3; ++j) {
    m.at(0, j) = columns[j].x;
    m.at(1, j) = columns[j].y;
    m.at(2, j) = columns[j].z;
  }
  const Vector r = pB - pA;
  rhs.at(0, 0) = r.x;
  rhs.at(1, 0) = r.y;
  rhs.at(2, 0) = r.z;
  if (!m.invert3x3(inverse, tol)) return false;
  const DenseMatrix solution = inverse.multiply(rhs);
  // The third component is the signed distance between the lines along n.
  if (std::fabs(solution.at(2, 0)) > getPointTolerance()) return false;
  tA = solution.at(0, 0);
  tB = solution.at(1, 0);
  return true;
}

bool intersectLinear3d(const Curve3d& a, const Curve3d& b, std::vector<double>* paramsA,
                       std::vector<double>* paramsB) {
  double tA = 0.0;
  double tB = 0.0;
  if (!lineLine3d(a.evaluate(0.0), a.direction(0.0, 0, false), b.evaluate(0.0),
                  b.direction(0.0, 0, false), tA, tB)) {
    return false;
  }
  if (!a.isParamInRange(tA) || !b.isParamInRange(tB)) return false;
  append(paramsA, tA);
  append(paramsB, tB);
  return true;
}

bool intersectLinearPolyline3d(const Curve3d& a, const SegmentedCurve3d& b,
                               std::vector<double>* paramsA, std::vector<double>* paramsB) {
  const Point3d pA = a.evaluate(0.0);
  const Vector dA = a.direction(0.0, 0, false);
  const double vtol = getVectorTolerance();
  double last = DBL_MAX;
  bool found = false;
  for (std::size_t k = 0; k + 1 < b.pointCount(); ++k) {
    double t = 0.0;
    double s = 0.0;
    if (!lineLine3d(pA, dA, b.point(k), b.point(k + 1) - b.point(k), t, s)) continue;
    if (!a.isParamInRange(t) || s < -vtol || s > 1.0 + vtol) continue;
    const double u = b.paramOf(k) + s * (b.paramOf(k + 1) - b.paramOf(k));
    if (std::fabs(last - u) <= vtol) continue;
    if (paramsA == nullptr && paramsB == nullptr) return true;
    append(paramsA, t);
    append(paramsB, u);
    found = true;
    last = u;
  }
  return found;
}

bool intersectPolylines3d(const SegmentedCurve3d& a, const SegmentedCurve3d& b,
                          std::vector<double>* paramsA, std::vector<double>* paramsB) {
  const double vtol = getVectorTolerance();
  std::set<double, ToleranceLess> accepted;
  std::vector<std::pair<double, double>> candidates;
  bool found = false;
  for (std::size_t i = 0; i + 1 < a.pointCount(); ++i) {
    const Point3d start = a.point(i);
    const Vector along = a.point(i + 1) - start;
    candidates.clear();
    double last = DBL_MAX;
    for (std::size_t j = 0; j + 1 < b.pointCount(); ++j) {
      double s = 0.0;
      double w = 0.0;
      if (!lineLine3d(start, along, b.point(j), b.point(j + 1) - b.point(j), s, w)) continue;
      if (!paramInUnitRange(s) || w < -vtol || w > 1.0 + vtol) continue;
      const double u = b.paramOf(j) + w * (b.paramOf(j + 1) - b.paramOf(j));
      if (std::fabs(last - u) > vtol) {
        candidates.emplace_back(s, u);
        last = u;
      }
    }
    const double ti = a.paramOf(i);
    const double tNext = a.paramOf(i + 1);
    for (const auto& [s, u] : candidates) {
      const double t = ti + s * (tNext - ti);
      if (!accepted.insert(t).second) continue;
      const bool atPointOfA = std::fabs(t - ti) <= vtol || std::fabs(t - tNext) <= vtol;
      if (atPointOfA && b.findSegment(u).exact) {
        const Vector af = a.direction(t, 0, true);
        const Vector ar = a.direction(t, 1, true);
        const Vector bf = b.direction(u, 0, true);
        const Vector br = b.direction(u, 1, true);
        // Leaving the common point along the same two directions: the
        // polylines run together there.
        if ((af.equals(bf) && ar.equals(br)) || (af.equals(br) && ar.equals(bf))) continue;
      }
      if (paramsA == nullptr && paramsB == nullptr) return true;
      append(paramsA, t);
      append(paramsB, u);
      found = true;
    }
  }
  return found;
}

}  // namespace GeomUtil
