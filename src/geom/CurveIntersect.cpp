#include "geom/CurveIntersect.h"

#include <cmath>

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

// Parallelism is a question about directions: the sine of the angle between
// u and v (|u × v| / (|u| |v|)) against the tolerance. A zero vector is
// parallel to everything.
template <class V>
bool nearlyParallel(const V& u, const V& v, double crossLength, double tol) {
  return !(std::fabs(crossLength) > tol * u.length() * v.length());
}

// Parameter of the foot of q on the line p + t·d, in units of d; 0 only for
// a zero d. Contact tests use it even for very short segments, which the
// projection rule of the curves treats as points.
template <class P, class V>
double footParam(const P& p, const V& d, const P& q) {
  const double dd = d.dot(d);
  return dd > 0.0 ? (q - p).dot(d) / dd : 0.0;
}

// True when parameter t of a segment with direction d (the segment is t in
// [0, 1]) lies on it or at most the point tolerance beyond an end: the slack
// at the ends is a distance, not a parameter.
template <class V>
bool withinSegment(double t, const V& d) {
  if (t >= 0.0 && t <= 1.0) return true;
  const double over = t < 0.0 ? -t : t - 1.0;
  return over * d.length() <= getPointTolerance();
}

// A bounded curve's parameter t is on it when its point lies within the
// point tolerance of the curve's ends; unbounded curves take every t.
bool onCurve(const Curve3d& curve, double t, const Vector& d) {
  return curve.isParamInRange(INFINITY) || withinSegment(t, d);
}

// Hits closer than the point tolerance are the same hit (the shared point of
// two consecutive polyline segments is met twice).
template <class P>
bool sameHit(const P& a, const P& b) {
  return a.distance(b) <= getPointTolerance();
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
  const double det = d1.x * d2.y - d1.y * d2.x;
  if (nearlyParallel(d1, d2, det, directionTolerance(d1, d2))) return false;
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
  tl = footParam(p, d, end);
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
    // The lines cross outside a segment: the segments can only touch at an
    // end of one of them. Take the end nearest to the other segment (the
    // ends of A first, so that ties keep A's end).
    double best = INFINITY;
    for (double end : {0.0, 1.0}) {
      const Point2d pa = linePoint(a0, ea, end);
      const double sb = clampUnit(footParam(b0, eb, pa));
      const double da = linePoint(b0, eb, sb).distance(pa);
      if (da < best) {
        best = da;
        ta = end;
        tb = sb;
      }
    }
    for (double end : {0.0, 1.0}) {
      const Point2d pb = linePoint(b0, eb, end);
      const double sa = clampUnit(footParam(a0, ea, pb));
      const double db = linePoint(a0, ea, sa).distance(pb);
      if (db < best) {
        best = db;
        ta = sa;
        tb = end;
      }
    }
    if (!(best < getPointTolerance())) return false;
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
  bool found = false;
  Point2d last;
  for (std::size_t k = 0; k + 1 < b.pointCount(); ++k) {
    const LinearCurve2d segment(b.point(k), b.point(k + 1));
    double tA = 0.0;
    double s = 0.0;
    if (!intersectLinear2d(a, segment, tA, s)) continue;
    const Point2d hit = segment.evaluate(s);
    if (found && sameHit(last, hit)) continue;
    if (paramsA == nullptr && paramsB == nullptr) return true;
    append(paramsA, tA);
    append(paramsB, b.paramOf(k) + s * (b.paramOf(k + 1) - b.paramOf(k)));
    found = true;
    last = hit;
  }
  return found;
}

bool lineLine3d(const Point3d& pA, const Vector& dA, const Point3d& pB, const Vector& dB,
                double& tA, double& tB) {
  const double tol = directionTolerance(dA, dB);
  Vector n = dA.cross(dB);
  const double crossLength = n.length();
  if (nearlyParallel(dA, dB, crossLength, tol)) return false;
  n = n * (1.0 / crossLength);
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
  // The determinant is |dA × dB|, already checked against the same angle.
  if (!m.invert3x3(inverse, tol * dA.length() * dB.length())) return false;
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
  const Vector dA = a.direction(0.0, 0, false);
  const Vector dB = b.direction(0.0, 0, false);
  if (!lineLine3d(a.evaluate(0.0), dA, b.evaluate(0.0), dB, tA, tB)) return false;
  if (!onCurve(a, tA, dA) || !onCurve(b, tB, dB)) return false;
  append(paramsA, tA);
  append(paramsB, tB);
  return true;
}

