#pragma once

// Box tests for R-tree searches: a query box, a plane and a line.

#include "themath/BoundingBox3.h"
#include "themath/Tolerance.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace themath {

// Query box held by value.
template <class T>
struct AABoxTest {
  BoundingBox3<T> box;
  T tolerance;

  SearchEnums::Containment operator()(const BoundingBox3<T>& entry) const {
    return box.classify(entry, tolerance);
  }
};

// Boxes that a line, a ray or a segment meets, each box enlarged by the
// tolerance. Never answers Inside.
template <class T>
class LineRTreeTest {
 public:
  // The direction is not normalised; callers pass a unit vector. A range with
  // an infinite end has no segment box and relies on the clipping alone.
  template <class Point, class Direction>
  LineRTreeTest(const Point& origin, const Direction& direction, T t0, T t1, T tolerance)
      : ox_(origin.x),
        oy_(origin.y),
        oz_(origin.z),
        dx_(direction.x),
        dy_(direction.y),
        dz_(direction.z),
        t0_(t0),
        t1_(t1),
        tol_(tolerance) {
    bounded_ = !std::isinf(t0) && !std::isinf(t1);
    if (bounded_) {
      segmentBox_.expand(ox_ + t0 * dx_, oy_ + t0 * dy_, oz_ + t0 * dz_);
      segmentBox_.expand(ox_ + t1 * dx_, oy_ + t1 * dy_, oz_ + t1 * dz_);
    }
  }

  // Clips the line to the box enlarged by the tolerance, one axis at a
  // time, and answers Intersects when a part of [t0, t1] is left. Infinite
  // box sides and infinite ends of the range take part like any other: an
  // axis along which the line does not move only asks whether the line lies
  // within the box's extent there.
  SearchEnums::Containment operator()(const BoundingBox3<T>& b) const {
    if (bounded_ && !segmentBox_.meets(b, tol_)) return SearchEnums::Outside;
    T lo = t0_;
    T hi = t1_;
    if (!clip(ox_, dx_, b.minX, b.maxX, lo, hi) || !clip(oy_, dy_, b.minY, b.maxY, lo, hi) ||
        !clip(oz_, dz_, b.minZ, b.maxZ, lo, hi)) {
      return SearchEnums::Outside;
    }
    return SearchEnums::Intersects;
  }

 private:
  bool clip(T origin, T direction, T min, T max, T& lo, T& hi) const {
    const T low = min - tol_;
    const T high = max + tol_;
    if (direction == 0) return origin >= low && origin <= high;
    T enter = (low - origin) / direction;
    T leave = (high - origin) / direction;
    if (enter > leave) std::swap(enter, leave);
    if (enter > lo) lo = enter;
    if (leave < hi) hi = leave;
    return lo <= hi;
  }

  T ox_, oy_, oz_;
  T dx_, dy_, dz_;
  T t0_, t1_;
  BoundingBox3<T> segmentBox_;
  T tol_;
  bool bounded_;
};

}  // namespace themath

// Query box held by pointer; the box must outlive the search.
struct AABoxTest {
  const themath::BoundingBox3<double>* box;
  double tolerance;

  themath::SearchEnums::Containment operator()(const themath::BoundingBox3<double>& entry) const {
    return box->classify(entry, tolerance);
  }
};

// Boxes that the plane a x + b y + c z + d = 0 passes through or touches
// within the point tolerance (read at each call). Never answers Inside.
struct PlaneTest {
  double a, b, c, d;

  // The least and the greatest value of the plane over the box decide, as
  // they do over its eight corners; an axis the plane does not depend on
  // adds nothing, so that boxes with infinite sides are answered too.
  themath::SearchEnums::Containment operator()(const themath::BoundingBox3<double>& box) const {
    const double tol = getPointTolerance();
    double lo = 0.0;
    double hi = 0.0;
    const double coefficients[3] = {a, b, c};
    const double mins[3] = {box.minX, box.minY, box.minZ};
    const double maxs[3] = {box.maxX, box.maxY, box.maxZ};
    for (int k = 0; k < 3; ++k) {
      if (coefficients[k] == 0) continue;
      const double low = coefficients[k] * mins[k];
      const double high = coefficients[k] * maxs[k];
      lo += std::min(low, high);
      hi += std::max(low, high);
    }
    lo += d;
    hi += d;
    // A box at infinity on a side the plane depends on (NaN here) cannot be
    // ruled out.
    if (std::isnan(lo) || std::isnan(hi)) return themath::SearchEnums::Intersects;
    if (lo <= tol && hi >= -tol) return themath::SearchEnums::Intersects;
    return themath::SearchEnums::Outside;
  }
};
