#pragma once

// A render surface on a GLX pbuffer of its own, for the benchmarks that draw
// or upload (run them under a display: Xvfb works).

#include <memory>

#include "gl/GLExtensions.h"
#include "gl/RenderSurface.h"
#include "gl/Resource.h"
#include "gl/platform/Glx.h"

class BenchSurface : public gl::RenderSurface {
 public:
  // A surface given `share` shares its objects and joins its context group.
  explicit BenchSurface(int size = 256, const BenchSurface* share = nullptr) {
    gl::glx::ConfigRequest request;
    request.doubleBuffer = true;
    context_ = gl::glx::GlxContext::createPbuffer(size, size, request,
                                                  share ? share->context_.get() : nullptr);
    if (context_ && share) shareGroupWith(*share);
    if (context_ && context_->makeCurrent()) {
      extensions_ = std::make_shared<gl::GLExtensions>(*this);
      updateGLInfo();
      context_->makeCurrent();
    }
  }
  ~BenchSurface() override { makePrivateGroup(); }
  // False when no context could be made current.
  bool ok() const { return extensions_ != nullptr; }
  bool makeCurrent() override { return context_ && context_->makeCurrent(); }
  bool makeCurrentForRelease() override { return context_ && context_->makeCurrentForRelease(); }
  std::shared_ptr<gl::GLExtensions> glExtensions() const override { return extensions_; }
  gl::RenderContext* renderContext() const override { return context_.get(); }
  gl::ResourcePool* resources() override { return &resources_; }

 private:
  std::unique_ptr<gl::glx::GlxContext> context_;
  std::shared_ptr<gl::GLExtensions> extensions_;
  gl::ResourcePool resources_;
};
