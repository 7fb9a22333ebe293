/*
 * Parameter-plane unbounded line, computed directly from its origin and direction. t counts
 * multiples of the stored direction, whatever its length, and subCurve turns a range of t into a
 * bounded LinearCurve2d.
 */
#include "geom/Line2d.h"

#include "geom/LinearCurve2d.h"
#include "objdb/db_ObjectStream.h"
#include "themath/Tolerance.h"

Line2d::Line2d(const Point2d& origin, const Vector2d& direction)
    : origin_(origin), direction_(direction) {}

void Line2d::read(db_ObjectStream& stream) {
  stream.readBody(&origin_);
  stream.readBody(&direction_);
}

void Line2d::write(db_ObjectStream& stream) {
  stream.writeBody(&origin_);
  stream.writeBody(&direction_);
}

const char* Line2d::className() const {
  return "class Line2d";
}

bool Line2d::isLinear() const {
  return true;
}

bool Line2d::isParamInRange(double /*t*/) const {
  return true;
}

themath::BoundingBox3<double>& Line2d::addToBounds(themath::BoundingBox3<double>& box) const {
  return box;
}

Point2d Line2d::evaluate(double t) const {
  return origin_ + direction_ * t;
}

bool Line2d::project(const Point2d& p, double& t, double& distance) const {
  const double dd = direction_.dot(direction_);
  // Projects by dot product over squared length; a direction too short to divide by gives t = 0.
  // Example: origin (1,1), direction (0,2), p (4,5) give 8 / 4 = 2, the point (1,5) and distance
  // 3.
  t = dd < getVectorTolerance() ? 0.0 : (p - origin_).dot(direction_) / dd;
  distance = evaluate(t).distance(p);
  return true;
}

Vector2d Line2d::direction(double /*t*/, int reversed, bool unit) const {
  Vector2d d = reversed == 1 ? -direction_ : direction_;
  if (unit) d.normalize();
  return d;
}

Curve2d* Line2d::subCurve(double t0, double t1) const {
  return new LinearCurve2d(evaluate(t0), evaluate(t1));
}
