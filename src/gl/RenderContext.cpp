/*
 * Ties a context record to its group's thread rule; the check itself claims, so asking on an
 * unowned group makes the calling thread its render thread.
 */
#include "gl/RenderContext.h"

#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"

namespace gl {

bool RenderContext::claimForThisThread() const {
  if (!surface_) return true;
  SharedContext* const group = surface_->group().get();
  return !group || group->claimRenderThread();
}

void RenderContext::requireRenderThread() const {
  if (!claimForThisThread()) {
    throw WrongThreadError(
        "A GL context was made current on a thread that is not the render thread of its context "
        "group");
  }
}

}  // namespace gl
