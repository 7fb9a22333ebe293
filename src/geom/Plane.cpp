/*
 * Keeps a plane as an origin and two axes and derives the rest from them: the normal is their
 * cross product, and projection finds the foot along it before solving for the plane coordinates.
 */
#include "geom/Plane.h"

#include "geom/PlaneParams.h"
#include "themath/Tolerance.h"

Plane::Plane(const Point3d& origin, const Vector& axisU, const Vector& axisV)
    : origin_(origin), axisU_(axisU), axisV_(axisV) {}

Plane::Plane(const Point3d& point, const Vector& normal) : origin_(point) {
  Vector n = normal;
  n.normalize();
  const double tol = getPointTolerance();
  axisU_ = n.cross(Vector(1.0, 0.0, 0.0));
  // A normal along x gives a zero cross product, so y is tried next: (1, 0, 0) yields axisU (0, 0,
  // 1) and axisV (0, −1, 0).
  if (axisU_.length() < tol) {
    axisU_ = n.cross(Vector(0.0, 1.0, 0.0));
    if (axisU_.length() < tol) axisU_ = n.cross(Vector(0.0, 0.0, 1.0));
  }
  axisV_ = n.cross(axisU_);
}

Vector Plane::normal() const {
  return axisU_.cross(axisV_);
}

void Plane::equation(double& a, double& b, double& c, double& d) const {
  Vector n = normal();
  n.normalize();
  a = n.x;
  b = n.y;
  c = n.z;
  // Makes the origin satisfy the equation: origin (0, 0, 5) with normal (0, 0, 1) gives d = −5.
  d = -(a * origin_.x + b * origin_.y + c * origin_.z);
}

Point3d Plane::pointAt(double u, double v) const {
  return origin_ + axisU_ * u + axisV_ * v;
}

bool Plane::project(const Point3d& x, Point2d& uv, double& distance) const {
  Vector n = normal();
  n.normalize();
  // The height is taken relative to the origin rather than as n·x − n·origin:
  // at map coordinates the two large products would cancel.
  const double h = (x - origin_).dot(n);
  const Point3d foot = x + n * -h;
  if (!GeomUtil::planeParams(foot, origin_, axisU_, axisV_, uv)) return false;
  distance = foot.distance(x);
  return true;
}
