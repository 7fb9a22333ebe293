#include "themath/RandomNumberGenerator.h"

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
  static RandomNumberGenerator* generator = [] {
    auto* g = new LiveRandomNumberGenerator;
    g->reset();
    return g;
  }();
  return *generator;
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
  double a = g.next();
  double b = g.next();
  double c = g.next();
  Vector v(c, b, a);
  v.normalize();
  return v;
}

}  // namespace GeomUtil
