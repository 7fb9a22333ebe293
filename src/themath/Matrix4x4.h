#pragma once

// 4x4 matrices as 16 numbers in row-major order (row r, column c at 4r + c),
// acting on column vectors on the right (p' = M p) with the division by w
// after a point is carried. The fixed-function GL stack takes the transpose.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace themath {

template <class T>
using Matrix4x4 = std::array<T, 16>;

template <class T>
constexpr Matrix4x4<T> identity4x4() {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// a * b.
template <class T>
Matrix4x4<T> multiply4x4(const Matrix4x4<T>& a, const Matrix4x4<T>& b) {
  Matrix4x4<T> out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                       a[4 * r + 3] * b[12 + c];
    }
  }
  return out;
}

template <class T>
Matrix4x4<T> transpose4x4(const Matrix4x4<T>& m) {
  Matrix4x4<T> out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out[4 * c + r] = m[4 * r + c];
  }
  return out;
}

// m * v for a homogeneous column vector v.
template <class T>
std::array<T, 4> apply4x4(const Matrix4x4<T>& m, const std::array<T, 4>& v) {
  std::array<T, 4> out;
  for (int r = 0; r < 4; ++r) {
    out[r] = m[4 * r] * v[0] + m[4 * r + 1] * v[1] + m[4 * r + 2] * v[2] + m[4 * r + 3] * v[3];
  }
  return out;
}

// Inverts m in place by cofactors. A singular matrix is refused: the answer
// is false and m is left as it was, so a singular transform never turns into
// a matrix of infinities and NaNs. Singular means a determinant that is not
// finite or is within rounding of zero: at most 64 machine epsilons of the
// smaller of the products of the row lengths and of the column lengths (the
// largest determinant rows or columns of those lengths can have), which also
// catches rank-deficient matrices whose rounded
// determinant is a tiny non-zero number.
template <class T>
bool invert4x4(Matrix4x4<T>& m) {
  Matrix4x4<T> inv;
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  const T det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // Hadamard's bound holds for the rows and for the columns alike; the
  // smaller one keeps an affine matrix with a long translation (a move to
  // map coordinates), whose translation column makes the row lengths large
  // but leaves the determinant alone.
  T rows = 1;
  T columns = 1;
  for (int i = 0; i < 4; ++i) {
    rows *= std::sqrt(m[4 * i] * m[4 * i] + m[4 * i + 1] * m[4 * i + 1] +
                      m[4 * i + 2] * m[4 * i + 2] + m[4 * i + 3] * m[4 * i + 3]);
    columns *=
        std::sqrt(m[i] * m[i] + m[4 + i] * m[4 + i] + m[8 + i] * m[8 + i] + m[12 + i] * m[12 + i]);
  }
  const T bound = std::min(rows, columns);
  if (!std::isfinite(det) || !(std::fabs(det) > 64 * std::numeric_limits<T>::epsilon() * bound)) {
    return false;
  }
  const T scale = T(1) / det;
  for (T& v : inv) {
    v *= scale;
    if (!std::isfinite(v)) return false;
  }
  m = inv;
  return true;
}

// The inverse of m, transposed (the matrix that carries normals and planes);
// false and m unchanged when m has no finite inverse.
template <class T>
bool inverseTranspose4x4(Matrix4x4<T>& m) {
  if (!invert4x4(m)) return false;
  m = transpose4x4(m);
  return true;
}

}  // namespace themath
