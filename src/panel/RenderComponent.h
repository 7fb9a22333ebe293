#pragma once

// The base of the concrete render components: bounds given by the layout,
// a visible flag, the size defaults of "no preference", and change notices
// (flags 0) when bounds or visibility change, which the layout holding the
// component relays to its panel.

#include "core/notify/Modifiable.h"
#include "gl/IRenderComponent.h"

namespace panel {

class ARenderComponent : public gl::IRenderComponent, public Modifiable {
 public:
  ARenderComponent() = default;
  ~ARenderComponent() override = default;
  ARenderComponent(const ARenderComponent&) = delete;
  ARenderComponent& operator=(const ARenderComponent&) = delete;

  // Stores a changed rectangle and notifies; the surface is not kept.
  void setBounds(gl::RenderSurface* surface, const IntRect& bounds) override;
  IntRect bounds() const override { return bounds_; }
  void setVisible(bool visible) override;
  bool isVisible() const override { return visible_; }
  // Components add nothing by default.
  void requestFramebuffer(gl::FramebufferRequest& /*request*/) override {}

 private:
  IntRect bounds_{};
  bool visible_ = true;
};

}  // namespace panel
