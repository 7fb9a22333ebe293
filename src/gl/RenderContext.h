#pragma once

#include <stdexcept>

namespace gl {

class RenderSurface;

// A GL context made current on a thread that is not the render thread of
// its context group. The JNI boundary hands it to Java as
// IllegalStateException.
class WrongThreadError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Base of the window-system context records a surface draws with. The GLX
// record of the platform layer derives from it; code that needs the
// window-system side asks for that type and treats any other as absent.
//
// The record knows the surface that draws with it, and through it the
// surface's context group: only the group's render thread may make the
// context current (SharedContext::claimRenderThread).
class RenderContext {
 public:
  virtual ~RenderContext() = default;

  // The surface that draws with this context; not owned. A record without
  // one (or whose surface is between groups) is not checked.
  void setSurface(const RenderSurface* surface) { surface_ = surface; }
  const RenderSurface* surface() const { return surface_; }

  // Whether the calling thread may make the context current: the render
  // thread of the surface's group, or any thread while the group has none
  // (it then becomes the group's render thread).
  bool claimForThisThread() const;
  // The same check, throwing WrongThreadError when it fails.
  void requireRenderThread() const;

 protected:
  RenderContext() = default;
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

 private:
  const RenderSurface* surface_ = nullptr;
};

}  // namespace gl
