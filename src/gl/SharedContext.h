#pragma once

// A context group: the render surfaces whose GL contexts share objects, the
// pool of the resources they share, the group's driver record, the surface
// that drew last, the material programs and the pools of spare GPU buffers.
// Each surface holds the group by shared pointer; resources hold a raw
// owner pointer. Used on the rendering thread only; nothing is locked.

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <unordered_map>

#include "gl/GLInfo.h"
#include "gl/Resource.h"

namespace render {
class MaterialPrograms;
}  // namespace render

namespace gl {

class GLExtensions;
class GLXExtensions;
class IGPUBuffer;
class RenderSurface;

class SharedContext : public ResourcePool {
 public:
  // Buffer-pool keys: camera transform uniform buffers, clip-plane uniform
  // buffers of the multi-clip renderer.
  static constexpr std::uint32_t kCameraTransformsPool = 0x0AAF8833;
  static constexpr std::uint32_t kClipPlanesPool = 0x098F7AB3;

  using BufferStack = std::deque<std::shared_ptr<IGPUBuffer>>;

  SharedContext();
  // Makes no GL call: the resources were released when the last surface
  // left. Resources still listed only forget this group.
  virtual ~SharedContext();
  SharedContext(const SharedContext&) = delete;
  SharedContext& operator=(const SharedContext&) = delete;

  // True when the surface was not a member before.
  bool addSurface(RenderSurface* surface);
  // False when the surface is not a member. The last surface to leave first
  // releases every shared resource, in its own context.
  bool removeSurface(RenderSurface* surface);
  // Removes the surface without releasing anything: for a surface whose
  // context is gone already.
  void forgetSurface(RenderSurface* surface);
  bool hasSurface(const RenderSurface* surface) const;
  const std::set<RenderSurface*>& surfaces() const { return surfaces_; }

  void setCurrentSurface(RenderSurface* surface) { current_ = surface; }
  RenderSurface* currentSurface() const { return current_; }
  // The current surface, else the first; null without surfaces.
  RenderSurface* activeSurface() const;
  // Makes the active surface current; false without surfaces or when that
  // fails.
  bool makeCurrent();

  // The tables of the active surface; empty without surfaces.
  std::shared_ptr<GLExtensions> glExtensions() const;
  std::shared_ptr<GLXExtensions> glxExtensions() const;
  // The resource set of the active surface; null without surfaces.
  ResourcePool* currentResources() const;
  // The first surface, in set order, whose resource set lists the resource.
  RenderSurface* findSurfaceOwning(const Resource* resource) const;
  bool anySurfaceHolds(const Resource* resource) const {
    return findSurfaceOwning(resource) != nullptr;
  }

  // Detaches every member of the set (copied first: detaching changes it).
  void releaseResources(const ResourcePool& set);
  // Releases the resources made on the surface's context; false when the
  // surface is not a member.
  bool releaseSurfaceResources(RenderSurface* surface);

  const GLInfo& glInfo() const { return *glInfo_; }
  void setGLInfo(const GLInfo& info) { *glInfo_ = info; }
  std::int32_t vendor() const { return glInfo_->vendorCode; }
  const std::shared_ptr<render::MaterialPrograms>& materialPrograms() const {
    return materialPrograms_;
  }
  // The stack for the key, made empty on first use.
  BufferStack& bufferPool(std::uint32_t key) { return bufferPools_[key]; }

 private:
  std::set<RenderSurface*> surfaces_;
  std::unique_ptr<GLInfo> glInfo_;
  RenderSurface* current_ = nullptr;
  std::shared_ptr<render::MaterialPrograms> materialPrograms_;
  std::unordered_map<std::uint32_t, BufferStack> bufferPools_;
};

}  // namespace gl
