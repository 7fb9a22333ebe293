#pragma once

// Something a renderer draws once per pass. Before each frame the owning
// renderer gives it its viewport and time and calls prepare once; then
// render once per pass in the order 0, 1, 2. render dispatches on the pass
// kind; a kind other than 0, 1 and 2 draws nothing.

#include "gl/IBindable.h"
#include "render/RenderInfo.h"
#include "themath/IntRect.h"
#include "themath/Object3D.h"

#include <memory>

namespace gl {

struct FramebufferRequest;

class IRenderable : public IBindable,
                    public Object3D,
                    public std::enable_shared_from_this<IRenderable> {
 public:
  ~IRenderable() override = default;

  // The viewport the owning renderer gives its objects before each frame.
  virtual void setViewport(RenderSurface* /*surface*/, const IntRect& /*viewport*/) {}
  // The frame time of the owning renderer's clock.
  virtual void setTime(float /*time*/) {}
  virtual bool bindTo(RenderSurface* surface) { return bind(surface); }
  // Adds what the object needs of the off-screen framebuffer of the panel
  // it is drawn in.
  virtual void requestFramebuffer(FramebufferRequest& /*request*/) {}
  // Called once per frame before any drawing; binds to the frame's surface.
  virtual bool prepare(const render::PrepareInfo& info) { return bind(info.surface); }
  virtual void render(const render::irenderable::RInfo& info) {
    switch (info.pass) {
      case render::irenderable::FirstOpaquePass:
        renderFirstOpaque(info);
        break;
      case render::irenderable::OpaquePass:
        renderOpaque(info);
        break;
      case render::irenderable::TranslucentPass:
        renderTranslucent(info);
        break;
      default:
        break;
    }
  }
  virtual bool renderFirstOpaque(const render::irenderable::RInfo& /*info*/) { return true; }
  virtual bool renderOpaque(const render::irenderable::RInfo& /*info*/) { return true; }
  virtual bool renderTranslucent(const render::irenderable::RInfo& /*info*/) { return true; }
};

}  // namespace gl
