#pragma once

// An off-screen surface: a GLX pbuffer with a GL context of its own, made
// from a parent surface that has a context (a window, or another pbuffer
// that passes the request on to its parent). It may share objects with the
// parent and then joins the parent's context group. It is also a shared
// resource of the parent's group, so that group releases it with its other
// shared resources when its last surface leaves.

#include <memory>
#include <optional>

#include "gl/Resource.h"
#include "surface/ConcreteRenderSurface.h"
#include "surface/GLRenderContext.h"

namespace surface {

class PBuffer : public ConcreteRenderSurface, public gl::Resource {
 public:
  // Not ready, no pbuffer yet; `parent` is not owned.
  explicit PBuffer(gl::RenderSurface* parent);
  ~PBuffer() override;

  // Makes the pbuffer and its context (a pbuffer made before is released
  // first). `size` is the size asked for; with `largest` the driver may
  // give a smaller one, which the surface then takes, else a different size
  // fails. A texture binding cannot be served here (GLX has no pbuffer
  // textures): it fails. False, with the surface as it was, on any failure.
  // When the pbuffer's own context was current, its new context is current
  // after.
  bool create(const Size& size, bool largest, const gl::PixelFormatSpec& request,
              const std::optional<gl::PBufferTextureBinding>& binding, bool share);
  // Releases the pbuffer and its context when `group` is the group that
  // lists it (or it is listed nowhere); the surface is then not ready.
  void release(gl::SharedContext* group);

  gl::RenderSurface* parent() const { return parent_; }
  GLRenderContext& record() const { return *record_; }

  bool makeCurrent() override;
  bool makeCurrentForRelease() override;
  gl::RenderContext* renderContext() const override { return record_.get(); }
  bool swapBuffers() override { return false; }
  void setSwapInterval(int /*interval*/) override {}
  int swapInterval() override { return 1; }
  std::shared_ptr<PBuffer> createPBuffer(const Size& size, bool largest,
                                         const gl::PixelFormatSpec& request,
                                         const std::optional<gl::PBufferTextureBinding>& binding,
                                         bool share) override;

  // The group's release of its shared resources releases the pbuffer.
  void detach(gl::SharedContext* group) override;

 private:
  // The steps of create, with the parent current.
  bool makeSurface(const Size& size, bool largest, const gl::PixelFormatSpec& request,
                   const std::optional<gl::PBufferTextureBinding>& binding, bool share);
  // Releases the context objects and the pbuffer; the record is emptied.
  void releaseSurface();

  gl::RenderSurface* parent_;
  std::unique_ptr<GLRenderContext> record_;
  bool releasing_ = false;
};

}  // namespace surface
