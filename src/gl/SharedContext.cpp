#include "gl/SharedContext.h"

#include "gl/RenderSurface.h"
#include "render/MaterialPrograms.h"

namespace gl {

SharedContext::SharedContext()
    : glInfo_(std::make_unique<GLInfo>()),
      materialPrograms_(std::make_shared<render::MaterialPrograms>()) {}

SharedContext::~SharedContext() {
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

bool SharedContext::addSurface(RenderSurface* surface) {
  return surface && surfaces_.insert(surface).second;
}

bool SharedContext::hasSurface(const RenderSurface* surface) const {
  return surfaces_.count(const_cast<RenderSurface*>(surface)) != 0;
}

bool SharedContext::removeSurface(RenderSurface* surface) {
  if (!hasSurface(surface)) return false;
  if (surfaces_.size() == 1) releaseResources(*this);
  surfaces_.erase(surface);
  if (current_ == surface) current_ = nullptr;
  return true;
}

void SharedContext::forgetSurface(RenderSurface* surface) {
  surfaces_.erase(surface);
  if (current_ == surface) current_ = nullptr;
}

RenderSurface* SharedContext::activeSurface() const {
  if (current_) return current_;
  return surfaces_.empty() ? nullptr : *surfaces_.begin();
}

bool SharedContext::makeCurrent() {
  RenderSurface* surface = activeSurface();
  return surface && surface->makeCurrent();
}

std::shared_ptr<GLExtensions> SharedContext::glExtensions() const {
  RenderSurface* surface = activeSurface();
  return surface ? surface->glExtensions() : nullptr;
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
