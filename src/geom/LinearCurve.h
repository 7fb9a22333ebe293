#pragma once

// Straight segment from start (parameter 0) to end (parameter 1), in the
// parameter plane (LinearCurve2d) or in model space (LinearCurve3d).

#include "geom/CurveSpace.h"

template <class S>
class LinearCurve : public S::CurveType {
 public:
  using Point = typename S::PointType;
  using Direction = typename S::VectorType;
  using Curve = typename S::CurveType;

  // Both points at the origin: the state its body is read into.
  LinearCurve() = default;
  LinearCurve(const Point& start, const Point& end);

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;

  bool isLinear() const override;
  themath::BoundingBox3<double>& addToBounds(themath::BoundingBox3<double>& box) const override;
  // Not clamped: parameters outside [0, 1] lie on the extension.
  Point evaluate(double t) const override;
  bool project(const Point& p, double& t, double& distance) const override;
  Direction direction(double t, int reversed, bool unit) const override;
  Curve* subCurve(double t0, double t1) const override;

  const Point& start() const { return start_; }
  const Point& end() const { return end_; }

 protected:
  Point start_;
  Point end_;
};

using LinearCurve2d = LinearCurve<ParameterPlane>;
using LinearCurve3d = LinearCurve<ModelSpace>;

// Each space names its class by its own stored name.
template <>
const char* LinearCurve<ParameterPlane>::className() const;
template <>
const char* LinearCurve<ModelSpace>::className() const;

extern template class LinearCurve<ParameterPlane>;
extern template class LinearCurve<ModelSpace>;
