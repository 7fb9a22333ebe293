/*
 * Builds the equation from a point on the plane; the value there is zero, hence the zero offset.
 */
#include "geom/PlaneEq.h"

PlaneEq::PlaneEq(const Point3d& point, const Vector& normal)
    : a(normal.x),
      b(normal.y),
      c(normal.z),
      d(-(normal.x * point.x + normal.y * point.y + normal.z * point.z)),
      origin_(point),
      offset_(0.0) {}

PlaneEq::PlaneEq(const Plane& plane) : PlaneEq(plane.origin(), plane.normal()) {}

Vector PlaneEq::normal() const {
  return Vector(a, b, c);
}
