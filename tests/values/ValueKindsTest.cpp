/*
 * Checks the arithmetic of constants, linear values and tables, and what each answers when it has
 * no data. Results are read through a helper that turns an undefined answer into a number, so that
 * most checks are a single comparison. Tables are also given bad input, to show that a refused
 * change leaves the earlier points in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "values/ValueKinds.h"

namespace {

// The result of an evaluation, or -1 when the value answers undefined.
template <class... Coordinates>
double at(const Value& value, Coordinates... xyz) {
  // Since -1 stands for undefined, no case should expect -1 as a real result.
  double out = -1;
  return value.getValue(xyz..., out) == 0 ? out : -1;
}

TEST(ValueKindsTest, ConstantsApplyOffsetAndMultiplierAndStartUndefined) {
  ValueConst c(2.5);
  c.setOffset(1);
  c.setMultiplier(2);
  // (2.5 + 1) * 2; coordinates make no difference to a constant.
  EXPECT_EQ(at(c), 7.0);
  EXPECT_EQ(at(c, 3.0, 4.0, 5.0), 7.0);

  ValueConst undefined;
  double out = 42;
  EXPECT_EQ(undefined.getValue(out), 1);
  EXPECT_EQ(out, 42);
  std::unique_ptr<Value> clone(undefined.cloneValue());
  // The undefined state is not cloned: the copy answers 0.
  EXPECT_EQ(at(*clone), 0.0);

  std::unique_ptr<Value> offsetClone(c.cloneValue());
  // Offset and multiplier are not cloned either, so the bare constant comes back.
  EXPECT_EQ(at(*offsetClone), 2.5);
}

TEST(ValueKindsTest, LinearValuesForwardMissingCoordinatesAsZero) {
  ValueLinear2D plane;
  plane.setValue(1, 2, 3);
  EXPECT_EQ(at(plane, 1.0, 1.0, 100.0), 6.0);
  // The first coefficient is the constant term: 1 + 2 * 1 + 3 * 0.
  EXPECT_EQ(at(plane, 1.0), 3.0);
  ValueLinear3D space;
  space.setValue(0, 1, 1, 1);
  EXPECT_EQ(at(space, 2.0), 2.0);
  EXPECT_EQ(at(space, 1.0, 2.0, 3.0), 6.0);
  EXPECT_EQ(at(ValueLinear3D(), 1.0, 2.0, 3.0), -1);
}

TEST(ValueKindsTest, TablesInterpolateAndKeepTheirEnds) {
  ValueTable1D table;
  table.addPoint(10, 20);
  table.addPoint(0, 10);
  // Tables take no notice of the offset: the results below stay between 10 and 20.
  table.setOffset(100);
  struct Case {
    double x, y;
  } cases[] = {{-5, 10}, {5, 15}, {10, 20}, {50, 20}};
  for (const Case& c : cases) EXPECT_EQ(at(table, c.x), c.y) << c.x;

  table.addPoint(5, 0);
  table.addPoint(-1, 1);
  // A repeated x replaces the y stored there, so five calls leave four points, with 7 at x = 5.
  table.addPoint(5, 7);
  ASSERT_EQ(table.getNumPoints(), 4);
  double xs[] = {-1, 0, 5, 10};
  double ys[] = {1, 10, 7, 20};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(table.getX(i), xs[i]);
    EXPECT_EQ(table.getY(i), ys[i]);
  }
  ValueTable1D single;
  single.addPoint(3, 9);
  EXPECT_EQ(at(single, -100.0), 9.0);
  EXPECT_EQ(at(ValueTable1D(), 0.0), -1);
}

TEST(ValueKindsTest, TablesRefuseXThatIsNotFiniteOrAscendingAndStayAsTheyWere) {
  ValueTable1D table;
  table.addPoint(0, 10);
  table.addPoint(10, 20);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Descending, repeated and non-finite xs, the last row failing only at its third entry, after a
  // good start.
  const std::vector<std::vector<double>> badXs = {{1, 0},   {0, 0},    {0, nan}, {nan, 1},
                                                  {0, inf}, {-inf, 0}, {0, 2, 1}};
  for (const std::vector<double>& xs : badXs) {
    const std::vector<double> ys(xs.size(), 1.0);
    EXPECT_THROW(table.setData(static_cast<int>(xs.size()), xs.data(), ys.data()),
                 std::invalid_argument)
        << ::testing::PrintToString(xs);
  }
  for (double x : {nan, inf, -inf}) EXPECT_THROW(table.addPoint(x, 1), std::invalid_argument);
  // The two points from the start survive all the refusals.
  ASSERT_EQ(table.getNumPoints(), 2);
  EXPECT_EQ(table.getX(1), 10.0);
  EXPECT_EQ(at(table, 5.0), 15.0);

  // A NaN to evaluate at finds no interval; the answer is NaN, read inside
  // the table (arrays of exactly three, so that a read past them is caught).
  const double xs[] = {0, 10, 20};
  const double ys[] = {1, 2, 3};
  table.setData(3, xs, ys);
  double out = 0;
  EXPECT_EQ(table.getValue(nan, out), 0);
  EXPECT_TRUE(std::isnan(out));
}

}  // namespace
