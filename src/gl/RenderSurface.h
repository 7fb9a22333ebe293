#pragma once

// What the GL tables, the driver record and the scopes need of a drawing
// surface: making its context current, its extension table and its
// window-system context record.

#include <memory>

class GLExtensions;
class RenderContext;
class SharedContext;

class RenderSurface {
 public:
  virtual ~RenderSurface() = default;

  // Makes the surface's context current on the calling thread; false when
  // that failed (no context, or the window system refused).
  virtual bool makeCurrent() = 0;
  // The surface's GL extension table; empty when it has none.
  virtual std::shared_ptr<GLExtensions> glExtensions() const = 0;
  // The window-system context record; null when the surface has none.
  virtual RenderContext* renderContext() const = 0;
  // The context group whose GL objects the surface's context shares; null
  // when the surface belongs to none.
  virtual SharedContext* sharedContext() const { return nullptr; }
};
