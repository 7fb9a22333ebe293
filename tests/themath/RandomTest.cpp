/*
 * Checks a seeded generator, its mapping onto -1 to 1, and the random directions and 2D helpers
 * declared alongside it. Expected values come from the opening draws for seed 1 (41, 18467, 6334),
 * passed through the same mapping as the code under test. The generator keeps its state between
 * tests on a thread, so tests that expect particular draws call resetRandom first.
 */
#include "themath/Random15.h"
#include "themath/RandomNumberGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

TEST(Random15, ClassicSequenceFromSeedOne) {
  themath::Random15 g;
  EXPECT_EQ(g.next(), 41);
  EXPECT_EQ(g.next(), 18467);
  EXPECT_EQ(g.next(), 6334);
  EXPECT_EQ(g.next(), 26500);
  g.seed(1);
  EXPECT_EQ(g.next(), 41);
}

TEST(RandomNumberGenerator, MapsOntoMinusOneToOne) {
  EXPECT_EQ(LiveRandomNumberGenerator::toSignedUnit(0), -1.0);
  EXPECT_EQ(LiveRandomNumberGenerator::toSignedUnit(32767), 1.0);

  GeomUtil::resetRandom();
  // A draw r becomes r * (2 / 32767) - 1, so 41 gives about -0.9975. The comparison is exact, so
  // the order of the arithmetic matters.
  EXPECT_EQ(randomGenerator().next(), 41 * (2.0 / 32767) - 1);
  EXPECT_EQ(randomGenerator().next(), 18467 * (2.0 / 32767) - 1);
}

// Each thread draws its own sequence from seed 1: draws and resets on one
// thread leave another's sequence where it was.
TEST(RandomNumberGenerator, EachThreadDrawsItsOwnSequence) {
  GeomUtil::resetRandom();
  EXPECT_EQ(randomGenerator().next(), LiveRandomNumberGenerator::toSignedUnit(41));
  std::vector<double> other;
  // The new thread draws before any reset, which shows that a fresh thread already starts at seed
  // 1. The join makes it fine to read the vector without a lock.
  std::thread([&other] {
    for (int i = 0; i < 2; ++i) other.push_back(randomGenerator().next());
    GeomUtil::resetRandom();
    other.push_back(randomGenerator().next());
  }).join();
  EXPECT_EQ(other, (std::vector<double>{LiveRandomNumberGenerator::toSignedUnit(41),
                                        LiveRandomNumberGenerator::toSignedUnit(18467),
                                        LiveRandomNumberGenerator::toSignedUnit(41)}));
  EXPECT_EQ(randomGenerator().next(), LiveRandomNumberGenerator::toSignedUnit(18467));
}

TEST(RandomDirection, DrawOrderAndRepeatability) {
  const double a = LiveRandomNumberGenerator::toSignedUnit(41);
  const double b = LiveRandomNumberGenerator::toSignedUnit(18467);
  const double c = LiveRandomNumberGenerator::toSignedUnit(6334);

  // 3D: first draw is z, then y, then x.
  GeomUtil::resetRandom();
  Vector first = GeomUtil::randomDirection();
  Vector expected(c, b, a);
  expected.normalize();
  EXPECT_EQ(first, expected);
  EXPECT_NEAR(first.length(), 1.0, 1e-15);
  Vector second = GeomUtil::randomDirection();

  GeomUtil::resetRandom();
  EXPECT_EQ(GeomUtil::randomDirection(), first);
  EXPECT_EQ(GeomUtil::randomDirection(), second);

  // 2D: first draw is y, then x.
  GeomUtil::resetRandom();
  Vector2d flat = randomDirection2d();
  Vector2d expected2(b, a);
  expected2.normalize();
  EXPECT_EQ(flat, expected2);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_NEAR(randomDirection2d().length(), 1.0, 1e-12);
  }
}

TEST(Vector2d, RotatedAndCcwBetween) {
  const double halfPi = 1.5707963267948966;
  Vector2d up = Vector2d::rotated(Vector2d(1, 0), halfPi);
  // The cosine of the double nearest to a quarter turn is about 6e-17, not zero, hence the
  // tolerance.
  EXPECT_NEAR(up.x, 0, 1e-15);
  EXPECT_NEAR(up.y, 1, 1e-15);

  const Vector2d east(1, 0), north(0, 1), west(-1, 0);
  // Turning counterclockwise from the first argument to the second must pass the vector: north to
  // west misses east, west to north crosses it. Both ends count, equal ends make a full turn, and
  // length does not matter.
  EXPECT_FALSE(east.ccwBetween(north, west));
  EXPECT_TRUE(east.ccwBetween(west, north));
  EXPECT_TRUE(east.ccwBetween(north, east));
  EXPECT_TRUE(east.ccwBetween(north, north));
  EXPECT_TRUE(east.ccwBetween(east * (1 + 1e-10), west));
}

}  // namespace
