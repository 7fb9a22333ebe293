#include "shading/TextureBinding.h"

#include <atomic>

namespace shading {

namespace {

std::atomic<ITextureBinding*> gBinding{nullptr};

}  // namespace

void setTextureBinding(ITextureBinding* binding) {
  gBinding.store(binding);
}

ITextureBinding* textureBinding() {
  return gBinding.load();
}

}  // namespace shading
