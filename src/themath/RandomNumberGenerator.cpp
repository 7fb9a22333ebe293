/*
 * Draws random directions from a per-thread 15-bit sequence through one shared, stateless
 * generator object, so a reset restarts only the calling thread's sequence.
 */
#include "themath/RandomNumberGenerator.h"

#include "core/util/Runtime.h"
#include "themath/Random15.h"

namespace themath {

Random15& processRandom15() {
  thread_local Random15 generator(1);
  return generator;
}

}  // namespace themath

void LiveRandomNumberGenerator::reset() {
  themath::processRandom15().seed(1);
}

double LiveRandomNumberGenerator::next() {
  return toSignedUnit(themath::processRandom15().next());
}

RandomNumberGenerator& randomGenerator() {
  static constinit runtime::Service<LiveRandomNumberGenerator> generator(runtime::Stage::Objects);
  return generator.get([] {
    auto* g = new LiveRandomNumberGenerator;
    // Restarts the sequence of the thread that makes the generator, even if it has already drawn
    // from processRandom15 directly.
    g->reset();
    return g;
  });
}

Vector2d randomDirection2d() {
  RandomNumberGenerator& g = randomGenerator();
  double a = g.next();
  double b = g.next();
  Vector2d v(b, a);
  v.normalize();
  return v;
}

namespace GeomUtil {

void resetRandom() {
  randomGenerator().reset();
}

Vector randomDirection() {
  RandomNumberGenerator& g = randomGenerator();
  // Separate statements fix the draw order; calls written as constructor arguments could run in
  // any order.
  double a = g.next();
  double b = g.next();
  double c = g.next();
  Vector v(c, b, a);
  v.normalize();
  return v;
}

}  // namespace GeomUtil
