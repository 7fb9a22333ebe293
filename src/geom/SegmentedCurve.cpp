/*
 * Adapts one Polyline member, line_, to the curve interface for both the parameter plane and model
 * space. Construction and read both end in line_.assign, with explicit interior parameters, or
 * line_.assignChord, and the queries forward to line_. S::storesParams picks the branch at compile
 * time, so only the parameter-plane instance streams parameters or passes them on to sub-curves.
 * Whether the curve is straight is worked out on first request and cached in linearState_, which
 * read resets.
 */
#include "geom/SegmentedCurve.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "geom/LinearCurve.h"
#include "geom/detail/PolylineBody.h"
#include "objdb/db_ObjectStream.h"

template <class S, class Self>
SegmentedCurve<S, Self>::SegmentedCurve(const Point* points, std::size_t n, const double* params,
                                        bool simplify) requires S::storesParams {
  assignPoints(points, n, params, simplify);
}

template <class S, class Self>
SegmentedCurve<S, Self>::SegmentedCurve(const Point* points, std::size_t n,
                                        bool simplify) requires(!S::storesParams) {
  assignPoints(points, n, nullptr, simplify);
}

template <class S, class Self>
void SegmentedCurve<S, Self>::assignPoints(const Point* points, std::size_t n, const double* params,
                                           bool simplify) {
  if (n < 2) {
    // Adding 6 skips the "class " prefix, leaving for example "SegmentedCurve2d". The qualified
    // call is bound statically, so it does not depend on virtual dispatch during construction.
    throw std::invalid_argument(std::string(SegmentedCurve::className() + 6) +
                                " needs at least two points");
  }
  std::vector<Point> pts;
  std::vector<double> all;
  if (simplify) {
    // Points and parameters are thinned in one pass, so that all still matches pts entry for
    // entry.
    simplifyPoints(points, n, params, pts, params != nullptr ? &all : nullptr);
  } else {
    pts.assign(points, points + n);
    if (params != nullptr) all.assign(params, params + n);
  }
  if (params == nullptr) {
    line_.assignChord(std::move(pts));
  } else {
    // The end parameters are implied as 0 and 1, so only the inner ones are handed over: {0, 0.2,
    // 0.7, 1} becomes {0.2, 0.7}.
    std::vector<double> interior(all.begin() + 1, all.end() - 1);
    line_.assign(std::move(pts), std::move(interior));
  }
}

template <class S, class Self>
void SegmentedCurve<S, Self>::read(db_ObjectStream& stream) {
  std::vector<Point> pts = readPolylinePoints<Point>(stream, S::coordinates);
  if constexpr (S::storesParams) {
    // The subtraction is unsigned, so this relies on at least two points having been read.
    std::vector<double> interior(pts.size() - 2);
    for (double& t : interior) stream.readDouble(t);
    line_.assign(std::move(pts), std::move(interior));
  } else {
    line_.assignChord(std::move(pts));
  }
  // The cached answer belonged to the previous points.
  linearState_ = -1;
}

// Must emit the same sequence that read consumes: points first, then the interior parameters where
// they are stored.
template <class S, class Self>
void SegmentedCurve<S, Self>::write(db_ObjectStream& stream) {
  writePolylinePoints(stream, line_.points());
  if constexpr (S::storesParams) {
    for (double t : line_.interiorParams()) stream.writeDouble(t);
  }
}

template <>
const char* SegmentedCurve<ParameterPlane, SegmentedCurve2d>::className() const {
  return "class SegmentedCurve2d";
}

template <>
const char* SegmentedCurve<ModelSpace, SegmentedCurve3d>::className() const {
  return "class SegmentedCurve3d";
}

template <class S, class Self>
themath::BoundingBox3<double>& SegmentedCurve<S, Self>::addToBounds(
    themath::BoundingBox3<double>& box) const {
  return line_.addToBounds(box);
}

template <class S, class Self>
bool SegmentedCurve<S, Self>::isLinear() const {
  // Negative means not yet computed; 0 and 1 are the cached answers. Any new code that changes
  // line_ must set it back to -1.
  if (linearState_ < 0) linearState_ = line_.liesOnChord(S::storesParams) ? 1 : 0;
  return linearState_ == 1;
}

template <class S, class Self>
typename SegmentedCurve<S, Self>::Point SegmentedCurve<S, Self>::evaluate(double t) const {
  return line_.evaluate(t);
}

template <class S, class Self>
bool SegmentedCurve<S, Self>::project(const Point& p, double& t, double& distance) const {
  line_.project(p, t, distance);
  return true;
}

template <class S, class Self>
typename SegmentedCurve<S, Self>::Direction SegmentedCurve<S, Self>::direction(double t,
                                                                               int reversed,
                                                                               bool unit) const {
  return line_.direction(t, reversed, unit);
}

template <class S, class Self>
typename SegmentedCurve<S, Self>::Curve* SegmentedCurve<S, Self>::subCurve(double t0,
                                                                           double t1) const {
  const auto part = line_.subPolyline(t0, t1);
  if (part.shape == SubPolylineShape::oneSegment) {
    return new LinearCurve<S>(part.points.front(), part.points.back());
  }
  if constexpr (S::storesParams) {
    // The part keeps this curve's parameters, rescaled to [0, 1] from the
    // point of t0.
    std::vector<double> params;
    params.reserve(part.points.size());
    params.push_back(0.0);
    for (double u : part.interiorParams) {
      // With low 0.2 and high 0.7, u = 0.3 gives 0.2. A reversed part starts at high, so the same
      // point gets 0.8.
      const double local = (u - part.low) / (part.high - part.low);
      params.push_back(part.reversed ? 1.0 - local : local);
    }
    params.push_back(1.0);
    return new Self(part.points.data(), part.points.size(), params.data(), false);
  } else {
    // Without stored parameters the new curve derives its own from chord length over the part
    // alone.
    return new Self(part.points.data(), part.points.size(), false);
  }
}

// The header declares these instances extern, so they are generated here, after the member
// definitions they need.
template class SegmentedCurve<ParameterPlane, SegmentedCurve2d>;
template class SegmentedCurve<ModelSpace, SegmentedCurve3d>;

Curve3d* SegmentedCurve3d::simplify() {
  std::vector<Point3d> kept;
  simplifyPoints(line_.points().data(), line_.size(), nullptr, kept, nullptr);
  // The result can be this very object, so a caller has to compare pointers before deleting either
  // one.
  if (kept.size() == line_.size()) return this;
  if (kept.size() == 2) return new LinearCurve3d(kept[0], kept[1]);
  return new SegmentedCurve3d(kept.data(), kept.size(), false);
}
