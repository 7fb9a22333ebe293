#pragma once

// Polyline in the parameter plane (SegmentedCurve2d) or in model space
// (SegmentedCurve3d). The parameter of a point is its chord length along the
// polyline divided by the total length, except that a parameter-plane
// polyline given explicit parameters at construction keeps and stores them.
// Self is the concrete class, which the template makes its sub-curves of.

#include <cstdint>

#include "geom/CurveSpace.h"
#include "geom/Polyline.h"

template <class S, class Self>
class SegmentedCurve : public S::CurveType {
 public:
  using Point = typename S::PointType;
  using Direction = typename S::VectorType;
  using Curve = typename S::CurveType;

  // No points: the state its body is read into.
  SegmentedCurve() = default;
  // n ≥ 2 points; params, when given, holds one parameter per point (first
  // 0, last 1). With simplify, points on the segments between their
  // neighbours are dropped first.
  SegmentedCurve(const Point* points, std::size_t n, const double* params,
                 bool simplify) requires S::storesParams;
  // n ≥ 2 points with chord-length parameters.
  SegmentedCurve(const Point* points, std::size_t n, bool simplify) requires(!S::storesParams);

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;

  themath::BoundingBox3<double>& addToBounds(themath::BoundingBox3<double>& box) const override;
  // Computed once: every interior point lies on the chord and, where the
  // parameters are stored, is evenly parameterised along it.
  bool isLinear() const override;
  // Clamped: parameters outside [0, 1] give the end points.
  Point evaluate(double t) const override;
  bool project(const Point& p, double& t, double& distance) const override;
  Direction direction(double t, int reversed, bool unit) const override;
  Curve* subCurve(double t0, double t1) const override;

  std::size_t pointCount() const { return line_.size(); }
  const Point& point(std::size_t i) const { return line_.point(i); }
  const RefArray<Point>& points() const { return line_.points(); }
  // Parameter of point k: 0 for the first, 1 for the last.
  double paramOf(std::size_t k) const { return line_.param(k); }
  double totalLength() const { return line_.totalLength(); }
  PolylineSegment findSegment(double t) const { return line_.findSegment(t); }
  Point pointInSegment(double t, std::size_t k) const { return line_.pointInSegment(t, k); }

 protected:
  Polyline<Point, Direction> line_;

 private:
  void assignPoints(const Point* points, std::size_t n, const double* params, bool simplify);

  mutable std::int32_t linearState_ = -1;
};

class SegmentedCurve2d : public SegmentedCurve<ParameterPlane, SegmentedCurve2d> {
 public:
  using SegmentedCurve::SegmentedCurve;
};

class SegmentedCurve3d : public SegmentedCurve<ModelSpace, SegmentedCurve3d> {
 public:
  using SegmentedCurve::SegmentedCurve;

  // This polyline when no point can go, a segment when two points remain,
  // else a new polyline of the kept points.
  Curve3d* simplify() override;
};

// Each space names its class by its own stored name.
template <>
const char* SegmentedCurve<ParameterPlane, SegmentedCurve2d>::className() const;
template <>
const char* SegmentedCurve<ModelSpace, SegmentedCurve3d>::className() const;

extern template class SegmentedCurve<ParameterPlane, SegmentedCurve2d>;
extern template class SegmentedCurve<ModelSpace, SegmentedCurve3d>;
