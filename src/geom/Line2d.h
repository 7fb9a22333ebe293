#pragma once

// Unbounded line origin + t·direction in a parameter plane, for every real t.

#include "geom/Curve2d.h"

class Line2d : public Curve2d {
 public:
  // Origin (0, 0) and direction (0, 0): the state its body is read into.
  Line2d() = default;
  Line2d(const Point2d& origin, const Vector2d& direction);

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;

  bool isLinear() const override;
  bool isParamInRange(double t) const override;
  themath::BoundingBox3<double>& addToBounds(themath::BoundingBox3<double>& box) const override;
  Point2d evaluate(double t) const override;
  bool project(const Point2d& p, double& t, double& distance) const override;
  Vector2d direction(double t, int reversed, bool unit) const override;
  Curve2d* subCurve(double t0, double t1) const override;

  const Point2d& origin() const { return origin_; }
  const Vector2d& directionVector() const { return direction_; }

 private:
  Point2d origin_;
  Vector2d direction_;
};
