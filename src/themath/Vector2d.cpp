/*
 * Angle, ordering and rotation of plane directions; ccwBetween ranks two directions by their
 * angleTo from this vector.
 */
#include "themath/Vector2d.h"

#include "themath/Angles.h"

double Vector2d::angleTo(const Vector2d& other) const {
  double tol = getVectorTolerance();
  double len = length();
  double otherLen = other.length();
  if (len < tol || otherLen < tol) return 0;
  double c = dot(other) / (len * otherLen);
  if (c >= 1) return 0;
  // Straight back is pi itself, not 2 pi - acos(-1) through the orientation step.
  if (c <= -1) return themath::kPi;
  double theta = std::acos(c);
  // From (1, 0) to (0, -1), theta is pi/2 and the cross product -1, giving 3 pi/2.
  return cross(other) < 0 ? themath::kTwoPi - theta : theta;
}

bool Vector2d::ccwBetween(const Vector2d& a, const Vector2d& b) const {
  // An a equal to this vector has an angle near 0 and would refuse almost every b.
  if (equals(a) || equals(b) || a.equals(b)) return true;
  return angleTo(b) <= angleTo(a);
}

Vector2d Vector2d::rotated(const Vector2d& v, double angle) {
  double c = std::cos(angle);
  double s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}
