/*
 * Storage and arithmetic for a small heap-allocated matrix of doubles. init makes one contiguous
 * block plus an array of row pointers into it, and release frees both through rows, whose null
 * value marks a matrix that owns nothing. Moves hand over those pointers without copying elements.
 * multiply returns a new matrix, while invert3x3 fills one the caller has already sized.
 */
#include "themath/DenseMatrix.h"

#include "themath/Tolerance.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

DenseMatrix::DenseMatrix(DenseMatrix&& other) noexcept
    : rows(other.rows),
      rowCount(other.rowCount),
      colCount(other.colCount),
      rowStride(other.rowStride),
      colStride(other.colStride) {
  other.rows = nullptr;
}

DenseMatrix& DenseMatrix::operator=(DenseMatrix&& other) noexcept {
  // Without this test a self-move would free the block and then lose it.
  if (this != &other) {
    release();
    rows = other.rows;
    rowCount = other.rowCount;
    colCount = other.colCount;
    rowStride = other.rowStride;
    colStride = other.colStride;
    other.rows = nullptr;
  }
  return *this;
}

DenseMatrix::~DenseMatrix() {
  release();
}

void DenseMatrix::release() noexcept {
  if (rows != nullptr) {
    // rows[0] must still be the start of the block here, so row pointers may not be reordered.
    delete[] rows[0];
    delete[] rows;
    rows = nullptr;
  }
}

void DenseMatrix::init(int m, int n) {
  if (m <= 0 || n <= 0) throw std::invalid_argument("DenseMatrix: dimensions must be positive");
  // The old storage goes first, so if an allocation below throws, rows stays null and the
  // destructor has nothing to free.
  release();
  auto* block = new double[static_cast<std::size_t>(m) * static_cast<std::size_t>(n)];
  double** rowArray;
  try {
    rowArray = new double*[m];
  } catch (...) {
    delete[] block;
    throw;
  }
  // With n = 3, row 2 starts at block + 6.
  for (int i = 0; i < m; ++i) rowArray[i] = block + static_cast<std::size_t>(i) * n;
  rows = rowArray;
  rowCount = m;
  colCount = n;
  rowStride = n;
  colStride = 1;
}

DenseMatrix DenseMatrix::multiply(const DenseMatrix& b) const {
  DenseMatrix c(rowCount, b.colCount);
  const int k = colCount;
  for (int i = rowCount - 1; i >= 0; --i) {
    for (int j = b.colCount - 1; j >= 0; --j) {
      double sum = 0;
      for (int l = 0; l < k; ++l) sum += at(i, l) * b.at(l, j);
      c.at(i, j) = sum;
    }
  }
  return c;
}

bool DenseMatrix::invert3x3(DenseMatrix& out, double tolerance) const {
  double** m = rows;
  const double det = m[0][1] * m[1][2] * m[2][0] + m[0][0] * m[1][1] * m[2][2] +
                     m[1][0] * m[0][2] * m[2][1] - m[2][0] * m[1][1] * m[0][2] -
                     m[2][1] * m[1][2] * m[0][0] - m[1][0] * m[2][2] * m[0][1];
  // Written as a negated >= so that a NaN determinant is refused too.
  if (!(std::fabs(det) >= tolerance)) return false;
  double rowProduct = 1.0;
  double colProduct = 1.0;
  for (int i = 0; i < 3; ++i) {
    rowProduct *= std::sqrt(m[i][0] * m[i][0] + m[i][1] * m[i][1] + m[i][2] * m[i][2]);
    colProduct *= std::sqrt(m[0][i] * m[0][i] + m[1][i] * m[1][i] + m[2][i] * m[2][i]);
  }
  // Scaling cancels out: 10 times the identity has det 1000 and both products 1000, the same ratio
  // as the identity.
  if (std::fabs(det) <= getVectorTolerance() * std::min(rowProduct, colProduct)) return false;
  const double f = 1.0 / det;
  double** r = out.rows;
  // Transposed cofactors over det. out must already be 3 x 3 and a different matrix, since m is
  // read between these writes.
  r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * f;
  r[0][1] = -(m[0][1] * m[2][2] - m[0][2] * m[2][1]) * f;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * f;
  r[1][0] = -(m[1][0] * m[2][2] - m[1][2] * m[2][0]) * f;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * f;
  r[1][2] = -(m[0][0] * m[1][2] - m[0][2] * m[1][0]) * f;
  r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * f;
  r[2][1] = -(m[0][0] * m[2][1] - m[0][1] * m[2][0]) * f;
  r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * f;
  return true;
}
