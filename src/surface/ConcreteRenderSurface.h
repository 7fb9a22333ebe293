#pragma once

// The render surface that owns a real GL context: the common base of window
// and pbuffer surfaces. It holds what belongs to one context (extension
// tables, default framebuffer, actual pixel format, size and viewport,
// properties, the resources made on the context) and runs the frame cycle:
// lay out the root panel, make the context current, count the frame, set
// viewport and scissor, draw the panel, present. The kinds make the context
// current, present and call initContextObjects once their context exists
// and releaseContextObjects before it goes.

#include <memory>
#include <optional>

#include "gl/RenderSurface.h"
#include "gl/Resource.h"

namespace surface {

class ConcreteRenderSurface : public gl::RenderSurface {
 public:
  ConcreteRenderSurface();
  ~ConcreteRenderSurface() override;

  std::shared_ptr<gl::GLExtensions> glExtensions() const override { return glExtensions_; }
  std::shared_ptr<gl::GLXExtensions> glxExtensions() const override { return glxExtensions_; }
  gl::ResourcePool* resources() override { return &resources_; }
  // Intersects the rectangle with the current render rectangle; when they
  // overlap, enables the scissor test on the intersection and sets the
  // viewport to the rectangle, both scaled. False outside a render or when
  // they do not overlap.
  bool setViewport(const IntRect& rect, const std::pair<double, double>& scale) override;
  // The depth at the pixel, from the front buffer of a single-buffered
  // surface, else the back buffer; 1.0 (the far plane) whenever it cannot
  // be read: not ready, outside the surface, the context cannot be made
  // current, or GL refuses the read.
  float readDepth(unsigned x, unsigned y) override;
  gl::PixelFormatSpec pixelFormat() const override { return pixelFormat_; }
  void setFramebuffer(const std::shared_ptr<GLIFramebuffer>& framebuffer) override {
    framebuffer_ = framebuffer;
  }
  std::shared_ptr<GLIFramebuffer> framebuffer() const override { return framebuffer_; }
  Size size(int /*selector*/) const override { return size_; }
  bool setSize(int /*selector*/, const Size& size) override {
    size_ = size;
    return true;
  }
  IntRect viewport(int /*kind*/) const override { return viewport_; }
  std::shared_ptr<gl::rendersurface::Properties> properties() const override { return properties_; }
  bool needsTiling() const override { return false; }
  // Not ready or the context cannot be made current: false, nothing drawn.
  // Otherwise draws the root panel inside the rectangle and presents (while
  // swap-after-render is set). The render rectangle and the render stack
  // are as before when it returns, also when drawing throws.
  bool render(const IntRect& rect) override;

  bool isReady() const { return ready_; }
  // The render rectangle of the frame being drawn.
  const std::optional<IntRect>& renderRect() const { return renderRect_; }

 protected:
  // The context exists: loads the extension tables, makes the default
  // framebuffer, reads the actual pixel format and stores the driver record
  // in the group.
  void initContextObjects();
  // The context is about to go: releases the resources made on it and
  // leaves any shared group for a private one.
  void releaseContextObjects();

 private:
  std::optional<IntRect> renderRect_;
  std::shared_ptr<gl::rendersurface::Properties> properties_;
  gl::ResourcePool resources_;
  bool ready_ = false;
  Size size_{0, 0};
  IntRect viewport_{};
  std::shared_ptr<gl::GLExtensions> glExtensions_;
  std::shared_ptr<gl::GLXExtensions> glxExtensions_;
  std::shared_ptr<GLIFramebuffer> framebuffer_;
  gl::PixelFormatSpec pixelFormat_;
};

// The pixel format of a GLX configuration.
gl::PixelFormatSpec pixelFormatOf(const gl::RenderContext* context);

}  // namespace surface
