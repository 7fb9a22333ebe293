/*
 * Model-space unbounded line, computed directly from its origin and direction. The direction is
 * stored as given, not normalized, so evaluate, project and direction with unit false agree on t
 * only while they all use that same length.
 */
#include "geom/Line.h"

#include "geom/LinearCurve3d.h"
#include "objdb/db_ObjectStream.h"
#include "themath/Tolerance.h"

Line::Line() : direction_(1.0, 0.0, 0.0) {}

Line::Line(const Point3d& origin, const Vector& direction)
    : origin_(origin), direction_(direction) {}

void Line::read(db_ObjectStream& stream) {
  stream.readBody(&origin_);
  stream.readBody(&direction_);
}

void Line::write(db_ObjectStream& stream) {
  stream.writeBody(&origin_);
  stream.writeBody(&direction_);
}

const char* Line::className() const {
  return "class Line";
}

themath::BoundingBox3<double>& Line::addToBounds(themath::BoundingBox3<double>& box) const {
  return box;
}

bool Line::isLinear() const {
  return true;
}

bool Line::isParamInRange(double /*t*/) const {
  return true;
}

Point3d Line::evaluate(double t) const {
  return origin_ + direction_ * t;
}

bool Line::project(const Point3d& p, double& t, double& distance) const {
  const double dd = direction_.dot(direction_);
  // dd is the squared length. A nearly zero direction takes t = 0, which avoids the division and
  // measures from the origin. Example: origin (0,0,0), direction (2,0,0), p (6,1,0) give 12 / 4 =
  // 3 and distance 1.
  t = dd < getVectorTolerance() ? 0.0 : (p - origin_).dot(direction_) / dd;
  distance = evaluate(t).distance(p);
  return true;
}

Vector Line::direction(double /*t*/, int reversed, bool unit) const {
  Vector d = reversed == 1 ? -direction_ : direction_;
  if (unit) d.normalize();
  return d;
}

Curve3d* Line::subCurve(double t0, double t1) const {
  return new LinearCurve3d(evaluate(t0), evaluate(t1));
}
