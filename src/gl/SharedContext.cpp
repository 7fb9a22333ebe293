#include "gl/SharedContext.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "core/text/Log.h"
#include "gl/GLExtensions.h"
#include "gl/MakeCurrentScope.h"
#include "gl/RenderContext.h"
#include "gl/RenderSurface.h"
#include "render/MaterialPrograms.h"

namespace gl {

namespace {

std::atomic<std::uint64_t> lastGroupSerial{0};

}  // namespace

SharedContext::SharedContext()
    : glInfo_(std::make_unique<GLInfo>()),
      materialPrograms_(render::MaterialPrograms::make()),
      releases_(std::make_shared<GroupReleases>()),
      serial_(lastGroupSerial.fetch_add(1, std::memory_order_relaxed) + 1) {
  releases_->group = this;
}

SharedContext::~SharedContext() {
  // Resources dropped on other threads from now on find no group. Names
  // still pending died with the group's last context.
  const std::lock_guard lock(releases_->mutex);
  releases_->group = nullptr;
  releases_->pending.clear();
  for (Resource* resource : members()) {
    if (resource->owner_ == this) resource->owner_ = nullptr;
  }
  for (RenderSurface* surface : surfaces_) {
    ResourcePool* set = surface->resources();
    if (!set) continue;
    for (Resource* resource : set->members()) {
      if (resource->owner_ == this) resource->owner_ = nullptr;
    }
  }
}

// The members that change the surfaces hold the lock: a resource dropped on
// another thread looks for the surface that lists it.
bool SharedContext::addSurface(RenderSurface* surface) {
  const std::lock_guard lock(releases_->mutex);
  return surface && surfaces_.insert(surface).second;
}

bool SharedContext::hasSurface(const RenderSurface* surface) const {
  return surfaces_.count(const_cast<RenderSurface*>(surface)) != 0;
}

namespace {

// Whether the surface draws with a context of its own, not through another
// surface's.
bool ownsContext(const RenderSurface* surface) {
  const RenderContext* context = surface->renderContext();
  return context && context->surface() == surface;
}

}  // namespace

bool SharedContext::removeSurface(RenderSurface* surface) {
  const std::lock_guard lock(releases_->mutex);
  if (!hasSurface(surface)) return false;
  // The surface's context may hold pending names; it is still there.
  drainReleases();
  // The shared names live as long as a context of the group does. The
  // members left behind by the last surface with a context of its own draw
  // through its context (or have none), which is about to go: the names are
  // deleted now, in it.
  const bool lastContext = std::none_of(surfaces_.begin(), surfaces_.end(), [&](auto* member) {
    return member != surface && ownsContext(member);
  });
  if (lastContext) {
    RenderSurface* const current = std::exchange(current_, surface);
    releaseResources(*this);
    current_ = current;
  }
  surfaces_.erase(surface);
  if (current_ == surface) current_ = nullptr;
  return true;
}

void SharedContext::forgetSurface(RenderSurface* surface) {
  const std::lock_guard lock(releases_->mutex);
  surfaces_.erase(surface);
  if (current_ == surface) current_ = nullptr;
}

RenderSurface* SharedContext::activeSurface() const {
  if (current_) return current_;
  return surfaces_.empty() ? nullptr : *surfaces_.begin();
}

bool SharedContext::makeCurrent() {
  RenderSurface* surface = activeSurface();
  if (!surface || !surface->makeCurrent()) return false;
  drainReleases();
  return true;
}

std::thread::id SharedContext::ownerThread() const {
  const std::lock_guard lock(ownerMutex_);
  return ownerRecord_ ? ownerRecord_->id() : std::thread::id{};
}

std::shared_ptr<const ThreadRecord> SharedContext::renderThread() const {
  const std::lock_guard lock(ownerMutex_);
  return ownerRecord_;
}

void SharedContext::setRenderThread(std::shared_ptr<const ThreadRecord> thread) {
  const std::lock_guard lock(ownerMutex_);
  owner_.store(thread.get(), std::memory_order_release);
  ownerRecord_ = std::move(thread);
}

namespace {

// Whether a group whose render thread is `owner` is free for another thread.
bool freeForAnotherThread(const ThreadRecord* owner) {
  return !owner || (owner->ended() && !owner->endedWithContext());
}

}  // namespace

bool SharedContext::availableToThisThread() const {
  if (onOwnerThread()) return true;
  const std::lock_guard lock(ownerMutex_);
  return freeForAnotherThread(ownerRecord_.get());
}

bool SharedContext::claimRenderThread() {
  const std::shared_ptr<ThreadRecord>& self = ThreadRecord::self();
  if (owner_.load(std::memory_order_acquire) == self.get()) return true;
  const std::lock_guard lock(ownerMutex_);
  if (ownerRecord_ == self) return true;
  if (!freeForAnotherThread(ownerRecord_.get())) return false;
  if (ownerRecord_) {
    logMessage(LogSeverity::info,
               "The render thread of a context group has ended: the thread that made one of its "
               "contexts current takes the group over");
  }
  owner_.store(self.get(), std::memory_order_release);
  ownerRecord_ = self;
  return true;
}

void SharedContext::deferRelease(GLNameDeleter deleter, std::uint32_t name,
                                 RenderSurface* surface) {
  const std::lock_guard lock(releases_->mutex);
  releases_->pending.push_back({std::move(deleter), name, surface});
}

std::size_t SharedContext::pendingReleases() const {
  const std::lock_guard lock(releases_->mutex);
  return releases_->pending.size();
}

std::size_t SharedContext::drainReleases() {
  if (!onOwnerThread() || draining_) return 0;
  std::vector<GroupReleases::Pending> pending;
  {
    const std::lock_guard lock(releases_->mutex);
    pending.swap(releases_->pending);
  }
  if (pending.empty()) return 0;
  draining_ = true;
  std::size_t deleted = 0;
  // The shared names in one context, then each other name in its own.
  if (RenderSurface* active = activeSurface()) {
    MakeCurrentScope scope(*active, MakeCurrentScope::forRelease);
    for (const GroupReleases::Pending& entry : pending) {
      if (!entry.surface && scope.made && entry.deleter(this, entry.name)) ++deleted;
    }
  }
  for (const GroupReleases::Pending& entry : pending) {
    if (!entry.surface || !hasSurface(entry.surface)) continue;
    MakeCurrentScope scope(*entry.surface, MakeCurrentScope::forRelease);
    if (scope.made && entry.deleter(this, entry.name)) ++deleted;
  }
  draining_ = false;
  return deleted;
}

std::shared_ptr<GLExtensions> SharedContext::glExtensions() const {
  RenderSurface* surface = activeSurface();
  return surface ? surface->glExtensions() : nullptr;
}

bool SharedContext::supportsTextureCompression() const {
  const std::shared_ptr<GLExtensions> extensions = glExtensions();
  return extensions && extensions->EXT_texture_compression_s3tc.available;
}

std::shared_ptr<GLXExtensions> SharedContext::glxExtensions() const {
  RenderSurface* surface = activeSurface();
  return surface ? surface->glxExtensions() : nullptr;
}

ResourcePool* SharedContext::currentResources() const {
  RenderSurface* surface = activeSurface();
  return surface ? surface->resources() : nullptr;
}

RenderSurface* SharedContext::findSurfaceOwning(const Resource* resource) const {
  for (RenderSurface* surface : surfaces_) {
    const ResourcePool* set = surface->resources();
    if (set && set->contains(resource)) return surface;
  }
  return nullptr;
}

void SharedContext::releaseResources(const ResourcePool& set) {
  // Held through the walk, so that a resource dropped on another thread
  // meanwhile either waits or is off the list already.
  const std::lock_guard lock(releases_->mutex);
  for (Resource* resource : set.members()) {
    // An earlier release may have released this one too (a container and
    // its parts); only those still listed are released.
    if (resource->owner_ == this && resource->isListedIn(this)) resource->detach(this);
  }
}

bool SharedContext::releaseSurfaceResources(RenderSurface* surface) {
  if (!hasSurface(surface)) return false;
  if (ResourcePool* set = surface->resources()) releaseResources(*set);
  return true;
}

}  // namespace gl
