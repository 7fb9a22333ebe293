/*
 * Records the surface a thing is bound to, once onBind has run.
 */
#include "gl/IBindable.h"

#include "gl/RenderSurface.h"

namespace gl {

bool IBindable::bind(RenderSurface* surface) {
  onBind(surface ? surface->sharedContext() : nullptr);
  surface_.store(surface, std::memory_order_relaxed);
  return true;
}

void IBindable::unbind(SharedContext* group) {
  RenderSurface* bound = boundSurface();
  if (bound && bound->sharedContext() == group) {
    // The exchange leaves alone a surface another thread bound since the load.
    surface_.compare_exchange_strong(bound, nullptr, std::memory_order_relaxed);
  }
}

}  // namespace gl
