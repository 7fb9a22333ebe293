#pragma once

// Unbounded line origin + t·direction for every real t, in the parameter
// plane (Line2d) or in model space (Line).

#include "geom/CurveSpace.h"

template <class S>
class InfiniteLine : public S::CurveType {
 public:
  using Point = typename S::PointType;
  using Direction = typename S::VectorType;
  using Curve = typename S::CurveType;

  // Origin at zero. The direction is (1, 0, 0) in model space and (0, 0) in
  // the parameter plane: the states their bodies are read into.
  InfiniteLine();
  InfiniteLine(const Point& origin, const Direction& direction);

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;

  themath::BoundingBox3<double>& addToBounds(themath::BoundingBox3<double>& box) const override;
  bool isLinear() const override;
  bool isParamInRange(double t) const override;
  Point evaluate(double t) const override;
  bool project(const Point& p, double& t, double& distance) const override;
  Direction direction(double t, int reversed, bool unit) const override;
  Curve* subCurve(double t0, double t1) const override;

  const Point& origin() const { return origin_; }
  const Direction& directionVector() const { return direction_; }

 private:
  Point origin_;
  Direction direction_;
};

using Line2d = InfiniteLine<ParameterPlane>;
using Line = InfiniteLine<ModelSpace>;

template <>
InfiniteLine<ModelSpace>::InfiniteLine();

// Each space names its class by its own stored name.
template <>
const char* InfiniteLine<ParameterPlane>::className() const;
template <>
const char* InfiniteLine<ModelSpace>::className() const;

extern template class InfiniteLine<ParameterPlane>;
extern template class InfiniteLine<ModelSpace>;
