#pragma once

// What a render panel needs of an off-screen framebuffer: its components
// and the renderables they draw add their needs to a request the panel
// gathers, and the panel draws them off screen when the request asks for
// more than the surface offers.

#include <array>
#include <cstdint>
#include <unordered_map>

namespace gl {

class RenderSurface;

struct FramebufferRequest {
  using Rgba = std::array<float, 4>;

  bool forceOffscreen = false;
  // Wanted sample count; 0 for none.
  std::uint64_t samples = 0;
  bool colorTexture = false;
  bool depthTexture = false;
  bool stencilTexture = false;
  bool floatDepth = false;
  bool linearDepth = false;
  // An entry asks for the keyed colour attachment and gives its clear colour.
  std::unordered_map<std::uint32_t, Rgba> clearColors;
  // 0 is read as 1.
  float scale = 0.0f;

  float effectiveScale() const { return scale == 0.0f ? 1.0f : scale; }
  // Every scalar field equal, the same keys with colours equal float by
  // float (so a NaN never matches), and the same effective scale.
  bool equals(const FramebufferRequest& other) const;
  bool differs(const FramebufferRequest& other) const { return !equals(other); }
};

// Whether drawing the request needs a framebuffer of its own: forced, more
// samples than the surface's pixel format has, float depth, a scale other
// than 1, any texture or keyed attachment, or linear depth.
bool needsOffscreen(const FramebufferRequest& request, const RenderSurface& surface);

}  // namespace gl
