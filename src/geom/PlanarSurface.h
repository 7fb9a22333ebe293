#pragma once

// The plane origin + u·axisU + v·axisV as a surface. The constructor makes
// both axes unit vectors, so parameters are in model-space units; axes read
// from a file are used as stored.

#include "geom/Plane.h"
#include "geom/Surface.h"

class PlanarSurface : public Surface {
 public:
  // All members zero: the state its body is read into.
  PlanarSurface() = default;
  PlanarSurface(const Point3d& origin, const Vector& axisU, const Vector& axisV);

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;

  bool isPlanar() const override;
  Point2d sampleParam() const override;
  // Not available for a plane: reports so on standard error and leaves the
  // box unchanged.
  themath::BoundingBox3<double>& getBounds(themath::BoundingBox3<double>& box, ITrimmedSurf* trim,
                                           bool exact) const override;
  Point3d evaluate(const Point2d& uv) const override;
  bool project(const Point3d& p, Point2d& uv, double& distance) const override;
  Vector mapDirection(const Point2d& uv, const Vector2d& d) const override;
  Vector normal(const Point2d& uv) const override;
  void sideDirections(std::vector<Vector2d>& directions, const Point2d& uv, const IPlane& plane,
                      std::vector<int>* sides) const override;
  Surface* trimmed(ITrimmedSurf& trim) const override;

  Plane plane() const;
  const Point3d& origin() const { return origin_; }
  const Vector& axisU() const { return axisU_; }
  const Vector& axisV() const { return axisV_; }

 private:
  Point3d origin_;
  Vector axisU_;
  Vector axisV_;
};
