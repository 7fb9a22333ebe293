/*
 * Notifies listeners of real visibility changes only, after storing the value, and computes bounds
 * through growBounds.
 */
#include "themath/Object3D.h"

void Object3D::setVisible(bool visible) {
  const unsigned char value = visible ? 1 : 0;
  if (value == visible_) return;
  visible_ = value;
  modified(kVisibilityChanged);
}

themath::BoundingBox3<double> Object3D::getBounds() const {
  themath::BoundingBox3<double> box;
  growBounds(box);
  return box;
}
