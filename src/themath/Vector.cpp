/*
 * Angle between two 3D vectors, taken from their normalised dot product and signed by an optional
 * reference normal.
 */
#include "themath/Vector.h"

#include "themath/Angles.h"

double Vector::angleTo(const Vector& other, const Vector* refNormal) const {
  double tol = getVectorTolerance();
  double len = length();
  double otherLen = other.length();
  if (len < tol || otherLen < tol) return 0;
  double c = dot(other) / (len * otherLen);
  double angle;
  // Rounding can push c past 1, where acos gives NaN.
  if (c >= 1) {
    angle = 0;
  } else if (c <= -1) {
    angle = themath::kPi;
  } else {
    angle = std::acos(c);
  }
  if (refNormal != nullptr && cross(other).dot(*refNormal) < -tol) return -angle;
  return angle;
}
