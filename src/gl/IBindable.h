#pragma once

namespace gl {

// Attachment to a render surface: bind remembers the surface a thing draws
// on, after onBind has had the chance to set up what it needs in the
// surface's context group.

class RenderSurface;
class SharedContext;

class IBindable {
 public:
  virtual ~IBindable() = default;

  // Calls onBind with the surface's context group, then remembers the
  // surface. Render components draw here.
  virtual bool bind(RenderSurface* surface);
  virtual void onBind(SharedContext* /*group*/) {}
  // Forgets the bound surface when it belongs to the group.
  virtual void unbind(SharedContext* group);

  // Not owned; null until bound.
  RenderSurface* boundSurface() const { return surface_; }

 private:
  RenderSurface* surface_ = nullptr;
};

}  // namespace gl
