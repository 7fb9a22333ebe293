#pragma once

// What a render surface needs of the components it draws: a component is
// placed in surface pixels and drawn by IBindable::bind; a panel is a
// component that lays out components of its own. The panels themselves live
// above this folder.

#include "gl/IBindable.h"
#include "themath/IntRect.h"

namespace gl {

class IRenderComponent : public IBindable {
 public:
  ~IRenderComponent() override = default;

  virtual void setBounds(RenderSurface* surface, const IntRect& bounds) = 0;
  virtual IntRect bounds() const = 0;
};

class IRenderPanel : public IRenderComponent {
 public:
  ~IRenderPanel() override = default;

  // Lays the panel's components out inside its bounds.
  virtual void update() = 0;
};

}  // namespace gl
