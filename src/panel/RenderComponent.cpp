/*
 * Stores a component's bounds and visible flag, and notifies listeners just when the value
 * differs.
 */
#include "panel/RenderComponent.h"

namespace panel {

void ARenderComponent::setBounds(gl::RenderSurface* /*surface*/, const IntRect& bounds) {
  if (bounds == bounds_) return;
  bounds_ = bounds;
  modified(0);
}

void ARenderComponent::setVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  modified(0);
}

}  // namespace panel
