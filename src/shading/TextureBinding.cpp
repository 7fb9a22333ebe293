/*
 * Gives the material programs one process-wide access point to texture operations, falling back to
 * an object that forwards to the texture itself while nothing is installed.
 */
#include "shading/TextureBinding.h"

#include <atomic>
#include <cstdint>

#include "render/ITexture.h"

namespace shading {

namespace {

// The texture format code of an intensity texture.
constexpr std::int32_t kIntensityFormat = 2;

// The binding through the textures' own interface.
class OwnTextureBinding final : public ITextureBinding {
 public:
  bool bind2D(ITexture& texture, gl::RenderSurface& surface) override {
    return texture.bind(&surface);
  }
  Coverage alphaCoverage(ITexture& texture, int channel) override {
    // A negative channel counts as opaque without asking the texture.
    if (channel < 0) return Opaque;
    // The cast relies on the texture's coverage codes matching the enum's values 0, 1 and 2.
    return static_cast<Coverage>(
        texture.getAlphaCoverage(nullptr, static_cast<std::uint64_t>(channel), false));
  }
  bool isIntensity(const ITexture& texture) override {
    return texture.internalFormat(nullptr) == kIntensityFormat;
  }
};

OwnTextureBinding gOwnBinding;
// Atomic, so installing and reading may happen on different threads; it does not keep the binding
// alive.
std::atomic<ITextureBinding*> gBinding{nullptr};

}  // namespace

void setTextureBinding(ITextureBinding* binding) {
  gBinding.store(binding);
}

ITextureBinding* textureBinding() {
  ITextureBinding* installed = gBinding.load();
  return installed != nullptr ? installed : &gOwnBinding;
}

}  // namespace shading
