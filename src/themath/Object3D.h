#pragma once

#include "core/notify/Modifiable.h"
#include "themath/BoundingBox3.h"
#include "themath/IObject.h"

#include <cstdint>

// A scene object: visible or hidden, with bounds in model space. Listeners
// hear of a change of visibility with flags kVisibilityChanged.
class Object3D : public IObject, public Modifiable {
 public:
  static constexpr uint32_t kVisibilityChanged = 4;

  virtual bool isVisible() const { return visible_ != 0; }
  virtual void setVisible(bool visible);
  // The object's bounds: the empty box grown by growBounds.
  virtual themath::BoundingBox3<double> getBounds() const;
  // Grows box by the object's bounds; an object without geometry leaves it.
  virtual void growBounds(themath::BoundingBox3<double>& /*box*/) const {}

 private:
  unsigned char visible_ = 1;
};
