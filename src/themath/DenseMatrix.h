#pragma once

// Small matrix of doubles with the operations of the 3D line/line
// intersection. Element (i, j) is element i * rowStride + j * colStride of
// the block that starts at rows[0]; the matrix owns the row array and the
// block.
class DenseMatrix {
 public:
  double** rows = nullptr;
  int rowCount = 0;
  int colCount = 0;
  int rowStride = 0;
  int colStride = 0;

  // m x n elements, not cleared.
  DenseMatrix(int m, int n) { init(m, n); }
  DenseMatrix(DenseMatrix&& other) noexcept;
  DenseMatrix& operator=(DenseMatrix&& other) noexcept;
  DenseMatrix(const DenseMatrix&) = delete;
  DenseMatrix& operator=(const DenseMatrix&) = delete;
  ~DenseMatrix();

  // Gives the matrix m x n elements (not cleared), freeing what it held.
  void init(int m, int n);

  double& at(int i, int j) const { return rows[0][i * rowStride + j * colStride]; }

  // This (m x k) times b (k x n); b's row count is not checked against k.
  DenseMatrix multiply(const DenseMatrix& b) const;

  // Writes the inverse of this 3 x 3 matrix into out and answers true, or
  // answers false and leaves out untouched when the matrix is singular:
  // |det| < tolerance, or singular at its own scale, where |det| is within
  // the vector tolerance of the largest determinant that rows (or columns)
  // of the same lengths can have (the product of their lengths). Rounding
  // makes the computed determinant of a singular matrix with large entries
  // exceed any fixed tolerance; the relative test refuses it.
  bool invert3x3(DenseMatrix& out, double tolerance) const;

 private:
  void release() noexcept;
};
