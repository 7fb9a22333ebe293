#pragma once

#include <atomic>

namespace gl {

// Attachment to a render surface: bind remembers the surface a thing draws
// on, after onBind has had the chance to set up what it needs in the
// surface's context group.

class RenderSurface;
class SharedContext;

class IBindable {
 public:
  IBindable() = default;
  IBindable(const IBindable& other) : surface_(other.boundSurface()) {}
  IBindable& operator=(const IBindable& other) {
    surface_.store(other.boundSurface(), std::memory_order_relaxed);
    return *this;
  }
  virtual ~IBindable() = default;

  // Calls onBind with the surface's context group, then remembers the
  // surface. Render components draw here.
  virtual bool bind(RenderSurface* surface);
  virtual void onBind(SharedContext* /*group*/) {}
  // Forgets the bound surface when it belongs to the group.
  virtual void unbind(SharedContext* group);

  // Not owned; null until bound. The surface bound last: a scene object
  // drawn by the render threads of two groups at once is bound by both.
  RenderSurface* boundSurface() const { return surface_.load(std::memory_order_relaxed); }

 private:
  std::atomic<RenderSurface*> surface_{nullptr};
};

}  // namespace gl
