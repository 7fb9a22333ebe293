#pragma once

// Planes as the intersection and projection code uses them: the interface
// IPlane (its normal) and the point-and-axes form Plane.

#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/Vector.h"

class IPlane {
 public:
  virtual ~IPlane() = default;
  // Normal of the plane, not necessarily of unit length.
  virtual Vector normal() const = 0;
};

// The plane origin + u·axisU + v·axisV.
class Plane : public IPlane {
 public:
  // Copies the origin and the axes unchanged.
  Plane(const Point3d& origin, const Vector& axisU, const Vector& axisV);
  // Two axes perpendicular to the normal and to each other, both as long as
  // the sine between the normal and the coordinate axis they were made from;
  // axisU × axisV points along the normal.
  Plane(const Point3d& point, const Vector& normal);

  Vector normal() const override;

  const Point3d& origin() const { return origin_; }
  const Vector& axisU() const { return axisU_; }
  const Vector& axisV() const { return axisV_; }

  // a x + b y + c z + d = 0 with (a, b, c) the unit normal.
  void equation(double& a, double& b, double& c, double& d) const;
  Point3d pointAt(double u, double v) const;
  // Plane coordinates of the foot of x and the distance from x to it; false
  // (uv and distance untouched) when the axes are parallel.
  bool project(const Point3d& x, Point2d& uv, double& distance) const;

 private:
  Point3d origin_;
  Vector axisU_;
  Vector axisV_;
};
