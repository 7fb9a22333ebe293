#pragma once

// The plane a·x + b·y + c·z + d = 0, as the searches and intersections of
// triangulated surfaces use it.

#include "geom/Plane.h"

class PlaneEq : public IPlane {
 public:
  PlaneEq(double a, double b, double c, double d) : a(a), b(b), c(c), d(d) {}
  // The plane through point with the given normal (not normalised).
  PlaneEq(const Point3d& point, const Vector& normal);
  // The plane of a point-and-axes plane, from its normal and origin.
  explicit PlaneEq(const Plane& plane);

  // (a, b, c).
  Vector normal() const override;
  // a·x + b·y + c·z + d: the signed distance when the normal has unit length.
  double evaluate(const Point3d& p) const { return a * p.x + b * p.y + c * p.z + d; }

  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
  double d = 0.0;
};
