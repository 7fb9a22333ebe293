#pragma once

#include "objdb/db_Persistent.h"
#include "themath/Tolerance.h"
#include "themath/Vector2d.h"

#include <cmath>

// Point in a plane (curve and surface parameter space).
class Point2d : public db_Persistent {
 public:
  double x = 0, y = 0;

  Point2d() = default;
  Point2d(double x, double y) : x(x), y(y) {}

  Vector2d operator-(const Point2d& o) const { return {x - o.x, y - o.y}; }
  Point2d operator+(const Vector2d& v) const { return {x + v.x, y + v.y}; }
  Point2d& operator+=(const Vector2d& v) {
    x += v.x;
    y += v.y;
    return *this;
  }

  double distanceSquared(const Point2d& o) const {
    double dx = x - o.x, dy = y - o.y;
    return dx * dx + dy * dy;
  }
  double distance(const Point2d& o) const { return std::sqrt(distanceSquared(o)); }

  bool equals(const Point2d& o) const { return distance(o) < getPointTolerance(); }
  bool operator==(const Point2d& o) const { return x == o.x && y == o.y; }

  // Body: the coordinates in order, as doubles; also the body in place when
  // another object holds one as a member.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override { return "class Point2d"; }
};
