/*
 * Holds the two shared objects a new record starts with, both kept as Gl-stage services: the
 * region service is given a factory, the buffer service none.
 */
#include "render/RenderInfo.h"

namespace render {

#include "core/util/Runtime.h"

namespace irenderable {

const std::shared_ptr<Region>& noClipRegion() {
  static constinit runtime::Service<std::shared_ptr<Region>> region(runtime::Stage::Gl);
  return region.get([] { return new std::shared_ptr<Region>(std::make_shared<Region>()); });
}

std::shared_ptr<ClipPlaneBuffer>& defaultClipPlaneBuffer() {
  static constinit runtime::Service<std::shared_ptr<ClipPlaneBuffer>> buffer(runtime::Stage::Gl);
  return buffer.get();
}

}  // namespace irenderable

}  // namespace render
