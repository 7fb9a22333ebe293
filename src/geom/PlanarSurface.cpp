/*
 * Treats an unbounded plane as a surface whose parameters are coordinates along two stored axes.
 * Evaluation and direction mapping go from parameters to model space by combining the axes;
 * projection goes back, first dropping the point onto the plane along the unit normal and then
 * solving for its parameters. The normal follows from the axes, so their order decides which side
 * it points to.
 */
#include "geom/PlanarSurface.h"

#include <cstdio>

#include "core/text/Log.h"
#include "geom/PlaneParams.h"
#include "objdb/db_ObjectStream.h"

PlanarSurface::PlanarSurface(const Point3d& origin, const Vector& axisU, const Vector& axisV)
    : origin_(origin), axisU_(axisU), axisV_(axisV) {
  // With unit axes a parameter step is a length: given axisU (2, 0, 0), u = 3 lies 3 units from
  // the origin, not 6.
  axisU_.normalize();
  axisV_.normalize();
}

void PlanarSurface::read(db_ObjectStream& stream) {
  stream.readBody(&origin_);
  // Each axis was written as three doubles: the body of a point.
  Point3d axis;
  stream.readBody(&axis);
  axisU_ = Vector(axis.x, axis.y, axis.z);
  stream.readBody(&axis);
  axisV_ = Vector(axis.x, axis.y, axis.z);
}

void PlanarSurface::write(db_ObjectStream& stream) {
  stream.writeBody(&origin_);
  stream.writeDouble(axisU_.x);
  stream.writeDouble(axisU_.y);
  stream.writeDouble(axisU_.z);
  stream.writeDouble(axisV_.x);
  stream.writeDouble(axisV_.y);
  stream.writeDouble(axisV_.z);
}

const char* PlanarSurface::className() const {
  return "class PlanarSurface";
}

bool PlanarSurface::isPlanar() const {
  return true;
}

Point2d PlanarSurface::sampleParam() const {
  return Point2d(0.0, 0.0);
}

themath::BoundingBox3<double>& PlanarSurface::getBounds(themath::BoundingBox3<double>& box,
                                                        ITrimmedSurf* /*trim*/,
                                                        bool /*exact*/) const {
  logMessage(LogSeverity::warning, "getBounds() unimplemented for class PlanarSurface.");
  return box;
}

Point3d PlanarSurface::evaluate(const Point2d& uv) const {
  return (origin_ + axisU_ * uv.x) + axisV_ * uv.y;
}

bool PlanarSurface::project(const Point3d& p, Point2d& uv, double& distance) const {
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
  double d = 0.0;
  plane().equation(a, b, c, d);
  // a·p + d taken relative to the origin: the same height without the
  // cancellation of two large products at map coordinates.
  const Vector n(a, b, c);
  // Signed height above the plane: at s = 5 the foot is p moved by −5 along n.
  const double s = (p - origin_).dot(n);
  const Point3d foot = p + n * -s;
  // A degenerate frame leaves uv as it was; the distance is still right.
  GeomUtil::planeParams(foot, origin_, axisU_, axisV_, uv);
  distance = foot.distance(p);
  return true;
}

Vector PlanarSurface::mapDirection(const Point2d& /*uv*/, const Vector2d& d) const {
  // A direction has no position, so the origin stays out of the sum.
  return axisU_ * d.x + axisV_ * d.y;
}

Vector PlanarSurface::normal(const Point2d& /*uv*/) const {
  Vector n = axisU_.cross(axisV_);
  n.normalize();
  return n;
}

void PlanarSurface::sideDirections(std::vector<Vector2d>& directions, const Point2d& uv,
                                   const IPlane& plane, std::vector<int>* sides) const {
  const Vector n = normal(uv);
  Vector m = plane.normal();
  m.normalize();
  // Parallel planes share no single cut direction, so nothing is added to either list. Both
  // normals have unit length here, which makes comparing them meaningful.
  if (n.equals(m) || n.equals(-m)) return;
  const Vector cut = n.cross(m);
  // The cut direction lies in both planes; dividing by the squared axis lengths gives its
  // coordinates along perpendicular axes. With axes x and y and m = (1, 0, 0), cut is (0, 1, 0)
  // and q is (0, 1).
  Vector2d q(cut.dot(axisU_) / axisU_.dot(axisU_), cut.dot(axisV_) / axisV_.dot(axisV_));
  q.normalize();
  directions.push_back(q);
  directions.push_back(-q);
  if (sides != nullptr) {
    sides->push_back(0);
    sides->push_back(1);
  }
}

Surface* PlanarSurface::trimmed(ITrimmedSurf& /*trim*/) const {
  return nullptr;
}

Plane PlanarSurface::plane() const {
  return Plane(origin_, axisU_, axisV_);
}
