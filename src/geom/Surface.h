#pragma once

// A parametric surface in model space; uv points lie in its parameter plane.

#include <vector>

#include "objdb/db_Persistent.h"
#include "themath/BoundingBox3.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/Vector.h"
#include "themath/Vector2d.h"

class IPlane;
class ITrimmedSurf;

class Surface : public db_Persistent {
 public:
  ~Surface() override = default;

  // A base contributes no bytes to a body; each concrete class writes its own.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;
  void afterRead(int argument) override;

  virtual bool isPlanar() const = 0;
  // One parameter point on the surface.
  virtual Point2d sampleParam() const = 0;
  // Grows box by the model-space bounds of the part inside the trim. With
  // exact false the answer may be looser.
  virtual themath::BoundingBox3<double>& getBounds(themath::BoundingBox3<double>& box,
                                                   ITrimmedSurf* trim, bool exact) const = 0;
  virtual Point3d evaluate(const Point2d& uv) const = 0;
  // Sets uv to the parameter point of the surface point that answers for p
  // and distance to the distance to it; false when nothing is found.
  virtual bool project(const Point3d& p, Point2d& uv, double& distance) const = 0;
  // The model-space vector that the parameter direction d at uv maps to.
  virtual Vector mapDirection(const Point2d& uv, const Vector2d& d) const = 0;
  // Unit normal at uv.
  virtual Vector normal(const Point2d& uv) const = 0;
  // evaluate, normal and mapDirection that also tell whether uv lies on the
  // surface. Off the surface the plain forms answer the origin or the zero
  // vector, which a caller cannot tell from a real answer; these answer false
  // and leave the result unchanged. A surface that covers its whole
  // parameter plane always answers true (the default).
  virtual bool tryEvaluate(const Point2d& uv, Point3d& p) const;
  virtual bool tryNormal(const Point2d& uv, Vector& n) const;
  virtual bool tryMapDirection(const Point2d& uv, const Vector2d& d, Vector& out) const;
  // Appends the parameter-plane directions, leaving uv, along which the
  // plane cuts the surface, and one side mark (0 or 1) per direction to sides
  // when given. Only the plane's normal is used.
  virtual void sideDirections(std::vector<Vector2d>& directions, const Point2d& uv,
                              const IPlane& plane, std::vector<int>* sides) const = 0;
  // New surface (owned by the caller) holding only the part inside the trim,
  // or null.
  virtual Surface* trimmed(ITrimmedSurf& trim) const = 0;
};
