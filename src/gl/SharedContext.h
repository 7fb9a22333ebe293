#pragma once

// A context group: the render surfaces whose GL contexts share objects, the
// pool of the resources they share, the group's driver record, the surface
// that drew last, the material programs and the pools of spare GPU buffers.
// Each surface holds the group by shared pointer; resources hold a raw
// owner pointer.
//
// Threads: a group belongs to one thread, its render thread: the first
// thread that makes one of its contexts current, or the one it is handed to
// with setOwnerThread. Once that thread has ended, the next thread that makes
// one of the group's contexts current takes the group over (unless the ended
// thread left a context current). Making the group's objects needs no
// context, so they may be made on any thread. Only the render thread makes
// the group's contexts current (the context records check it each time, in
// every build: RenderContext), draws, creates resources and uses its pools,
// driver record, material programs and buffer pools. Other threads may only
// drop resources: what they leave waits in the group's pending releases,
// under the group's lock with the pools' membership, until the render
// thread makes the group current (makeCurrent, RenderSurface::render) or a
// surface leaves, and the last surface to leave deletes them too.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "gl/GLInfo.h"
#include "gl/Resource.h"
#include "gl/ThreadRecord.h"

namespace render {
class MaterialPrograms;
}  // namespace render

namespace gl {

class GLExtensions;
class GLXExtensions;
class IGPUBuffer;
class RenderSurface;

// The part of a group other threads reach: its lock, which guards the
// membership of the group's pool and its surfaces' resource sets, and the
// GL names waiting for the group's thread. Resources keep it alive, so a
// resource dropped after its group is gone still finds the lock (and a null
// group).
struct GroupReleases {
  struct Pending {
    GLNameDeleter deleter;
    std::uint32_t name;
    // The surface whose context made a non-shared name; null for a shared
    // one.
    RenderSurface* surface;
  };

  std::recursive_mutex mutex;
  SharedContext* group = nullptr;
  std::vector<Pending> pending;
};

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

  // The group's number, 1, 2, 3 … in the order groups are made and never
  // given to another group: records kept beyond a group's life name it by
  // this, since a new group may get a dead one's address.
  std::uint64_t serial() const { return serial_; }
  // Expires when the group is destroyed: what keeps records per group
  // (gl/PerGroup.h) tells a dead group's from a live one's by it.
  std::weak_ptr<const void> lifetime() const { return lifetime_; }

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
  // Makes the active surface current and deletes the pending releases;
  // false without surfaces or when that fails.
  bool makeCurrent();

  // The render thread; the default id while no thread has made a context of
  // the group current.
  std::thread::id ownerThread() const;
  // Hands the group to another thread, before that thread uses it (the
  // default id leaves it to the next thread that makes it current).
  void setOwnerThread(std::thread::id thread) { setRenderThread(ThreadRecord::of(thread)); }
  // The record of the render thread (null while the group has none), and the
  // same hand-over by record: a group made for a surface keeps the render
  // thread of the group it left, ended or not.
  std::shared_ptr<const ThreadRecord> renderThread() const;
  void setRenderThread(std::shared_ptr<const ThreadRecord> thread);
  bool onOwnerThread() const {
    const ThreadRecord* self = ThreadRecord::find();
    return self && self == owner_.load(std::memory_order_acquire);
  }
  // Whether the calling thread may make the group's contexts current: it is
  // the render thread, the group has none, or its render thread has ended
  // leaving no context current. Claims nothing.
  bool availableToThisThread() const;
  // Whether the calling thread is the render thread; while the group has
  // none, or its render thread has ended leaving no context current, the
  // calling thread becomes it. Asked before each make-current.
  bool claimRenderThread();

  // The lock of the pools' membership and of the pending releases.
  std::recursive_mutex& mutex() const { return releases_->mutex; }
  const std::shared_ptr<GroupReleases>& releases() const { return releases_; }
  // Any thread: the name is deleted by the group's thread later.
  void deferRelease(GLNameDeleter deleter, std::uint32_t name, RenderSurface* surface);
  std::size_t pendingReleases() const;
  // On the owner thread (elsewhere nothing): deletes every pending name, a
  // shared one in a context of the active surface, another in that of the
  // surface that made it (skipped when it left the group: its context took
  // the name with it). Answers how many were deleted.
  std::size_t drainReleases();

  // The tables of the active surface; empty without surfaces.
  std::shared_ptr<GLExtensions> glExtensions() const;
  std::shared_ptr<GLXExtensions> glxExtensions() const;
  // Whether the group's active surface lists S3TC texture compression (the
  // compressed formats textures are given when they ask for compression).
  bool supportsTextureCompression() const;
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
  // The render thread's record, under its lock; owner_ is the same record
  // for the check of each make-current, which takes no lock.
  mutable std::mutex ownerMutex_;
  std::shared_ptr<const ThreadRecord> ownerRecord_;
  std::atomic<const ThreadRecord*> owner_{nullptr};
  std::shared_ptr<GroupReleases> releases_;
  const std::uint64_t serial_;
  const std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
  bool draining_ = false;
};

}  // namespace gl
