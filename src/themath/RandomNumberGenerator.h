#pragma once

#include "themath/Vector.h"
#include "themath/Vector2d.h"

// Source of the random ray directions of the point-in-face and region tests.
// Tests reset it to its fixed seed first, so every run sees the same
// directions.
class RandomNumberGenerator {
 public:
  virtual ~RandomNumberGenerator() = default;
  // Restarts the sequence at the fixed seed.
  virtual void reset() = 0;
  // The next value in [-1, 1].
  virtual double next() = 0;
};

// Draws from the calling thread's 15-bit generator, mapping 0 ... 32767 onto
// -1 ... 1 with both ends included.
class LiveRandomNumberGenerator : public RandomNumberGenerator {
 public:
  void reset() override;
  double next() override;
  static double toSignedUnit(int value) { return value * (2.0 / 32767) - 1.0; }
};

// The process-wide generator, made on first use and never destroyed. It holds
// no state of its own: each thread draws from, and resets, its own sequence
// (seeded with 1), so two threads may use it at once.
RandomNumberGenerator& randomGenerator();

// A direction in the plane: the first draw is y, the second x; normalised,
// so a draw near (0, 0) stays short.
Vector2d randomDirection2d();

// Namespace so that the kernel's other free geometry functions can join it.
namespace GeomUtil {
// randomGenerator().reset().
void resetRandom();
// A direction in space: the first draw is z, then y, then x; normalised.
Vector randomDirection();
}  // namespace GeomUtil
