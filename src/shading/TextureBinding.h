#pragma once

// What the material programs need of a material's textures, and nothing
// more: binding one to the 2D target, its alpha coverage per channel and
// whether it was asked for as an intensity texture. Without an installed
// binding the programs use the textures' own interface (render::ITexture):
// bind, coverage with no surface, and the requested format.

#include <memory>

namespace render {
class ITexture;
}  // namespace render

namespace gl {
class RenderSurface;
}  // namespace gl

namespace shading {

using render::ITexture;

class ITextureBinding {
 public:
  // How a texture channel's alpha (or value) splits its texels.
  enum Coverage : int { Opaque = 0, Translucent = 1, Mixed = 2 };

  virtual ~ITextureBinding() = default;
  // Binds the texture to GL_TEXTURE_2D of the surface's current context,
  // uploading it first when needed; false when it cannot be bound.
  virtual bool bind2D(ITexture& texture, gl::RenderSurface& surface) = 0;
  // Coverage of channel 0 (red) to 3 (alpha): all texels at least 1,
  // all below 1, or some of each.
  virtual Coverage alphaCoverage(ITexture& texture, int channel) = 0;
  // The texture's requested format is the intensity format.
  virtual bool isIntensity(const ITexture& texture) = 0;
};

// Installs the binding (not owned; it must outlive every drawing); null
// removes it.
void setTextureBinding(ITextureBinding* binding);
ITextureBinding* textureBinding();

}  // namespace shading
