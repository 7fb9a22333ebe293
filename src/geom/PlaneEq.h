#pragma once

// The plane a·x + b·y + c·z + d = 0, as the searches and intersections of
// triangulated surfaces use it.

#include "geom/Plane.h"
#include "geom/TriangulatedSurface.h"

class PlaneEq : public IPlane {
 public:
  PlaneEq(double a, double b, double c, double d) : a(a), b(b), c(c), d(d) {}
  // The plane through point with the given normal (not normalised). Its
  // values are worked out relative to point, so that points near it keep
  // their digits at map coordinates, where a·x + b·y + c·z + d would lose
  // them to the rounding of coordinates near 6e6.
  PlaneEq(const Point3d& point, const Vector& normal);
  // The plane of a point-and-axes plane, from its normal and origin.
  explicit PlaneEq(const Plane& plane);

  // (a, b, c).
  Vector normal() const override;
  // a·x + b·y + c·z + d: the signed distance when the normal has unit length.
  double evaluate(const Point3d& p) const {
    return a * (p.x - origin_.x) + b * (p.y - origin_.y) + c * (p.z - origin_.z) + offset_;
  }

  // The parameter t of the point A + t·(B − A) on the plane; false when the
  // segment runs parallel to the plane (|n·(B − A)| within parallelTol) or t
  // lies outside [−rangeTol, 1 + rangeTol].
  bool segmentParam(const Point3d& A, const Point3d& B, double& t, double parallelTol,
                    double rangeTol) const;
  // Where the plane (with a unit normal) cuts a triangle: 0 for nothing (a
  // triangle lying in the plane included), 1 for the single corner p0, 2 for
  // the segment p0–p1. uv0 and uv1 are the parameter points of the ends;
  // vertex is the corner the cut touches and edge the edge it lies along,
  // each −1 when none. An edge is cut from its ends in one fixed order, so
  // the two triangles that share it get the very same point.
  int cutTriangle(const TriangulatedSurface::Tri& tri, Point2d& uv0, Point2d& uv1, Point3d& p0,
                  Point3d& p1, int& vertex, int& edge) const;

  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
  double d = 0.0;

 private:
  // evaluate() is n·(p − origin_) + offset_: the same plane as (a, b, c, d).
  Point3d origin_{0.0, 0.0, 0.0};
  double offset_ = d;
};
