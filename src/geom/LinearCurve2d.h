#pragma once

// Straight segment from start (parameter 0) to end (parameter 1) in a
// parameter plane.

#include "geom/Curve2d.h"

class LinearCurve2d : public Curve2d {
 public:
  // Both points at the origin: the state its body is read into.
  LinearCurve2d() = default;
  LinearCurve2d(const Point2d& start, const Point2d& end);

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;

  bool isLinear() const override;
  themath::BoundingBox3<double>& addToBounds(themath::BoundingBox3<double>& box) const override;
  // Not clamped: parameters outside [0, 1] lie on the extension.
  Point2d evaluate(double t) const override;
  bool project(const Point2d& p, double& t, double& distance) const override;
  Vector2d direction(double t, int reversed, bool unit) const override;
  Curve2d* subCurve(double t0, double t1) const override;

  const Point2d& start() const { return start_; }
  const Point2d& end() const { return end_; }

 protected:
  Point2d start_;
  Point2d end_;
};
