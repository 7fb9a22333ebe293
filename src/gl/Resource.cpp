#include "gl/Resource.h"

#include "gl/MakeCurrentScope.h"
#include "gl/RenderSurface.h"
#include "gl/SharedContext.h"

namespace gl {

Resource::~Resource() {
  if (!owner_) return;
  if (shared_) {
    owner_->erase(this);
  } else if (RenderSurface* surface = owner_->findSurfaceOwning(this)) {
    if (ResourcePool* set = surface->resources()) set->erase(this);
  }
  owner_ = nullptr;
}

bool Resource::attach(SharedContext* group) {
  if (!group) return false;
  if (shared_) {
    group->insert(this);
  } else if (ResourcePool* set = group->currentResources()) {
    set->insert(this);
  }
  return true;
}

void Resource::detach(SharedContext* group) {
  if (!owner_ || owner_ != group) return;
  if (shared_) {
    group->erase(this);
  } else if (RenderSurface* surface = group->findSurfaceOwning(this)) {
    if (ResourcePool* set = surface->resources()) set->erase(this);
  }
  owner_ = nullptr;
}

bool Resource::isListedIn(const SharedContext* group) const {
  if (!group) return false;
  return shared_ ? group->contains(this) : group->anySurfaceHolds(this);
}

bool Resource::ensureCreated(SharedContext* group, bool force, bool* created) {
  if (created) *created = false;
  if (!group) return false;
  if (!force && owner_ == group && isListedIn(group)) return true;
  if (!shared_ && !group->currentResources()) return false;
  if (shared_ && !group->activeSurface()) return false;
  if (owner_) detach(owner_);
  if (!attach(group) || !isListedIn(group)) return false;
  owner_ = group;
  if (created) *created = true;
  return true;
}

bool Resource::releaseFrom(SharedContext* group) {
  if (!group || group != owner_ || !isListedIn(group)) return false;
  detach(group);
  return true;
}

bool GLResource::create(SharedContext* group) {
  if (!group || !group->makeCurrent()) return false;
  std::uint32_t made = kNoName;
  if (!genName(group, &made)) return false;
  name_ = made;
  return Resource::attach(group);
}

void GLResource::release(SharedContext* group) {
  if (!group || group != owner()) return;
  if (hasName()) {
    RenderSurface* surface = isShared() ? group->activeSurface() : group->findSurfaceOwning(this);
    if (surface) {
      MakeCurrentScope scope(*surface, MakeCurrentScope::forRelease);
      if (scope.made) deleteName(group, name_);
    }
  }
  name_ = kNoName;
  Resource::detach(group);
}

}  // namespace gl
