#pragma once

// Polyline in model space, always with chord-length parameters: the
// parameter of a point is its length along the polyline divided by the total.

#include <cstdint>

#include "geom/Curve3d.h"
#include "geom/Polyline.h"

class SegmentedCurve3d : public Curve3d {
 public:
  // No points: the state its body is read into.
  SegmentedCurve3d() = default;
  // n ≥ 2 points. With simplify, points on the segments between their
  // neighbours are dropped first.
  SegmentedCurve3d(const Point3d* points, std::size_t n, bool simplify);

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;

  themath::BoundingBox3<double>& addToBounds(themath::BoundingBox3<double>& box) const override;
  // Computed once: every interior point lies on the chord.
  bool isLinear() const override;
  // Clamped: parameters outside [0, 1] give the end points.
  Point3d evaluate(double t) const override;
  bool project(const Point3d& p, double& t, double& distance) const override;
  Vector direction(double t, int reversed, bool unit) const override;
  Curve3d* subCurve(double t0, double t1) const override;
  // This polyline when no point can go, a segment when two points remain,
  // else a new polyline of the kept points.
  Curve3d* simplify() override;

  std::size_t pointCount() const { return line_.size(); }
  const Point3d& point(std::size_t i) const { return line_.point(i); }
  const RefArray<Point3d>& points() const { return line_.points(); }
  // Parameter of point k: 0 for the first, 1 for the last.
  double paramOf(std::size_t k) const { return line_.param(k); }
  double totalLength() const { return line_.totalLength(); }
  PolylineSegment findSegment(double t) const { return line_.findSegment(t); }
  Point3d pointInSegment(double t, std::size_t k) const { return line_.pointInSegment(t, k); }

 private:
  Polyline<Point3d, Vector> line_;
  mutable std::int32_t linearState_ = -1;
};
