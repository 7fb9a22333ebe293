#pragma once

// The point and parameter bookkeeping that the 2D and 3D polylines share.
// P is Point2d or Point3d; V the matching vector type.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "geom/detail/BoxGrowth.h"
#include "themath/RefArray.h"
#include "themath/Tolerance.h"

// Where a parameter falls on a polyline: exact means t is the parameter of
// point index; otherwise t lies inside segment index (points index, index + 1).
struct PolylineSegment {
  std::size_t index;
  bool exact;
};

// Projection of p onto the segment a-b: the local parameter clamped to
// [0, 1], 0 when the segment is shorter than 1e-4 (its squared length is
// compared with the vector tolerance).
template <class P>
double segmentProjection(const P& a, const P& b, const P& p) {
  const auto d = b - a;
  const double dd = d.dot(d);
  if (dd < getVectorTolerance()) return 0.0;
  const double s = (p - a).dot(d) / dd;
  return s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
}

template <class P>
P segmentPoint(const P& a, const P& b, double s) {
  return a + (b - a) * s;
}

// Chord-length parameters of the interior points into params; returns the
// total length. Coincident points (total length 0) have no chord parameters:
// they are spread evenly by index so that every parameter stays defined.
template <class P>
double chordParams(const P* points, std::size_t n, std::vector<double>& params) {
  params.clear();
  if (n < 2) return 0.0;
  std::vector<double> cumulative(n, 0.0);
  for (std::size_t i = 1; i < n; ++i) {
    cumulative[i] = cumulative[i - 1] + points[i].distance(points[i - 1]);
  }
  const double total = cumulative[n - 1];
  params.reserve(n - 2);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    params.push_back(total > 0.0 ? cumulative[i] / total
                                 : static_cast<double>(i) / static_cast<double>(n - 1));
  }
  return total;
}

// Greedy removal of points that lie on the segment from the last kept point
// to the next input point (and, when params holds one parameter per point,
// whose parameter is also where the segment puts them). The first and the
// last point are always kept; keptParams receives the parameters of all kept
// points when params is given.
template <class P>
void simplifyPoints(const P* points, std::size_t n, const double* params, std::vector<P>& kept,
                    std::vector<double>* keptParams) {
  kept.clear();
  if (keptParams != nullptr) keptParams->clear();
  if (n == 0) return;
  kept.push_back(points[0]);
  if (params != nullptr && keptParams != nullptr) keptParams->push_back(params[0]);
  std::size_t last = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double s = segmentProjection(points[last], points[i + 1], points[i]);
    const P c = segmentPoint(points[last], points[i + 1], s);
    bool drop = c.distance(points[i]) <= getPointTolerance();
    if (drop && params != nullptr) {
      const double local = (params[i] - params[last]) / (params[i + 1] - params[last]);
      drop = std::fabs(local - s) <= getVectorTolerance();
    }
    if (!drop) {
      kept.push_back(points[i]);
      if (params != nullptr && keptParams != nullptr) keptParams->push_back(params[i]);
      last = i;
    }
  }
  if (n > 1) {
    kept.push_back(points[n - 1]);
    if (params != nullptr && keptParams != nullptr) keptParams->push_back(params[n - 1]);
  }
}

// Whether a stretch of a polyline is one straight segment or bends at
// polyline points.
enum class SubPolylineShape { oneSegment, severalSegments };

template <class P, class V>
class Polyline {
 public:
  Polyline() = default;

  // Takes the points; interior holds the parameters of points 1 … n − 2.
  void assign(std::vector<P> pts, std::vector<double> interior) {
    if (pts.size() < 2) throw std::length_error("a polyline needs at least two points");
    points_ = RefArray<P>::copyOf(pts.data(), pts.size());
    params_ = std::move(interior);
    params_.resize(pts.size() - 2, 1.0);
    totalLength_ = 0.0;
    for (std::size_t i = 1; i < pts.size(); ++i) totalLength_ += pts[i].distance(pts[i - 1]);
  }

  // Takes the points with chord-length parameters.
  void assignChord(std::vector<P> pts) {
    std::vector<double> interior;
    chordParams(pts.data(), pts.size(), interior);
    assign(std::move(pts), std::move(interior));
  }

  std::size_t size() const { return static_cast<std::size_t>(points_.size()); }
  const P& point(std::size_t i) const { return points_[i]; }
  const RefArray<P>& points() const { return points_; }
  const std::vector<double>& interiorParams() const { return params_; }
  double totalLength() const { return totalLength_; }

  // Parameter of point k: 0 for the first, 1 for the last.
  double param(std::size_t k) const {
    if (k == 0) return 0.0;
    if (k + 1 >= size()) return 1.0;
    return params_[k - 1];
  }

