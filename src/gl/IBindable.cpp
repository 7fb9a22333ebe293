#include "gl/IBindable.h"

#include "gl/RenderSurface.h"

namespace gl {

bool IBindable::bind(RenderSurface* surface) {
  onBind(surface ? surface->sharedContext() : nullptr);
  surface_ = surface;
  return true;
}

void IBindable::unbind(SharedContext* group) {
  if (surface_ && surface_->sharedContext() == group) surface_ = nullptr;
}

}  // namespace gl
