#include "themath/DenseMatrix.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

DenseMatrix make(int m, int n, std::initializer_list<double> values) {
  DenseMatrix a(m, n);
  auto it = values.begin();
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j) a.at(i, j) = *it++;
  }
  return a;
}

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
  expectMatrix(general.multiply(r), {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-15);

  // det = 0.5e-8 is refused and r keeps its contents.
  const double before = r.at(1, 2);
  EXPECT_FALSE(make(3, 3, {0.5e-8, 0, 0, 0, 1, 0, 0, 0, 1}).invert3x3(r, 1e-8));
  EXPECT_EQ(r.at(1, 2), before);
  EXPECT_FALSE(make(3, 3, {1, 2, 3, 2, 4, 6, 0, 0, 1}).invert3x3(r, 1e-8));
}

TEST(DenseMatrix, MultiplyByColumn) {
  DenseMatrix a = make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  DenseMatrix c = a.multiply(make(3, 1, {1, 0, -1}));
  ASSERT_EQ(c.rowCount, 3);
  ASSERT_EQ(c.colCount, 1);
  expectMatrix(c, {-2, -2, -2});
}

TEST(DenseMatrix, MovingAProductLeavesTheTemporaryEmpty) {
  DenseMatrix target(3, 1);
  DenseMatrix product = make(2, 2, {1, 2, 3, 4}).multiply(make(2, 1, {1, 1}));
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