bool intersectLinearPolyline3d(const Curve3d& a, const SegmentedCurve3d& b,
                               std::vector<double>* paramsA, std::vector<double>* paramsB) {
  const Point3d pA = a.evaluate(0.0);
  const Vector dA = a.direction(0.0, 0, false);
  bool found = false;
  Point3d last;
  for (std::size_t k = 0; k + 1 < b.pointCount(); ++k) {
    const Vector along = b.point(k + 1) - b.point(k);
    double t = 0.0;
    double s = 0.0;
    if (!lineLine3d(pA, dA, b.point(k), along, t, s)) continue;
    if (!onCurve(a, t, dA) || !withinSegment(s, along)) continue;
    const Point3d hit = linePoint(b.point(k), along, s);
    if (found && sameHit(last, hit)) continue;
    if (paramsA == nullptr && paramsB == nullptr) return true;
    append(paramsA, t);
    append(paramsB, b.paramOf(k) + s * (b.paramOf(k + 1) - b.paramOf(k)));
    found = true;
    last = hit;
  }
  return found;
}

namespace {

// A crossing of a segment of one polyline with segment j of another: the
// local parameters s (on the first) and w (on j), and the point on j.
struct Crossing {
  std::size_t j;
  double s, w;
  Point3d onB;
};

// The index of the polyline point that the point at local parameter s of
// segment k lies on (within the point tolerance), or npos.
constexpr std::size_t kNoPoint = static_cast<std::size_t>(-1);

std::size_t pointAt(const SegmentedCurve3d& c, std::size_t k, double s) {
  const double length = c.point(k + 1).distance(c.point(k));
  const double tol = getPointTolerance();
  if (s * length <= tol) return k;
  if ((1.0 - s) * length <= tol) return k + 1;
  return kNoPoint;
}

}  // namespace

bool intersectPolylines3d(const SegmentedCurve3d& a, const SegmentedCurve3d& b,
                          std::vector<double>* paramsA, std::vector<double>* paramsB) {
  std::vector<Point3d> accepted;
  std::vector<Crossing> candidates;
  bool found = false;
  for (std::size_t i = 0; i + 1 < a.pointCount(); ++i) {
    const Point3d start = a.point(i);
    const Vector along = a.point(i + 1) - start;
    candidates.clear();
    for (std::size_t j = 0; j + 1 < b.pointCount(); ++j) {
      const Vector alongB = b.point(j + 1) - b.point(j);
      double s = 0.0;
      double w = 0.0;
      if (!lineLine3d(start, along, b.point(j), alongB, s, w)) continue;
      if (!withinSegment(s, along) || !withinSegment(w, alongB)) continue;
      const Point3d onB = linePoint(b.point(j), alongB, w);
      if (!candidates.empty() && sameHit(candidates.back().onB, onB)) continue;
      candidates.push_back({j, s, w, onB});
    }
    const double ti = a.paramOf(i);
    const double tNext = a.paramOf(i + 1);
    for (const Crossing& c : candidates) {
      const Point3d onA = linePoint(start, along, c.s);
      bool seen = false;
      for (const Point3d& p : accepted) seen = seen || sameHit(p, onA);
      if (seen) continue;
      accepted.push_back(onA);
      const double t = ti + c.s * (tNext - ti);
      const double u = b.paramOf(c.j) + c.w * (b.paramOf(c.j + 1) - b.paramOf(c.j));
      const std::size_t pointOfA = pointAt(a, i, c.s);
      const std::size_t pointOfB = pointAt(b, c.j, c.w);
      if (pointOfA != kNoPoint && pointOfB != kNoPoint) {
        // Directions at the two polyline points themselves.
        const double tp = a.paramOf(pointOfA);
        const double up = b.paramOf(pointOfB);
        const Vector af = a.direction(tp, 0, true);
        const Vector ar = a.direction(tp, 1, true);
        const Vector bf = b.direction(up, 0, true);
        const Vector br = b.direction(up, 1, true);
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
