/*
 * Sets up drawing in pixel coordinates and redirects drawing into another framebuffer, undoing
 * both afterwards. beginOverlay2D pushes the matrices and lets a camera such as Camera2D replace
 * them, and endOverlay2D pops them, so the two calls must pair. FramebufferScope does the same for
 * framebuffer and viewport through its constructor and destructor.
 */
#include "panel/Overlay2D.h"

#include "core/text/Log.h"
#include "gl/RenderSurface.h"

#include <exception>

namespace panel {

bool Camera2D::bind(gl::RenderSurface* /*surface*/) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(x_, x_ + width_, y_, y_ + height_, near_, far_);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  return true;
}

void beginOverlay2D(Overlay2DScope& scope, gl::IBindable* camera, gl::RenderSurface* surface) {
  // The attribute scope is opened before the first glMatrixMode, so it holds the caller's matrix
  // mode.
  scope.transform.emplace(GL_TRANSFORM_BIT, 0);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (!camera) return;
  try {
    camera->bind(surface);
  } catch (...) {
    // A camera that throws gets its matrices popped here, so the caller must not call endOverlay2D
    // after an exception.
    endOverlay2D(scope);
    throw;
  }
}

void endOverlay2D(Overlay2DScope& scope) {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  // Released last, because the glMatrixMode calls above change the mode it restores.
  scope.transform.reset();
}

FramebufferScope::FramebufferScope(gl::RenderSurface* surface,
                                   const std::shared_ptr<surface::GLIFramebuffer>& framebuffer,
                                   const std::optional<IntRect>& viewport) {
  if (!surface || !framebuffer) return;
  const std::shared_ptr<surface::GLIFramebuffer> current = surface->framebuffer();
  if (current) current->unbindFrom(surface);
  bound_ = framebuffer->bind(surface);
  if (!bound_) {
    // surface_ is still null on this path, which makes the destructor return at once.
    if (current) current->bind(surface);
    return;
  }
  surface_ = surface;
  previous_ = current;
  framebuffer_ = framebuffer;
  surface->setFramebuffer(framebuffer);
  previousViewport_ = surface->viewport(0);
  if (viewport) {
    surface->setViewport(*viewport, {1.0, 1.0});
    return;
  }
  // Going from 800 × 600 to 400 × 300 gives sx = sy = 0.5.
  const auto [newWidth, newHeight] = framebuffer->size();
  const auto [oldWidth, oldHeight] = previous_ ? previous_->size() : surface::Size2{0, 0};
  // A previous framebuffer without a size leaves the viewport unscaled.
  const double sx = oldWidth > 0 ? static_cast<double>(newWidth) / oldWidth : 1.0;
  const double sy = oldHeight > 0 ? static_cast<double>(newHeight) / oldHeight : 1.0;
  surface->setViewport(previousViewport_, {sx, sy});
}

FramebufferScope::~FramebufferScope() {
  if (!surface_ || !previous_ || !bound_ || !framebuffer_) return;
  try {
    framebuffer_->unbindFrom(surface_);
    surface_->setFramebuffer(previous_);
    previous_->bind(surface_);
    surface_->setViewport(previousViewport_, {1.0, 1.0});
  } catch (const std::exception& e) {
    logFormat(LogSeverity::error, "FramebufferScope: %s", e.what());
  } catch (...) {
    logMessage(LogSeverity::error, "FramebufferScope: unknown exception");
  }
  previous_.reset();
  framebuffer_.reset();
}

}  // namespace panel
