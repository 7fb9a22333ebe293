#pragma once

// Drawing in pixel space and into another framebuffer: Camera2D is an
// orthographic camera for 2-D overlays; beginOverlay2D and endOverlay2D save
// and restore the fixed-function matrices around such drawing;
// FramebufferScope redirects drawing into a framebuffer for a block;
// isMultisampleTarget tells whether a texture holds several samples. All
// act on the current context of the surface being drawn.

#include <memory>
#include <optional>

#include "gl/GLStateScopes.h"
#include "gl/IBindable.h"
#include "surface/Framebuffer.h"
#include "themath/IntRect.h"

namespace panel {

class Camera2D : public gl::IBindable {
 public:
  Camera2D(double x, double y, double width, double height, double nearPlane, double farPlane)
      : x_(x), y_(y), width_(width), height_(height), near_(nearPlane), far_(farPlane) {}

  // Loads the projection glOrtho(x, x + width, y, y + height, near, far)
  // and an identity model-view; leaves the model-view matrix current.
  bool bind(gl::RenderSurface* surface) override;

 private:
  double x_;
  double y_;
  double width_;
  double height_;
  double near_;
  double far_;
};

// What beginOverlay2D keeps for endOverlay2D.
struct Overlay2DScope {
  std::optional<gl::GLAttribScope> transform;
};

// Saves the matrix mode and pushes both matrices, then binds the camera when
// one is given.
void beginOverlay2D(Overlay2DScope& scope, gl::IBindable* camera, gl::RenderSurface* surface);
// Pops both matrices and restores the matrix mode.
void endOverlay2D(Overlay2DScope& scope);

// Binds a framebuffer on a surface for a block, sets the viewport (the given
// rectangle, or the surface's viewport scaled to the framebuffer's size) and
// at its end binds the surface's previous framebuffer and viewport again.
// When the framebuffer cannot be bound, the previous one stays bound and the
// scope does nothing at its end.
class FramebufferScope {
 public:
  FramebufferScope(gl::RenderSurface* surface,
                   const std::shared_ptr<surface::GLIFramebuffer>& framebuffer,
                   const std::optional<IntRect>& viewport);
  ~FramebufferScope();
  FramebufferScope(const FramebufferScope&) = delete;
  FramebufferScope& operator=(const FramebufferScope&) = delete;

  bool bound() const { return bound_; }

 private:
  std::shared_ptr<surface::GLIFramebuffer> previous_;
  std::shared_ptr<surface::GLIFramebuffer> framebuffer_;
  IntRect previousViewport_{};
  gl::RenderSurface* surface_ = nullptr;
  bool bound_ = false;
};

// True for a framebuffer target with samples; false for anything else.
template <class Texture>
bool isMultisampleTarget(const Texture* texture) {
  const auto* target = dynamic_cast<const surface::IFramebufferTarget*>(texture);
  return target && target->samples() != 0;
}

}  // namespace panel
