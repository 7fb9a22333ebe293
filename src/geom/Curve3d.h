#pragma once

// A curve in model space. Bounded curves run over [0, 1]; the unbounded
// lines accept every parameter.

#include "objdb/db_Persistent.h"
#include "themath/BoundingBox3.h"
#include "themath/Point3d.h"
#include "themath/Vector.h"

class Curve3d : public db_Persistent {
 public:
  ~Curve3d() override = default;

  // A base contributes no bytes to a body; each concrete class writes its own.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;
  void afterRead(int argument) override;

  virtual themath::BoundingBox3<double>& addToBounds(themath::BoundingBox3<double>& box) const = 0;
  // True when the curve is a straight segment or line.
  virtual bool isLinear() const = 0;
  virtual bool isParamInRange(double t) const;
  virtual Point3d evaluate(double t) const = 0;
  // Sets t to the closest parameter and distance to the distance from p to
  // the curve point there; false when no closest point is found.
  virtual bool project(const Point3d& p, double& t, double& distance) const = 0;
  // Tangent at t: reversed 0 along increasing parameter, 1 against it. With
  // unit false the derivative of the point with respect to t.
  virtual Vector direction(double t, int reversed, bool unit) const = 0;
  // New curve (owned by the caller) running from t0 to t1 over [0, 1].
  virtual Curve3d* subCurve(double t0, double t1) const = 0;
  // This curve, or a new one (owned by the caller) with redundant points
  // removed. Callers delete the result only when it differs from this.
  virtual Curve3d* simplify();
};