  PolylineSegment findSegment(double t) const {
    const std::size_t n = size();
    if (t == 1.0) return {n - 1, true};
    if (t == 0.0 || n <= 2) return {0, true};
    std::ptrdiff_t lo = 0;
    std::ptrdiff_t hi = static_cast<std::ptrdiff_t>(n) - 3;
    const double tol = getVectorTolerance();
    while (lo <= hi) {
      const std::ptrdiff_t mid = lo + (hi - lo) / 2;
      double diff = t - params_[static_cast<std::size_t>(mid)];
      if (std::fabs(diff) <= tol) diff = 0.0;
      if (diff == 0.0) return {static_cast<std::size_t>(mid) + 1, true};
      if (diff < 0.0) {
        if (mid == 0) return {static_cast<std::size_t>(lo), false};
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    }
    return {static_cast<std::size_t>(lo), false};
  }

  // Point at t, clamped to the end points outside (0, 1). k is the segment
  // findSegment gave; when its tolerance put t on a point of k although t
  // lies in a neighbouring segment, the point is taken on that segment, so a
  // parameter inside a segment always evaluates on it.
  P pointInSegment(double t, std::size_t k) const {
    if (t <= 0.0) return points_[0];
    if (t >= 1.0 || k + 1 >= size()) return points_[size() - 1];
    while (k > 0 && t < param(k)) --k;
    while (k + 2 < size() && t > param(k + 1)) ++k;
    const double tk = param(k);
    const double span = param(k + 1) - tk;
    // Coincident points share a parameter: t is that point.
    if (!(span > 0.0)) return points_[k];
    return segmentPoint(points_[k], points_[k + 1], (t - tk) / span);
  }

  P evaluate(double t) const { return pointInSegment(t, findSegment(t).index); }

  themath::BoundingBox3<double>& addToBounds(themath::BoundingBox3<double>& box) const {
    for (const P& p : points_) growBox(box, p);
    return box;
  }

  // Closest point over all segments; the first segment wins ties.
  void project(const P& p, double& t, double& distance) const {
    double best = 0.0;
    double bestT = 0.0;
    bool found = false;
    for (std::size_t k = 0; k + 1 < size(); ++k) {
      const double s = segmentProjection(points_[k], points_[k + 1], p);
      const double dsq = segmentPoint(points_[k], points_[k + 1], s).distanceSquared(p);
      if (!found || dsq < best) {
        found = true;
        best = dsq;
        bestT = param(k) + (param(k + 1) - param(k)) * s;
      }
    }
    t = bestT;
    distance = std::sqrt(best);
  }

  V direction(double t, int reversed, bool unit) const {
    const PolylineSegment at = findSegment(t);
    const std::size_t last = size() - 1;
    V d;
    if (at.exact) {
      if (reversed == 0) {
        const std::size_t c = at.index == last ? at.index - 1 : at.index;
        d = points_[c + 1] - points_[c];
      } else {
        const std::size_t c = at.index == 0 ? 1 : at.index;
        d = points_[c - 1] - points_[c];
      }
    } else {
      d = points_[at.index + 1] - points_[at.index];
      if (reversed != 0) d = -d;
    }
    d.normalize();
    if (!unit) d *= totalLength_;
    return d;
  }

  // The stretch of this polyline from t0 to t1, its points in the order
  // from t0 to t1. A stretch inside one segment is one straight segment and
  // holds just its two ends.
  struct SubPolyline {
    SubPolylineShape shape = SubPolylineShape::oneSegment;
    std::vector<P> points;
    // The rest describes several segments only. The parameter on this
    // polyline of each point between the two ends, in the order of points:
    std::vector<double> interiorParams;
    // the smaller and the larger of t0 and t1,
    double low = 0.0;
    double high = 0.0;
    // and whether the stretch runs against this polyline (t0 > t1).
    bool reversed = false;
  };

  SubPolyline subPolyline(double t0, double t1) const {
    SubPolyline part;
    const PolylineSegment s0 = findSegment(t0);
    const PolylineSegment s1 = findSegment(t1);
    if (s0.index == s1.index || (s1.index == s0.index + 1 && s1.exact) ||
        (s0.index == s1.index + 1 && s0.exact)) {
      part.shape = SubPolylineShape::oneSegment;
      part.points = {pointInSegment(t0, s0.index), pointInSegment(t1, s1.index)};
      return part;
    }
    part.shape = SubPolylineShape::severalSegments;
    part.reversed = s1.index < s0.index;
    part.low = part.reversed ? t1 : t0;
    part.high = part.reversed ? t0 : t1;
    const PolylineSegment sa = part.reversed ? s1 : s0;
    const PolylineSegment sb = part.reversed ? s0 : s1;
    const std::size_t m = sb.index - sa.index + (sb.exact ? 0 : 1);
    part.points.push_back(pointInSegment(part.low, sa.index));
    for (std::size_t j = 1; j < m; ++j) {
      part.points.push_back(points_[sa.index + j]);
      part.interiorParams.push_back(param(sa.index + j));
    }
    part.points.push_back(pointInSegment(part.high, sb.index));
    if (part.reversed) {
      std::reverse(part.points.begin(), part.points.end());
      std::reverse(part.interiorParams.begin(), part.interiorParams.end());
    }
    return part;
  }

  // True when every interior point lies within the point tolerance of the
  // chord from the first to the last point and, with checkParams, its
  // parameter is where the chord puts it.
  bool liesOnChord(bool checkParams) const {
    const std::size_t n = size();
    if (n <= 2) return true;
    const P& a = points_[0];
    const P& b = points_[n - 1];
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const double s = segmentProjection(a, b, points_[i]);
      if (segmentPoint(a, b, s).distance(points_[i]) > getPointTolerance()) return false;
      if (checkParams && std::fabs(params_[i - 1] - s) > getVectorTolerance()) return false;
    }
    return true;
  }

 private:
  RefArray<P> points_;
  std::vector<double> params_;
  double totalLength_ = 0.0;
};
