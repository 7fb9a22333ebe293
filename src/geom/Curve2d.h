#pragma once

// A curve in the parameter plane of a surface. Bounded curves run over
// [0, 1]; the unbounded lines accept every parameter. A 2D curve grows a box
// as the points (x, y, 0).

#include "objdb/db_Persistent.h"
#include "themath/BoundingBox3.h"
#include "themath/Point2d.h"
#include "themath/Vector2d.h"

class Curve2d : public db_Persistent {
 public:
  ~Curve2d() override = default;

  // A base contributes no bytes to a body; each concrete class writes its own.
  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  const char* className() const override;
  void afterRead(int argument) override;

  // True when the curve is a straight segment or line.
  virtual bool isLinear() const = 0;
  virtual bool isParamInRange(double t) const;
  virtual themath::BoundingBox3<double>& addToBounds(themath::BoundingBox3<double>& box) const = 0;
  virtual Point2d evaluate(double t) const = 0;
  // Sets t to the closest parameter and distance to the distance from p to
  // the curve point there; false when no closest point is found.
  virtual bool project(const Point2d& p, double& t, double& distance) const = 0;
  // Tangent at t: reversed 0 along increasing parameter, 1 against it. With
  // unit false the derivative of the point with respect to t.
  virtual Vector2d direction(double t, int reversed, bool unit) const = 0;
  // New curve (owned by the caller) running from t0 to t1 over [0, 1].
  virtual Curve2d* subCurve(double t0, double t1) const = 0;
};

// The parameter range test shared by all bounded curves: [0, 1] widened by
// the vector tolerance. NaN is out of range.
bool paramInUnitRange(double t);
