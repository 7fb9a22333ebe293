#pragma once

// Layout managers place the child components of a render panel. A manager
// holds the components in order, each with its constraint, and relays their
// change notices, so that the panel listening to it hears them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "core/notify/HearsChanges.h"
#include "core/notify/Modifiable.h"
#include "gl/IRenderComponent.h"
#include "themath/IntRect.h"

namespace panel {

// A pixel position or size a layout computed in float. Bounds reach the
// layouts from Java as any int and fractions as any float: a result beyond
// the int range saturates, and one that is not a number is 0, instead of a
// conversion whose result C++ leaves undefined.
inline std::int32_t toPixels(float value) {
  if (std::isnan(value)) return 0;
  constexpr float kLimit = 2147483648.0f;  // 2^31, exactly representable
  if (value >= kLimit) return std::numeric_limits<std::int32_t>::max();
  if (value < -kLimit) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

class ILayoutManager {
 public:
  virtual ~ILayoutManager() = default;

  virtual std::size_t count() const = 0;
  // index < count().
  virtual std::shared_ptr<gl::IRenderComponent> componentAt(std::size_t index) const = 0;
  virtual gl::IRenderComponent::SizePair preferredSize() const = 0;
  // Gives every placed component its bounds inside `rect` and lays out the
  // components that are panels themselves.
  virtual void layout(gl::RenderSurface* surface, const IntRect& rect) = 0;
};

class ALayoutManager : public ILayoutManager, public Modifiable {
 public:
  class ILayoutConstraint {
   public:
    virtual ~ILayoutConstraint() = default;
  };

  ALayoutManager() = default;
  // Stops listening to every component. A layout that another thread's
  // notices may reach stops in its most derived class's destructor
  // (removeAll), before any part of it is destroyed.
  ~ALayoutManager() override;
  ALayoutManager(const ALayoutManager&) = delete;
  ALayoutManager& operator=(const ALayoutManager&) = delete;

  std::size_t count() const override { return entries_.size(); }
  std::shared_ptr<gl::IRenderComponent> componentAt(std::size_t index) const override {
    return entries_.at(index).component;
  }

  // Holds the component once: an earlier entry is removed first, so that
  // adding again moves it to the end with the new constraint. Notifies. A
  // component that checkHearing refuses is refused and nothing changes: one
  // that hears the layout's changes (the panel whose layout this is, or a
  // panel holding that panel), as the two would notify each other without
  // end and hold each other, or one at the end of too deep a chain of links.
  HearingCheck add(const std::shared_ptr<gl::IRenderComponent>& component,
                   const std::shared_ptr<ILayoutConstraint>& constraint);
  // Removes the component's entry, keeping the order of the others; notifies
  // also when it was not held.
  void remove(const gl::IRenderComponent* component);
  // Empties the list without a notice.
  void removeAll();
  // Empty when the component is not held.
  std::shared_ptr<ILayoutConstraint> constraintOf(const gl::IRenderComponent* component) const;

 protected:
  struct Entry {
    std::shared_ptr<gl::IRenderComponent> component;
    std::shared_ptr<ILayoutConstraint> constraint;
  };
  const std::vector<Entry>& entries() const { return entries_; }
  // Gives the component its bounds, then lays it out when it is a panel.
  static void place(gl::RenderSurface* surface, gl::IRenderComponent& component,
                    const IntRect& rect);

 private:
  void listen(gl::IRenderComponent* component, bool on);
  std::vector<Entry>::iterator find(const gl::IRenderComponent* component);

  std::vector<Entry> entries_;
};

}  // namespace panel
