#pragma once

// Places components one after another along one axis: axis 1 from left to
// right, any other axis from bottom to top. Components of weight 0 keep
// their preferred size along the axis; the space left is shared among the
// weighted ones by weight, each share clamped to the component's minimum
// and maximum size (a clamped component's weight then leaves the sharing).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "panel/LayoutManager.h"
#include "panel/RenderComponent.h"

namespace panel {

class BoxLayoutConstraint : public ALayoutManager::ILayoutConstraint {
 public:
  // Flags: 1 a weighted component fills the cell's width, 2 its height; 4
  // align left, 8 right (unless 4); 0x10 align bottom, 0x20 top (unless
  // 0x10). Centred without either.
  enum Flags : std::uint64_t {
    kFillWidth = 1,
    kFillHeight = 2,
    kLeft = 4,
    kRight = 8,
    kBottom = 0x10,
    kTop = 0x20
  };

  BoxLayoutConstraint(std::uint64_t weight, std::uint64_t flags) : weight(weight), flags(flags) {}

  // 0: the component keeps its preferred size along the axis.
  std::uint64_t weight;
  std::uint64_t flags;
};

// A fixed gap of a box layout; draws nothing.
class BoxLayoutSpacer : public ARenderComponent {
 public:
  BoxLayoutSpacer(int axis, int size) : axis_(axis), size_(size) {}

  // (size, −1) on axis 1, else (−1, size).
  SizePair preferredSize() const override;

 private:
  int axis_;
  int size_;
};

class BoxLayout : public ALayoutManager {
 public:
  explicit BoxLayout(int axis = 1) : axis_(axis) {}
  // Stops hearing its components before any part of it is destroyed: a
  // notice on another thread may be calling it until then.
  ~BoxLayout() override { removeAll(); }
  BoxLayout(const BoxLayout&) = delete;
  BoxLayout& operator=(const BoxLayout&) = delete;

  using ALayoutManager::add;
  HearingCheck add(const std::shared_ptr<gl::IRenderComponent>& component, std::uint64_t weight,
                   std::uint64_t flags);
  // A spacer of the layout's current axis, weight 0 and flags 0.
  HearingCheck addSpacer(int size);

  int axis() const { return axis_; }
  // Without a notice: the next layout uses it.
  void setAxis(int axis) { axis_ = axis; }

  // (Σ along, max across) of the visible components, in the axis's order.
  gl::IRenderComponent::SizePair preferredSize() const override;
  void layout(gl::RenderSurface* surface, const IntRect& rect) override;

 private:
  int axis_;
  // Scratch of layout, kept for the next frame.
  std::vector<Entry> placed_;
  std::vector<std::optional<int>> assigned_;
};

}  // namespace panel
