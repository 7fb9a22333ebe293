/*
 * Evaluates, projects onto and cuts a straight segment in the parameter plane, working everything
 * out from its two stored end points.
 */
#include "geom/LinearCurve2d.h"

#include "geom/BoxGrowth.h"
#include "geom/Polyline.h"
#include "objdb/db_ObjectStream.h"

LinearCurve2d::LinearCurve2d(const Point2d& start, const Point2d& end) : start_(start), end_(end) {}

void LinearCurve2d::read(db_ObjectStream& stream) {
  stream.readBody(&start_);
  stream.readBody(&end_);
}

void LinearCurve2d::write(db_ObjectStream& stream) {
  stream.writeBody(&start_);
  stream.writeBody(&end_);
}

const char* LinearCurve2d::className() const {
  return "class LinearCurve2d";
}

bool LinearCurve2d::isLinear() const {
  return true;
}

themath::BoundingBox3<double>& LinearCurve2d::addToBounds(
    themath::BoundingBox3<double>& box) const {
  growBox(box, start_);
  growBox(box, end_);
  return box;
}

Point2d LinearCurve2d::evaluate(double t) const {
  return segmentPoint(start_, end_, t);
}

bool LinearCurve2d::project(const Point2d& p, double& t, double& distance) const {
  t = segmentProjection(start_, end_, p);
  distance = evaluate(t).distance(p);
  return true;
}

Vector2d LinearCurve2d::direction(double /*t*/, int reversed, bool unit) const {
  // Without unit the vector keeps the segment's length: from (1, 2) to (4, 6) it is (3, 4),
  // normalised (0.6, 0.8).
  Vector2d d = end_ - start_;
  if (reversed == 1) d = -d;
  if (unit) d.normalize();
  return d;
}

Curve2d* LinearCurve2d::subCurve(double t0, double t1) const {
  // The piece has its own parameters 0 to 1, so t0 = 0.75 and t1 = 0.25 give one that runs
  // backwards.
  return new LinearCurve2d(evaluate(t0), evaluate(t1));
}
