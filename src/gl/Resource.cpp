#include "gl/Resource.h"

#include "gl/MakeCurrentScope.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"

namespace gl {

Resource::~Resource() {
  // A walk of the group's pools on its own thread may meet this resource
  // until it is off them.
  if (!releases_) return;
  const std::lock_guard lock(releases_->mutex);
  SharedContext* const group = owner_;
  if (!group || releases_->group != group) return;
  if (shared_) {
    group->erase(this);
  } else if (RenderSurface* surface = group->findSurfaceOwning(this)) {
    if (ResourcePool* set = surface->resources()) set->erase(this);
  }
  owner_ = nullptr;
}

bool Resource::attach(SharedContext* group) {
  if (!group) return false;
  const std::lock_guard lock(group->mutex());
  if (shared_) {
    group->insert(this);
  } else if (ResourcePool* set = group->currentResources()) {
    set->insert(this);
  }
  return true;
}

void Resource::detach(SharedContext* group) {
  if (!group || owner_ != group) return;
  const std::lock_guard lock(group->mutex());
  if (shared_) {
    group->erase(this);
  } else if (RenderSurface* surface = group->findSurfaceOwning(this)) {
    if (ResourcePool* set = surface->resources()) set->erase(this);
  }
  owner_ = nullptr;
}

bool Resource::isListedIn(const SharedContext* group) const {
  if (!group) return false;
  const std::lock_guard lock(group->mutex());
  return shared_ ? group->contains(this) : group->anySurfaceHolds(this);
}

bool Resource::ensureCreated(SharedContext* group, bool force, bool* created) {
  if (created) *created = false;
  if (!group) return false;
  if (!force && owner_ == group && isListedIn(group)) return true;
  if (!shared_ && !group->currentResources()) return false;
  if (shared_ && !group->activeSurface()) return false;
  if (SharedContext* old = owner_) detach(old);
  if (!attach(group) || !isListedIn(group)) return false;
  releases_ = group->releases();
  owner_ = group;
  if (created) *created = true;
  return true;
}

bool Resource::releaseFrom(SharedContext* group) {
  if (!group || !releases_) return false;
  // The group is alive while its queue names it, and stays so while the
  // lock is held: its destructor takes the lock to clear the name.
  const std::lock_guard lock(releases_->mutex);
  if (releases_->group != group || group != owner_ || !isListedIn(group)) return false;
  detach(group);
  return true;
}

bool GLResource::create(SharedContext* group) {
  if (!group) return false;
  if (!group->makeCurrent()) return false;
  std::uint32_t made = kNoName;
  if (!genName(group, &made)) return false;
  name_ = made;
  return Resource::attach(group);
}

void GLResource::release(SharedContext* group) {
  if (!group || group != owner()) return;
  const std::lock_guard lock(group->mutex());
  if (hasName()) {
    if (!group->onOwnerThread()) {
      // A non-shared name made on no surface of the group died with its
      // context.
      RenderSurface* maker = isShared() ? nullptr : group->findSurfaceOwning(this);
      if (isShared() || maker) group->deferRelease(laterDeleter(), name_, maker);
    } else if (RenderSurface* surface =
                   isShared() ? group->activeSurface() : group->findSurfaceOwning(this)) {
      MakeCurrentScope scope(*surface, MakeCurrentScope::forRelease);
      if (scope.made) deleteName(group, name_);
    }
  }
  name_ = kNoName;
  Resource::detach(group);
}

}  // namespace gl
