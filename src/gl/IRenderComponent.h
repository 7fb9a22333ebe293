#pragma once

// What a render surface needs of the components it draws: a component is
// placed in surface pixels and drawn by IBindable::bind; a panel is a
// component that lays out components of its own. The panels themselves live
// above this folder; a surface gets its root panel from the factory they
// install.

#include <climits>
#include <cstdint>
#include <memory>
#include <utility>

#include "gl/IBindable.h"
#include "themath/IntRect.h"

namespace gl {

struct FramebufferRequest;

class IRenderComponent : public IBindable {
 public:
  using SizePair = std::pair<std::int32_t, std::int32_t>;

  ~IRenderComponent() override = default;

  virtual void setBounds(RenderSurface* surface, const IntRect& bounds) = 0;
  virtual IntRect bounds() const = 0;

  // (−1, −1): no preference.
  virtual SizePair preferredSize() const { return {-1, -1}; }
  virtual SizePair maxSize() const { return {INT_MAX, INT_MAX}; }
  virtual SizePair minSize() const { return {INT_MIN, INT_MIN}; }
  virtual void setVisible(bool /*visible*/) {}
  virtual bool isVisible() const { return true; }
  // Adds what the component needs of its panel's off-screen framebuffer.
  virtual void requestFramebuffer(FramebufferRequest& /*request*/) {}
};

class IRenderPanel : public IRenderComponent {
 public:
  ~IRenderPanel() override = default;

  // Lays the panel's components out inside its bounds.
  virtual void update() = 0;
};

// Makes the root panel of every new surface; a surface made while none is
// installed starts without one.
using RootPanelFactory = std::shared_ptr<IRenderPanel> (*)();
void setRootPanelFactory(RootPanelFactory factory);
RootPanelFactory rootPanelFactory();

}  // namespace gl
