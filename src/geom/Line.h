#pragma once

// Unbounded line origin + t·direction in model space, for every real t.

#include "geom/Curve3d.h"

class Line : public Curve3d {
 public:
  // Origin (0, 0, 0) and direction (1, 0, 0).
  Line();
  Line(const Point3d& origin, const Vector& direction);

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;

  themath::BoundingBox3<double>& addToBounds(themath::BoundingBox3<double>& box) const override;
  bool isLinear() const override;
  bool isParamInRange(double t) const override;
  Point3d evaluate(double t) const override;
  bool project(const Point3d& p, double& t, double& distance) const override;
  Vector direction(double t, int reversed, bool unit) const override;
  Curve3d* subCurve(double t0, double t1) const override;

  const Point3d& origin() const { return origin_; }
  const Vector& directionVector() const { return direction_; }

 private:
  Point3d origin_;
  Vector direction_;
};
