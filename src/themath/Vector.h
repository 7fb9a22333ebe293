#pragma once

#include "objdb/db_Persistent.h"
#include "themath/Tolerance.h"

#include <cmath>

// Direction or displacement in 3D.
class Vector : public db_Persistent {
 public:
  double x = 0, y = 0, z = 0;

  Vector() = default;
  Vector(double x, double y, double z) : x(x), y(y), z(z) {}

  Vector operator-() const { return {-x, -y, -z}; }
  Vector operator+(const Vector& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector operator-(const Vector& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector operator*(double f) const { return {x * f, y * f, z * f}; }
  Vector& operator*=(double f) {
    x *= f;
    y *= f;
    z *= f;
    return *this;
  }
  Vector& operator+=(const Vector& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }

  double dot(const Vector& o) const { return x * o.x + y * o.y + z * o.z; }
  Vector cross(const Vector& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  double lengthSquared() const { return x * x + y * y + z * z; }
  double length() const { return std::sqrt(lengthSquared()); }

  // Scales to unit length; a vector shorter than the vector tolerance stays as it is.
  void normalize() {
    double len = length();
    if (len < getVectorTolerance()) return;
    *this *= 1.0 / len;
  }

  bool equals(const Vector& o) const { return (o - *this).length() < getVectorTolerance(); }
  bool operator==(const Vector& o) const { return x == o.x && y == o.y && z == o.z; }

  // Unsigned angle in [0, pi]; with a reference normal it is negated when
  // (this x other) points against the normal by more than the vector
  // tolerance, giving [-pi, pi]. Any vector shorter than the tolerance gives 0.
  double angleTo(const Vector& other, const Vector* refNormal = nullptr) const;

  // Body: the coordinates in order, as doubles; also the body in place when
  // another object holds one as a member.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class Vector"; }
};
