#pragma once

// Box tests for R-tree searches: a query box, a plane and a line.

#include "themath/BoundingBox3.h"
#include "themath/Tolerance.h"

#include <cmath>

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
  // an infinite end has no segment box and relies on the face tests alone.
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
    start_[0] = ox_ + t0 * dx_;
    start_[1] = oy_ + t0 * dy_;
    start_[2] = oz_ + t0 * dz_;
    end_[0] = ox_ + t1 * dx_;
    end_[1] = oy_ + t1 * dy_;
    end_[2] = oz_ + t1 * dz_;
    bounded_ = !std::isinf(t0) && !std::isinf(t1);
    if (bounded_) {
      segmentBox_.expand(start_[0], start_[1], start_[2]);
      segmentBox_.expand(end_[0], end_[1], end_[2]);
    }
  }

  SearchEnums::Containment operator()(const BoundingBox3<T>& b) const {
    if (bounded_ && !segmentBox_.meets(b, tol_)) return SearchEnums::Outside;
    if (b.containsPoint(start_[0], start_[1], start_[2], tol_) ||
        b.containsPoint(end_[0], end_[1], end_[2], tol_)) {
      return SearchEnums::Intersects;
    }
    if (dx_ != 0 && (hitsXFace(b, b.minX - tol_) || hitsXFace(b, b.maxX + tol_))) {
      return SearchEnums::Intersects;
    }
    if (dy_ != 0 && (hitsYFace(b, b.minY - tol_) || hitsYFace(b, b.maxY + tol_))) {
      return SearchEnums::Intersects;
    }
    if (dz_ != 0 && (hitsZFace(b, b.minZ - tol_) || hitsZFace(b, b.maxZ + tol_))) {
      return SearchEnums::Intersects;
    }
    return SearchEnums::Outside;
  }

 private:
  bool inRange(T t) const { return t >= t0_ && t <= t1_; }
  bool within(T v, T lo, T hi) const { return v >= lo - tol_ && v <= hi + tol_; }

  bool hitsXFace(const BoundingBox3<T>& b, T face) const {
    T t = (face - ox_) / dx_;
    return within(oy_ + t * dy_, b.minY, b.maxY) && within(oz_ + t * dz_, b.minZ, b.maxZ) &&
           inRange(t);
  }
  bool hitsYFace(const BoundingBox3<T>& b, T face) const {
    T t = (face - oy_) / dy_;
    return within(ox_ + t * dx_, b.minX, b.maxX) && within(oz_ + t * dz_, b.minZ, b.maxZ) &&
           inRange(t);
  }
  bool hitsZFace(const BoundingBox3<T>& b, T face) const {
    T t = (face - oz_) / dz_;
    return within(ox_ + t * dx_, b.minX, b.maxX) && within(oy_ + t * dy_, b.minY, b.maxY) &&
           inRange(t);
  }

  T ox_, oy_, oz_;
  T dx_, dy_, dz_;
  T t0_, t1_;
  T start_[3], end_[3];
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

  themath::SearchEnums::Containment operator()(const themath::BoundingBox3<double>& box) const {
    const double tol = getPointTolerance();
    const double xs[2] = {box.minX, box.maxX};
    const double ys[2] = {box.minY, box.maxY};
    const double zs[2] = {box.minZ, box.maxZ};
    bool seenAbove = false, seenBelow = false;
    for (double x : xs) {
      for (double y : ys) {
        for (double z : zs) {
          double f = a * x + b * y + c * z + d;
          if (std::fabs(f) <= tol) return themath::SearchEnums::Intersects;
          if (f >= 0) {
            if (seenBelow) return themath::SearchEnums::Intersects;
            seenAbove = true;
          } else if (f < 0) {
            if (seenAbove) return themath::SearchEnums::Intersects;
            seenBelow = true;
          }
        }
      }
    }
    return themath::SearchEnums::Outside;
  }
};
