/*
 * Implements the unbounded line once for both spaces, as an origin and a direction whose length
 * sets the unit of t. Evaluation and projection go through the shared line helpers, and cutting
 * out a piece yields a LinearCurve. Only the stored class name and the model-space default
 * direction differ by space, through specializations.
 */
#include "geom/InfiniteLine.h"

#include "geom/LinearCurve.h"
#include "geom/detail/LineHelpers.h"
#include "objdb/db_ObjectStream.h"

template <class S>
InfiniteLine<S>::InfiniteLine() = default;

template <>
InfiniteLine<ModelSpace>::InfiniteLine() : direction_(1.0, 0.0, 0.0) {}

template <class S>
InfiniteLine<S>::InfiniteLine(const Point& origin, const Direction& direction)
    : origin_(origin), direction_(direction) {}

template <class S>
void InfiniteLine<S>::read(db_ObjectStream& stream) {
  // Origin before direction, the order in which write stores them; the two must change together.
  stream.readBody(&origin_);
  stream.readBody(&direction_);
}

template <class S>
void InfiniteLine<S>::write(db_ObjectStream& stream) {
  stream.writeBody(&origin_);
  stream.writeBody(&direction_);
}

template <>
const char* InfiniteLine<ParameterPlane>::className() const {
  return "class Line2d";
}

template <>
const char* InfiniteLine<ModelSpace>::className() const {
  return "class Line";
}

template <class S>
themath::BoundingBox3<double>& InfiniteLine<S>::addToBounds(
    themath::BoundingBox3<double>& box) const {
  // An unbounded line has no finite box, so the caller's box comes back unchanged.
  return box;
}

template <class S>
bool InfiniteLine<S>::isLinear() const {
  return true;
}

template <class S>
bool InfiniteLine<S>::isParamInRange(double /*t*/) const {
  return true;
}

template <class S>
typename InfiniteLine<S>::Point InfiniteLine<S>::evaluate(double t) const {
  return linePoint(origin_, direction_, t);
}

template <class S>
bool InfiniteLine<S>::project(const Point& p, double& t, double& distance) const {
  // t must be set before the next line, which measures the distance from the point at t.
  lineParam(origin_, direction_, p, t);
  distance = evaluate(t).distance(p);
  return true;
}

template <class S>
typename InfiniteLine<S>::Direction InfiniteLine<S>::direction(double /*t*/, int reversed,
                                                               bool unit) const {
  // Only the value 1 reverses; any other value keeps the stored direction.
  Direction d = reversed == 1 ? -direction_ : direction_;
  if (unit) d.normalize();
  return d;
}

template <class S>
typename InfiniteLine<S>::Curve* InfiniteLine<S>::subCurve(double t0, double t1) const {
  // The caller receives a new object; t0 greater than t1 gives a piece running backwards.
  return new LinearCurve<S>(evaluate(t0), evaluate(t1));
}

template class InfiniteLine<ParameterPlane>;
template class InfiniteLine<ModelSpace>;
