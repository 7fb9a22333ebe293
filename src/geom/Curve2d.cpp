/*
 * Default behaviour for 2D curves, plus the range test that 3D curves share.
 */
#include "geom/Curve2d.h"

#include "themath/Tolerance.h"

bool paramInUnitRange(double t) {
  const double tol = getVectorTolerance();
  // Infinity fails here, which is how GeomUtil tells bounded curves from unbounded lines.
  return t >= -tol && t - 1.0 <= tol;
}

void Curve2d::read(db_ObjectStream& /*stream*/) {}

void Curve2d::write(db_ObjectStream& /*stream*/) {}

const char* Curve2d::className() const {
  return "class Curve2d";
}

void Curve2d::afterRead(int /*argument*/) {}

bool Curve2d::isParamInRange(double t) const {
  return paramInUnitRange(t);
}
