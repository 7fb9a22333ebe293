#include "panel/LayoutManager.h"

#include <algorithm>

namespace panel {

ALayoutManager::~ALayoutManager() {
  for (const Entry& entry : entries_) listen(entry.component.get(), false);
}

void ALayoutManager::listen(gl::IRenderComponent* component, bool on) {
  auto* source = dynamic_cast<Modifiable*>(component);
  if (!source) return;
  if (on) {
    source->addListener(this);
  } else {
    source->removeListener(this);
  }
}

HearingCheck ALayoutManager::add(const std::shared_ptr<gl::IRenderComponent>& component,
                                 const std::shared_ptr<ILayoutConstraint>& constraint) {
  if (!component) return {};
  if (const HearingCheck check = checkHearing(*this, dynamic_cast<Modifiable*>(component.get()));
      !check) {
    return check;
  }
  remove(component.get());
  entries_.push_back({component, constraint});
  listen(component.get(), true);
  modified(0);
  return {};
}

void ALayoutManager::remove(const gl::IRenderComponent* component) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    return entry.component.get() == component;
  });
  if (it != entries_.end()) {
    const std::shared_ptr<gl::IRenderComponent> keep = it->component;
    listen(keep.get(), false);
    entries_.erase(it);
  }
  modified(0);
}

void ALayoutManager::removeAll() {
  for (const Entry& entry : entries_) listen(entry.component.get(), false);
  entries_.clear();
}

std::shared_ptr<ALayoutManager::ILayoutConstraint> ALayoutManager::constraintOf(
    const gl::IRenderComponent* component) const {
  for (const Entry& entry : entries_) {
    if (entry.component.get() == component) return entry.constraint;
  }
  return nullptr;
}

void ALayoutManager::place(gl::RenderSurface* surface, gl::IRenderComponent& component,
                           const IntRect& rect) {
  component.setBounds(surface, rect);
  if (auto* container = dynamic_cast<gl::IRenderPanel*>(&component)) container->update();
}

}  // namespace panel
