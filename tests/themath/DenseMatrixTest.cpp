/*
 * Tests inversion, multiplication and moving of matrices on small literal data written row by row.
 * One helper builds a matrix from such a list and another compares a matrix with one, so both
 * sides of a check read in the same order. Inverses are checked against exact values or by
 * multiplying them with their source. Refused inversions must return false and leave the output as
 * it was.
 */
#include "themath/DenseMatrix.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Needs at least m * n values, because the iterator is not checked against the end. With m = n =
// 2, {1, 2, 3, 4} puts 3 at (1, 0).
DenseMatrix make(int m, int n, std::initializer_list<double> values) {
  DenseMatrix a(m, n);
  auto it = values.begin();
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j) a.at(i, j) = *it++;
  }
  return a;
}

// The size of a drives the loops, so a wrong shape is not reported here and values must hold at
// least rowCount * colCount numbers. A tol of 0 asks for equal values.
void expectMatrix(const DenseMatrix& a, std::initializer_list<double> values, double tol = 0) {
  auto it = values.begin();
  for (int i = 0; i < a.rowCount; ++i) {
    for (int j = 0; j < a.colCount; ++j) EXPECT_NEAR(a.at(i, j), *it++, tol) << i << "," << j;
  }
}

TEST(DenseMatrix, Invert3x3) {
  DenseMatrix r(3, 3);
  ASSERT_TRUE(make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}).invert3x3(r, 1e-8));
  expectMatrix(r, {1, 0, 0, 0, 1, 0, 0, 0, 1});

  ASSERT_TRUE(make(3, 3, {2, 0, 0, 0, 4, 0, 0, 0, 8}).invert3x3(r, 1e-8));
  expectMatrix(r, {0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125});

  DenseMatrix general = make(3, 3, {2, 1, 0, 1, 3, 1, 0, 1, 4});
  ASSERT_TRUE(general.invert3x3(r, 1e-8));
  // The determinant is 2 * 11 - 1 * 4 = 18, so the inverse has entries that doubles cannot hold
  // exactly; the product is compared with the identity instead.
  expectMatrix(general.multiply(r), {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-15);

  // det = 0.5e-8 is refused and r keeps its contents.
  const double before = r.at(1, 2);
  EXPECT_FALSE(make(3, 3, {0.5e-8, 0, 0, 0, 1, 0, 0, 0, 1}).invert3x3(r, 1e-8));
  EXPECT_EQ(r.at(1, 2), before);
  EXPECT_FALSE(make(3, 3, {1, 2, 3, 2, 4, 6, 0, 0, 1}).invert3x3(r, 1e-8));
}

// Singular matrices whose computed determinant is rounding noise larger than
// any fixed tolerance, and a nearly singular one at its own scale.
TEST(DenseMatrix, Invert3x3RefusesMatricesSingularAtTheirOwnScale) {
  struct Case {
    const char* name;
    double m[9];
  };
  const Case cases[] = {
      {"second row twice the first",
       {186.15622147086651, -620.52073823622163, -1861.5622147086649, 2 * 186.15622147086651,
        2 * -620.52073823622163, 2 * -1861.5622147086649, 2513.1089898566979, -465.39055367716622,
        3536.9682079464633}},
      {"third row the sum of the others at map scale",
       {5e5, 6e6, 1, 1e3, -2e3, 7, 5e5 + 1e3, 6e6 - 2e3, 8}},
      {"third row 1e-7 from the sum of the others",
       {1e3, 2e3, 3e3, 4e3, 5e3, 6e3, 5e3, 7e3, 9e3 + 1e-7}},
  };
  for (const Case& c : cases) {
    DenseMatrix r(3, 3);
    // A marker that must survive the refused call below.
    r.at(0, 0) = 42;
    const DenseMatrix m =
        make(3, 3, {c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5], c.m[6], c.m[7], c.m[8]});
    EXPECT_FALSE(m.invert3x3(r, 1e-8)) << c.name;
    EXPECT_EQ(r.at(0, 0), 42) << c.name;
  }
  // Large but regular matrices are still inverted.
  DenseMatrix r(3, 3);
  DenseMatrix large = make(3, 3, {5e5, 6e6, 1, 1e3, -2e3, 7, 3, 4, 5e5});
  ASSERT_TRUE(large.invert3x3(r, 1e-8));
  expectMatrix(large.multiply(r), {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-9);
}

TEST(DenseMatrix, MultiplyByColumn) {
  DenseMatrix a = make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  DenseMatrix c = a.multiply(make(3, 1, {1, 0, -1}));
  ASSERT_EQ(c.rowCount, 3);
  ASSERT_EQ(c.colCount, 1);
  expectMatrix(c, {-2, -2, -2});
}

TEST(DenseMatrix, MovingAProductLeavesTheTemporaryEmpty) {
  // Starts as 3 x 1 while the product is 2 x 1, so the assignment must replace the size as well as
  // the storage.
  DenseMatrix target(3, 1);
  DenseMatrix product = make(2, 2, {1, 2, 3, 4}).multiply(make(2, 1, {1, 1}));
  // Taken before the move, to show that the same storage changes hands and is not copied.
  double* storage = product.rows[0];
  target = std::move(product);
  EXPECT_EQ(product.rows, nullptr);  // NOLINT: checking the moved-from state
  EXPECT_EQ(target.rows[0], storage);
  EXPECT_EQ(target.rowCount, 2);
  expectMatrix(target, {3, 7});

  DenseMatrix moved(std::move(target));
  EXPECT_EQ(target.rows, nullptr);  // NOLINT
  EXPECT_EQ(moved.at(1, 0), 7);
}

}  // namespace
