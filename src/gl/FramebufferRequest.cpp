/*
 * Compares two framebuffer requests and decides whether one needs more than a surface offers,
 * reading only the values passed in.
 */
#include "gl/FramebufferRequest.h"

#include "gl/RenderSurface.h"

namespace gl {

bool FramebufferRequest::equals(const FramebufferRequest& other) const {
  if (forceOffscreen != other.forceOffscreen || samples != other.samples ||
      colorTexture != other.colorTexture || depthTexture != other.depthTexture ||
      stencilTexture != other.stencilTexture || floatDepth != other.floatDepth ||
      linearDepth != other.linearDepth || clearColors.size() != other.clearColors.size()) {
    return false;
  }
  // The sizes are already equal, so finding each key of this map in the other proves the key sets
  // are the same without a reverse pass.
  for (const auto& [key, color] : clearColors) {
    const auto it = other.clearColors.find(key);
    if (it == other.clearColors.end()) return false;
    for (std::size_t i = 0; i < 4; ++i) {
      if (!(color[i] == it->second[i])) return false;
    }
  }
  return effectiveScale() == other.effectiveScale();
}

bool needsOffscreen(const FramebufferRequest& request, const RenderSurface& surface) {
  // A scale of 0 is read as 1, so neither asks for a framebuffer, while 0.5 or 2 does.
  return request.forceOffscreen || request.samples > surface.pixelFormat().samples ||
         request.floatDepth || (request.scale != 0.0f && request.scale != 1.0f) ||
         request.colorTexture || request.depthTexture || request.stencilTexture ||
         !request.clearColors.empty() || request.linearDepth;
}

}  // namespace gl
