#pragma once

#include <memory>

#include "gl/GLExtensions.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"

namespace surface::detail {

using FramebufferEntryPoints = decltype(gl::GLExtensions::ARB_framebuffer_object);

// The framebuffer-object entry points of an extension table, null without
// them.
inline const FramebufferEntryPoints* fboOf(const std::shared_ptr<gl::GLExtensions>& extensions) {
  if (!extensions || !extensions->ARB_framebuffer_object.available) return nullptr;
  return &extensions->ARB_framebuffer_object;
}

// Those of a context group's table, null without a group.
inline const FramebufferEntryPoints* fboOf(const gl::SharedContext* group) {
  return group ? fboOf(group->glExtensions()) : nullptr;
}

// Those of a surface's table, null without a surface.
inline const FramebufferEntryPoints* fboOf(const gl::RenderSurface* surface) {
  return surface ? fboOf(surface->glExtensions()) : nullptr;
}

}  // namespace surface::detail
