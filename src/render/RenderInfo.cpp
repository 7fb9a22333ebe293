#include "render/RenderInfo.h"

namespace render {

namespace irenderable {

const std::shared_ptr<Region>& noClipRegion() {
  static const auto* region = new std::shared_ptr<Region>(std::make_shared<Region>());
  return *region;
}

std::shared_ptr<ClipPlaneBuffer>& defaultClipPlaneBuffer() {
  static auto* const buffer = new std::shared_ptr<ClipPlaneBuffer>;
  return *buffer;
}

}  // namespace irenderable

}  // namespace render
