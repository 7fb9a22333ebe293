#pragma once

#include "core/notify/Modifiable.h"
#include "themath/BoundingBox3.h"
#include "themath/Faces3.h"
#include "themath/IObject.h"

#include <cstdint>
#include <vector>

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
  // Append the object's triangles and quadrilaterals, line segments and
  // points; an object without such geometry appends nothing.
  virtual void collectFaces(std::vector<themath::PolyFace3<double>>& /*faces*/) const {}
  virtual void collectSegments(std::vector<themath::Segment3<double>>& /*segments*/) const {}
  virtual void collectPoints(std::vector<themath::Scalar3<double>>& /*points*/) const {}

 private:
  unsigned char visible_ = 1;
};
