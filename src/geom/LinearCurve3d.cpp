/*
 * Answers the curve queries for a straight segment in model space from its two stored ends, whose
 * order sets the direction of the parameter.
 */
#include "geom/LinearCurve3d.h"

#include "geom/BoxGrowth.h"
#include "geom/Polyline.h"
#include "objdb/db_ObjectStream.h"

LinearCurve3d::LinearCurve3d(const Point3d& start, const Point3d& end) : start_(start), end_(end) {}

// Must take the points in the order write puts them out, or the segment comes back reversed.
void LinearCurve3d::read(db_ObjectStream& stream) {
  stream.readBody(&start_);
  stream.readBody(&end_);
}

void LinearCurve3d::write(db_ObjectStream& stream) {
  stream.writeBody(&start_);
  stream.writeBody(&end_);
}

const char* LinearCurve3d::className() const {
  return "class LinearCurve3d";
}

bool LinearCurve3d::isLinear() const {
  return true;
}

themath::BoundingBox3<double>& LinearCurve3d::addToBounds(
    themath::BoundingBox3<double>& box) const {
  // The two ends are enough: a box that holds both holds everything between them.
  growBox(box, start_);
  growBox(box, end_);
  return box;
}

Point3d LinearCurve3d::evaluate(double t) const {
  return segmentPoint(start_, end_, t);
}

bool LinearCurve3d::project(const Point3d& p, double& t, double& distance) const {
  t = segmentProjection(start_, end_, p);
  // Measured to the point at t, so both outputs describe the same foot.
  distance = evaluate(t).distance(p);
  return true;
}

Vector LinearCurve3d::direction(double /*t*/, int reversed, bool unit) const {
  Vector d = end_ - start_;
  if (reversed == 1) d = -d;
  if (unit) d.normalize();
  return d;
}

Curve3d* LinearCurve3d::subCurve(double t0, double t1) const {
  return new LinearCurve3d(evaluate(t0), evaluate(t1));
}
