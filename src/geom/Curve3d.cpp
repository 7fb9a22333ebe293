/*
 * Default behaviour for 3D curves, with range checks delegated to the 2D helper.
 */
#include "geom/Curve3d.h"

#include "geom/Curve2d.h"

void Curve3d::read(db_ObjectStream& /*stream*/) {}

void Curve3d::write(db_ObjectStream& /*stream*/) {}

const char* Curve3d::className() const {
  return "class Curve3d";
}

void Curve3d::afterRead(int /*argument*/) {}

bool Curve3d::isParamInRange(double t) const {
  return paramInUnitRange(t);
}

Curve3d* Curve3d::simplify() {
  // Nothing is allocated, so the caller gains no ownership.
  return this;
}
