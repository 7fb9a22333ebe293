#pragma once

// Stacks components over each other, each sized as a fraction of the panel
// and aligned to a side or centred.

#include <memory>

#include "panel/LayoutManager.h"

namespace panel {

class OverlayLayoutConstraints : public ALayoutManager::ILayoutConstraint {
 public:
  // Flags: 1 square (both fractions of the smaller side); 2 align top
  // (unless 4), 4 bottom; 8 left, 0x10 right (unless 8). Centred without.
  enum Flags : int { kSquare = 1, kTop = 2, kBottom = 4, kLeft = 8, kRight = 0x10 };

  OverlayLayoutConstraints(int flags, float widthFraction, float heightFraction)
      : widthFraction(widthFraction), heightFraction(heightFraction), flags(flags) {}

  float widthFraction;
  float heightFraction;
  int flags;
};

class OverlayLayout : public ALayoutManager {
 public:
  OverlayLayout() = default;
  // Stops hearing its components before any part of it is destroyed: a
  // notice on another thread may be calling it until then.
  ~OverlayLayout() override { removeAll(); }
  OverlayLayout(const OverlayLayout&) = delete;
  OverlayLayout& operator=(const OverlayLayout&) = delete;

  using ALayoutManager::add;
  HearingCheck add(const std::shared_ptr<gl::IRenderComponent>& component, int flags,
                   float widthFraction, float heightFraction);

  gl::IRenderComponent::SizePair preferredSize() const override { return {-1, -1}; }
  void layout(gl::RenderSurface* surface, const IntRect& rect) override;
};

}  // namespace panel
