#pragma once

#include "objdb/db_Persistent.h"
#include "themath/Tolerance.h"

#include <cmath>

// Direction or displacement in a plane (curve and surface parameter space).
class Vector2d : public db_Persistent {
 public:
  double x = 0, y = 0;

  Vector2d() = default;
  Vector2d(double x, double y) : x(x), y(y) {}

  Vector2d operator-() const { return {-x, -y}; }
  Vector2d operator+(const Vector2d& o) const { return {x + o.x, y + o.y}; }
  Vector2d operator-(const Vector2d& o) const { return {x - o.x, y - o.y}; }
  Vector2d operator*(double f) const { return {x * f, y * f}; }
  Vector2d& operator*=(double f) {
    x *= f;
    y *= f;
    return *this;
  }

  double dot(const Vector2d& o) const { return x * o.x + y * o.y; }
  // The scalar cross product, positive when o lies counter-clockwise of this.
  double cross(const Vector2d& o) const { return x * o.y - y * o.x; }
  double lengthSquared() const { return x * x + y * y; }
  double length() const { return std::sqrt(lengthSquared()); }

  // Scales to unit length; a vector shorter than the vector tolerance stays as it is.
  void normalize() {
    double len = length();
    if (len < getVectorTolerance()) return;
    *this *= 1.0 / len;
  }

  bool equals(const Vector2d& o) const { return (o - *this).length() < getVectorTolerance(); }
  bool operator==(const Vector2d& o) const { return x == o.x && y == o.y; }

  // Counter-clockwise angle from this vector to the other, in [0, 2 pi); 0
  // when either is shorter than the vector tolerance.
  double angleTo(const Vector2d& other) const;

  // True when, turning counter-clockwise from this vector, b comes no later
  // than a; also true when any two of this, a and b are equal.
  bool ccwBetween(const Vector2d& a, const Vector2d& b) const;

  // v turned counter-clockwise by angle radians.
  static Vector2d rotated(const Vector2d& v, double angle);

  // Body: the coordinates in order, as doubles; also the body in place when
  // another object holds one as a member.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class Vector2d"; }
};
