/*
 * Implements the straight segment for both spaces from its two end points, which are its whole
 * stored state. The direction is derived from them on each call, and positions and projections go
 * through the shared segment helpers. The two class names are the only code specific to a space.
 */
#include "geom/LinearCurve.h"

#include "geom/Polyline.h"
#include "geom/detail/BoxGrowth.h"
#include "objdb/db_ObjectStream.h"

template <class S>
LinearCurve<S>::LinearCurve(const Point& start, const Point& end) : start_(start), end_(end) {}

template <class S>
void LinearCurve<S>::read(db_ObjectStream& stream) {
  stream.readBody(&start_);
  stream.readBody(&end_);
}

template <class S>
void LinearCurve<S>::write(db_ObjectStream& stream) {
  stream.writeBody(&start_);
  stream.writeBody(&end_);
}

template <>
const char* LinearCurve<ParameterPlane>::className() const {
  return "class LinearCurve2d";
}

template <>
const char* LinearCurve<ModelSpace>::className() const {
  return "class LinearCurve3d";
}

template <class S>
bool LinearCurve<S>::isLinear() const {
  return true;
}

template <class S>
themath::BoundingBox3<double>& LinearCurve<S>::addToBounds(
    themath::BoundingBox3<double>& box) const {
  // The two ends suffice, because a straight segment stays inside the box of its ends.
  growBox(box, start_);
  growBox(box, end_);
  return box;
}

template <class S>
typename LinearCurve<S>::Point LinearCurve<S>::evaluate(double t) const {
  return segmentPoint(start_, end_, t);
}

template <class S>
bool LinearCurve<S>::project(const Point& p, double& t, double& distance) const {
  t = segmentProjection(start_, end_, p);
  distance = evaluate(t).distance(p);
  return true;
}

template <class S>
typename LinearCurve<S>::Direction LinearCurve<S>::direction(double /*t*/, int reversed,
                                                             bool unit) const {
  // Example: start (1,2) and end (4,6) give (3,4), reversed (-3,-4), and (0.6,0.8) when only unit
  // is set.
  Direction d = end_ - start_;
  if (reversed == 1) d = -d;
  if (unit) d.normalize();
  return d;
}

template <class S>
typename LinearCurve<S>::Curve* LinearCurve<S>::subCurve(double t0, double t1) const {
  // t0 and t1 are parameters of this segment; the new one has its own, starting afresh at its
  // first end.
  return new LinearCurve(evaluate(t0), evaluate(t1));
}

// The member bodies live in this source file, so a further space would need its own instantiation
// here and its own className.
template class LinearCurve<ParameterPlane>;
template class LinearCurve<ModelSpace>;
