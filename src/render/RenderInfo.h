#pragma once

// The records handed to renderables: PrepareInfo once per frame before any
// drawing, irenderable::RInfo for each pass. Containers change fields only
// in the copies they hand down; copies share the pointed-to objects.

#include "render/SceneRenderProps.h"
#include "themath/ConvexHull3.h"
#include "themath/Scalar.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace camera {
class Camera;
}  // namespace camera

namespace gl {
class RenderSurface;
template <class T>
class GLBuffer;
}  // namespace gl

namespace render {

class CameraContext;

namespace irenderable {

// The passes of a frame, in drawing order.
enum PassKind : uint32_t {
  FirstOpaquePass = 0,  // opaque faces, blending off
  OpaquePass = 1,       // opaque lines, points and overlays, blending off
  TranslucentPass = 2,  // everything with alpha below 1, blending on
};

// Lighting and material state apply in the two opaque passes only.
inline bool isShadedPass(uint32_t pass) {
  return pass == FirstOpaquePass || pass == OpaquePass;
}

using Region = themath::ConvexHull3<double>;

// The region without planes that a new record clips to: the whole space.
// One for the process, never changed and never destroyed.
const std::shared_ptr<Region>& noClipRegion();

using ClipPlaneBuffer = gl::GLBuffer<themath::Scalar4<float>>;
// The clip-plane buffer a new record holds, shared by every record. The
// slot is never destroyed, so no GL object is released during process exit;
// the GPU-buffer code fills it once, before the first frame.
std::shared_ptr<ClipPlaneBuffer>& defaultClipPlaneBuffer();

struct RInfo {
  gl::RenderSurface* surface = nullptr;
  std::shared_ptr<camera::Camera> camera;
  std::shared_ptr<CameraContext> cameraContext;
  float time = 0;
  uint32_t pass = FirstOpaquePass;
  // What renderables below cull against.
  std::shared_ptr<Region> viewRegion;
  // The clip region being drawn; 0 unless a multi-clip renderer sets it.
  uint64_t regionIndex = 0;
  // The renderer's properties.
  std::shared_ptr<SceneRenderProps> renderProps;
  // The properties in force for the object drawn; each new record its own
  // empty set, which a scene replaces in the copies it hands down.
  std::shared_ptr<SceneRenderProps> properties = std::make_shared<SceneRenderProps>();
  // Its planes are the clip planes of the material programs.
  std::shared_ptr<Region> clipRegion = noClipRegion();
  std::shared_ptr<gl::GLBuffer<themath::Scalar4<float>>> clipPlaneBuffer = defaultClipPlaneBuffer();

  std::size_t clipPlaneCount() const { return clipRegion ? clipRegion->planes.size() : 0; }

  // Replaces region and buffer, unless the region is the one held already.
  void setClipping(const std::shared_ptr<Region>& region,
                   const std::shared_ptr<gl::GLBuffer<themath::Scalar4<float>>>& buffer) {
    if (region == clipRegion) return;
    clipRegion = region;
    clipPlaneBuffer = buffer;
  }
};

}  // namespace irenderable

struct PrepareInfo {
  gl::RenderSurface* surface = nullptr;
  std::shared_ptr<camera::Camera> camera;
  float time = 0;
  std::shared_ptr<SceneRenderProps> renderProps = std::make_shared<SceneRenderProps>();
  std::shared_ptr<irenderable::Region> viewRegion;
  // One entry of each per clip region of the frame.
  std::shared_ptr<std::vector<std::shared_ptr<irenderable::Region>>> cullRegions =
      std::make_shared<std::vector<std::shared_ptr<irenderable::Region>>>();
  std::shared_ptr<std::vector<std::shared_ptr<irenderable::Region>>> clipRegions =
      std::make_shared<std::vector<std::shared_ptr<irenderable::Region>>>();
};

namespace irenderable {
using PrepareInfo = render::PrepareInfo;
}  // namespace irenderable

}  // namespace render
