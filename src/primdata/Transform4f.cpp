/*
 * Evaluates a 4x4 matrix on points and normals and caches its determinant. The two cached queries
 * take lock_ and go through determinantLocked, which fills determinant_ once; the sign test keeps
 * its own flag. The apply methods read only m_ and take no lock.
 */
#include "primdata/Transform4f.h"

#include <mutex>

namespace primdata {

Transform4f::Transform4f() : m_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

Transform4f::Transform4f(const std::array<float, 16>& m) : m_(m) {}

// The caller must hold lock_, since this writes the mutable cache fields.
float Transform4f::determinantLocked() const {
  if (!haveDeterminant_) {
    const auto& a = m_;
    // Expansion along the first row by 3x3 minors.
    auto minor3 = [&](int c0, int c1, int c2) {
      auto e = [&](int r, int c) { return a[static_cast<unsigned>(r * 4 + c)]; };
      return e(1, c0) * (e(2, c1) * e(3, c2) - e(2, c2) * e(3, c1)) -
             e(1, c1) * (e(2, c0) * e(3, c2) - e(2, c2) * e(3, c0)) +
             e(1, c2) * (e(2, c0) * e(3, c1) - e(2, c1) * e(3, c0));
    };
    // Cofactor signs alternate along the row; diag(-1, 1, 1, 1) gives -1 * 1 = -1.
    determinant_ = a[0] * minor3(1, 2, 3) - a[1] * minor3(0, 2, 3) + a[2] * minor3(0, 1, 3) -
                   a[3] * minor3(0, 1, 2);
    haveDeterminant_ = true;
  }
  return determinant_;
}

float Transform4f::determinant() const {
  std::lock_guard<CriticalSection> guard(lock_);
  return determinantLocked();
}

bool Transform4f::reversesOrientation() const {
  std::lock_guard<CriticalSection> guard(lock_);
  if (!haveReverses_) {
    // The lock is already held, hence determinantLocked. A zero determinant counts as not
    // reversing.
    reverses_ = determinantLocked() < 0;
    haveReverses_ = true;
  }
  return reverses_;
}

themath::Scalar3<float> Transform4f::applyToPoint(const themath::Scalar3<float>& p) const {
  const auto& m = m_;
  // With a last row of 0, 0, 0, 1, w is 1 and the division changes nothing.
  const float w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
  return {(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3]) / w,
          (m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]) / w,
          (m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]) / w};
}

themath::Scalar3<float> Transform4f::applyToNormal(const themath::Scalar3<float>& n) const {
  const auto& m = m_;
  return {m[0] * n.x + m[1] * n.y + m[2] * n.z, m[4] * n.x + m[5] * n.y + m[6] * n.z,
          m[8] * n.x + m[9] * n.y + m[10] * n.z};
}

}  // namespace primdata
