#pragma once

// The transform handed to primitive sources: a 4x4 float matrix, row-major,
// acting on column vectors (x, y, z, 1). Its determinant and whether it
// reverses orientation are computed on first request and kept; the lock
// lets one transform be shared by threads that transform different
// primitives. The matrix is not meant to change after the first request.

#include "core/sync/CriticalSection.h"
#include "themath/Scalar.h"

#include <array>

namespace primdata {

class Transform4f {
 public:
  // The identity.
  Transform4f();
  explicit Transform4f(const std::array<float, 16>& m);
  Transform4f(const Transform4f&) = delete;
  Transform4f& operator=(const Transform4f&) = delete;

  // Element (row, column) at row * 4 + column.
  const std::array<float, 16>& matrix() const { return m_; }
  float at(int row, int column) const { return m_[static_cast<unsigned>(row * 4 + column)]; }

  // Full cofactor expansion in float.
  float determinant() const;
  // The determinant is negative: mirror images swap the winding of faces.
  bool reversesOrientation() const;

  // (M (p, 1)).xyz divided by w; w = 0 is not tested.
  themath::Scalar3<float> applyToPoint(const themath::Scalar3<float>& p) const;
  // The upper-left 3x3 block times n, not renormalised.
  themath::Scalar3<float> applyToNormal(const themath::Scalar3<float>& n) const;

 private:
  float determinantLocked() const;

  std::array<float, 16> m_;
  mutable CriticalSection lock_;
  mutable float determinant_ = 0;
  mutable bool haveDeterminant_ = false;
  mutable bool reverses_ = false;
  mutable bool haveReverses_ = false;
};

}  // namespace primdata
