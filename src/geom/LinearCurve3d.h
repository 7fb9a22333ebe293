#pragma once

// Straight segment from start (parameter 0) to end (parameter 1) in model
// space.

#include "geom/Curve3d.h"

class LinearCurve3d : public Curve3d {
 public:
  // Both points at the origin: the state its body is read into.
  LinearCurve3d() = default;
  LinearCurve3d(const Point3d& start, const Point3d& end);

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;

  bool isLinear() const override;
  themath::BoundingBox3<double>& addToBounds(themath::BoundingBox3<double>& box) const override;
  // Not clamped: parameters outside [0, 1] lie on the extension.
  Point3d evaluate(double t) const override;
  bool project(const Point3d& p, double& t, double& distance) const override;
  Vector direction(double t, int reversed, bool unit) const override;
  Curve3d* subCurve(double t0, double t1) const override;

  const Point3d& start() const { return start_; }
  const Point3d& end() const { return end_; }

 protected:
  Point3d start_;
  Point3d end_;
};
