#pragma once

// The float vector arithmetic of the pick, mesh and stream code: plain
// componentwise operations on themath::Scalar3<float>, without the checks of
// the general vector types.

#include "themath/Scalar.h"

namespace primdata::vecops {

using Vec3 = themath::Scalar3<float>;

inline Vec3 sub(const Vec3& a, const Vec3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 add(const Vec3& a, const Vec3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 scale(const Vec3& a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline float dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace primdata::vecops
