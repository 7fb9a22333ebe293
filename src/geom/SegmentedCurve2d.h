#pragma once

// Polyline in a parameter plane. By default the parameter of a point is its
// chord length along the polyline divided by the total length; explicit
// parameters given at construction are kept and stored instead.

#include <cstdint>

#include "geom/Curve2d.h"
#include "geom/Polyline.h"

class SegmentedCurve2d : public Curve2d {
 public:
  // No points: the state its body is read into.
  SegmentedCurve2d() = default;
  // n ≥ 2 points; params, when given, holds one parameter per point (first
  // 0, last 1). With simplify, points on the segments between their
  // neighbours are dropped first.
  SegmentedCurve2d(const Point2d* points, std::size_t n, const double* params, bool simplify);

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;

  // Computed once: every interior point lies on the chord and is evenly
  // parameterised along it.
  bool isLinear() const override;
  themath::BoundingBox3<double>& addToBounds(themath::BoundingBox3<double>& box) const override;
  // Clamped: parameters outside [0, 1] give the end points.
  Point2d evaluate(double t) const override;
  bool project(const Point2d& p, double& t, double& distance) const override;
  Vector2d direction(double t, int reversed, bool unit) const override;
  Curve2d* subCurve(double t0, double t1) const override;

  std::size_t pointCount() const { return line_.size(); }
  const Point2d& point(std::size_t i) const { return line_.point(i); }
  const RefArray<Point2d>& points() const { return line_.points(); }
  // Parameter of point k: 0 for the first, 1 for the last.
  double paramOf(std::size_t k) const { return line_.param(k); }
  double totalLength() const { return line_.totalLength(); }
  PolylineSegment findSegment(double t) const { return line_.findSegment(t); }
  Point2d pointInSegment(double t, std::size_t k) const { return line_.pointInSegment(t, k); }

 private:
  Polyline<Point2d, Vector2d> line_;
  mutable std::int32_t linearState_ = -1;
};
