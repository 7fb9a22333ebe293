/*
 * Places components on top of one another by computing, from its constraints, a rectangle for each
 * visible one inside the panel's and handing it to place.
 */
#include "panel/OverlayLayout.h"

#include <algorithm>
#include <cstdint>

namespace panel {

HearingCheck OverlayLayout::add(const std::shared_ptr<gl::IRenderComponent>& component, int flags,
                                float widthFraction, float heightFraction) {
  return add(component,
             std::make_shared<OverlayLayoutConstraints>(flags, widthFraction, heightFraction));
}

void OverlayLayout::layout(gl::RenderSurface* surface, const IntRect& rect) {
  // By index, each entry copied: placing a component may change the list
  // through its listeners.
  for (std::size_t i = 0; i < entries().size(); ++i) {
    const Entry entry = entries()[i];
    if (!entry.component->isVisible()) continue;
    const auto* c = dynamic_cast<const OverlayLayoutConstraints*>(entry.constraint.get());
    // An entry whose constraint is null or of another type gets flags 0 and fractions 1, so it
    // fills the whole rectangle.
    const int flags = c ? c->flags : 0;
    const float wf = c ? c->widthFraction : 1.0f;
    const float hf = c ? c->heightFraction : 1.0f;
    const float width = static_cast<float>(rect.width);
    const float height = static_cast<float>(rect.height);
    const float side = static_cast<float>(std::min(rect.width, rect.height));
    // With rect (10, 20, 400, 300), kSquare | kRight and both fractions 0.5, side is 300 and w = h
    // = 150; dx = 400 − 150 = 250 and dy = (300 − 150) / 2 = 75, so the bounds start at (260, 95).
    const float w = (flags & OverlayLayoutConstraints::kSquare ? side : width) * wf;
    const float h = (flags & OverlayLayoutConstraints::kSquare ? side : height) * hf;
    float dx = (width - w) * 0.5f;
    if (flags & OverlayLayoutConstraints::kLeft) {
      dx = 0.0f;
    } else if (flags & OverlayLayoutConstraints::kRight) {
      dx = width - w;
    }
    float dy = (height - h) * 0.5f;
    if (flags & OverlayLayoutConstraints::kBottom) {
      dy = 0.0f;
    } else if (flags & OverlayLayoutConstraints::kTop) {
      dy = height - h;
    }
    const IntRect bounds{toPixels(static_cast<float>(rect.x) + dx),
                         toPixels(static_cast<float>(rect.y) + dy), toPixels(w), toPixels(h)};
    place(surface, *entry.component, bounds);
  }
}

}  // namespace panel
