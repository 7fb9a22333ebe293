#pragma once

// The box a bounds calculator grows: six values, the minima then the maxima,
// starting empty (largest minima, lowest maxima). Both tests of a grow are
// strict, so a NaN coordinate never changes the box.

#include "themath/BoundingBox3.h"

namespace scene {

template <class T>
struct BoundsCalculator : themath::BoundingBox3<T> {
  void reset() { static_cast<themath::BoundingBox3<T>&>(*this) = themath::BoundingBox3<T>(); }
  void addPoint(T x, T y, T z) {
    grow(x, x, this->minX, this->maxX);
    grow(y, y, this->minY, this->maxY);
    grow(z, z, this->minZ, this->maxZ);
  }
  // Each bound of the given box is compared on its own, so an empty box changes nothing.
  void addBox(const themath::BoundingBox3<T>& b) {
    grow(b.minX, b.maxX, this->minX, this->maxX);
    grow(b.minY, b.maxY, this->minY, this->maxY);
    grow(b.minZ, b.maxZ, this->minZ, this->maxZ);
  }

 private:
  static void grow(T low, T high, T& min, T& max) {
    if (high > max) max = high;
    if (low < min) min = low;
  }
};

}  // namespace scene
