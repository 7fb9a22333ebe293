#pragma once

#include "objdb/db_Persistent.h"
#include "themath/Tolerance.h"
#include "themath/Vector.h"

#include <cmath>

// Point in model space.
class Point3d : public db_Persistent {
 public:
  // Plain record of the three coordinates.
  struct xyz {
    double x, y, z;
  };

  double x = 0, y = 0, z = 0;

  Point3d() = default;
  Point3d(double x, double y, double z) : x(x), y(y), z(z) {}
  Point3d(const xyz& p) : x(p.x), y(p.y), z(p.z) {}  // NOLINT: converts by design
  operator xyz() const { return {x, y, z}; }

  Vector operator-(const Point3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Point3d operator+(const Vector& v) const { return {x + v.x, y + v.y, z + v.z}; }
  Point3d& operator+=(const Vector& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }

  double distanceSquared(const Point3d& o) const {
    double dx = x - o.x, dy = y - o.y, dz = z - o.z;
    return dx * dx + dy * dy + dz * dz;
  }
  double distance(const Point3d& o) const { return std::sqrt(distanceSquared(o)); }

  bool equals(const Point3d& o) const { return distance(o) < getPointTolerance(); }

  // Body: the coordinates in order, as doubles; also the body in place when
  // another object holds one as a member.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class Point3d"; }
};
