/*
 * Keeps the ordered entries of a layout and the listener links to their components in step: an
 * entry is heard from its addition until its removal or the manager's destruction. Adding and
 * removing notify the manager's own listeners, while emptying the list is silent.
 */
#include "panel/LayoutManager.h"

#include <algorithm>

namespace panel {

ALayoutManager::~ALayoutManager() {
  for (const Entry& entry : entries_) listen(entry.component.get(), false);
}

void ALayoutManager::listen(gl::IRenderComponent* component, bool on) {
  // A component that is not Modifiable can still be held and placed, but its changes are not
  // heard.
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
  const auto held = find(component.get());
  // An entry held already is heard already: hearing it again moves its one
  // link, in the same step as the check.
  auto* source = dynamic_cast<Modifiable*>(component.get());
  // The check comes before the list is touched, so a refusal leaves the entry and its order as
  // they were.
  if (const HearingCheck check =
          hearInstead(*this, held != entries_.end() ? source : nullptr, source);
      !check) {
    return check;
  }
  // The entry moves to the end with the new constraint, told as its removal
  // and its addition.
  if (held != entries_.end()) entries_.erase(held);
  // Sent even when no earlier entry was erased, so each successful add notifies twice.
  modified(0);
  entries_.push_back({component, constraint});
  modified(0);
  return {};
}

std::vector<ALayoutManager::Entry>::iterator ALayoutManager::find(
    const gl::IRenderComponent* component) {
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const Entry& entry) { return entry.component.get() == component; });
}

void ALayoutManager::remove(const gl::IRenderComponent* component) {
  const auto it = find(component);
  if (it != entries_.end()) {
    // The entry may be the last owner, so this copy keeps the component alive until the link is
    // cut and the entry erased.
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
  // A component held with a null constraint gives the same result as one not held.
  return nullptr;
}

void ALayoutManager::place(gl::RenderSurface* surface, gl::IRenderComponent& component,
                           const IntRect& rect) {
  component.setBounds(surface, rect);
  // Runs after the bounds are set, so that a nested panel updates with its new rectangle.
  if (auto* container = dynamic_cast<gl::IRenderPanel*>(&component)) container->update();
}

}  // namespace panel
