#pragma once

// A concrete render surface on a GLX pbuffer of the test's Xvfb server, and
// small helpers of the surface tests.

#include <array>
#include <cstdint>
#include <memory>

#include <GL/gl.h>

#include "gl/platform/Glx.h"
#include "surface/ConcreteRenderSurface.h"

class PbufferTestSurface : public surface::ConcreteRenderSurface {
 public:
  // A surface given `share` shares its objects and joins its group.
  PbufferTestSurface(int width, int height, bool doubleBuffer,
                     const PbufferTestSurface* share = nullptr)
      : context_(gl::glx::GlxContext::createPbuffer(width, height, request(doubleBuffer),
                                                    share ? share->context_.get() : nullptr)) {
    context_->setSurface(this);
    if (share) shareGroupWith(*share);
    setSize(0, {width, height});
    initContextObjects();
  }
  ~PbufferTestSurface() override { releaseContextObjects(); }

  bool makeCurrent() override { return context_->makeCurrent(); }
  bool makeCurrentForRelease() override { return context_->makeCurrentForRelease(); }
  gl::RenderContext* renderContext() const override { return context_.get(); }
  bool swapBuffers() override { return context_->swapBuffers(); }

  gl::glx::GlxContext& context() const { return *context_; }
  // The context goes away as a destroyed pbuffer's would.
  void dropContext() { releaseContextObjects(); }

 private:
  static gl::glx::ConfigRequest request(bool doubleBuffer) {
    gl::glx::ConfigRequest r;
    r.doubleBuffer = doubleBuffer;
    // 24-bit colour: the server takes single-buffered copies of that depth.
    r.alphaBits = doubleBuffer ? 8 : 0;
    return r;
  }

  std::unique_ptr<gl::glx::GlxContext> context_;
};

// RGBA bytes of a pixel of the current read buffer.
inline std::array<int, 4> readRgba(int x, int y) {
  unsigned char rgba[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return {rgba[0], rgba[1], rgba[2], rgba[3]};
}
