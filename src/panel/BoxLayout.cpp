/*
 * Sizes and places the visible components in three passes over a copy of the entry list. The first
 * pass takes the fixed sizes off the extent and sums the weights, the second settles the weighted
 * components whose limits override their share, and the third sizes the rest and places each
 * component at a moving cursor. The order matters: a share can be computed only once the fixed and
 * the clamped sizes are known. Helpers take a selector for the axis they read, so the same passes
 * serve both directions.
 */
#include "panel/BoxLayout.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace panel {

namespace {

using SizePair = gl::IRenderComponent::SizePair;

// Selector 1 reads the width, any other the height.
int along(const SizePair& size, int selector) {
  return selector == 1 ? size.first : size.second;
}

int preferred(const gl::IRenderComponent& component, int selector) {
  // A negative preferred size, such as the -1 a spacer gives across its axis, counts as 0 and
  // cannot shrink a sum.
  return std::max(along(component.preferredSize(), selector), 0);
}

// The minimum is applied last, so it wins when it exceeds the maximum: limits 50 and 30 give 50.
int clampTo(const gl::IRenderComponent& component, int selector, int size) {
  const int low = along(component.minSize(), selector);
  const int high = along(component.maxSize(), selector);
  if (size > high) size = high;
  if (size < low) size = low;
  return size;
}

// The flag tells layout that a limit changed the share, so that the component leaves the sharing.
struct Share {
  int size = 0;
  bool clamped = false;
};

// The size of a component on one axis: its preferred size for weight 0,
// else its share of `available` by weight, clamped to its limits.
Share sizeAlong(int selector, const gl::IRenderComponent& component, std::uint64_t weight,
                int available, std::uint64_t total) {
  if (weight == 0) return {preferred(component, selector), false};
  if (total == 0) return {};
  // The fraction is cut off, so shares may sum to less than the space: 100 pixels among three
  // weights of 1 give 33 each, and one pixel stays empty at the end.
  const int share = toPixels(static_cast<float>(weight) / static_cast<float>(total) *
                             static_cast<float>(available));
  const int clamped = clampTo(component, selector, share);
  return {clamped, clamped != share};
}

}  // namespace

SizePair BoxLayoutSpacer::preferredSize() const {
  return axis_ == 1 ? SizePair{size_, -1} : SizePair{-1, size_};
}

HearingCheck BoxLayout::add(const std::shared_ptr<gl::IRenderComponent>& component,
                            std::uint64_t weight, std::uint64_t flags) {
  return add(component, std::make_shared<BoxLayoutConstraint>(weight, flags));
}

HearingCheck BoxLayout::addSpacer(int size) {
  // The spacer copies the axis in use now; a later setAxis does not reach it.
  return add(std::make_shared<BoxLayoutSpacer>(axis_, size), 0, 0);
}

SizePair BoxLayout::preferredSize() const {
  int sum = 0;
  int across = 0;
  const int main = axis_ == 1 ? 1 : 0;
  const int other = axis_ == 1 ? 0 : 1;
  for (const Entry& entry : entries()) {
    // Hidden components are skipped here as in layout, so both count the same ones.
    if (!entry.component->isVisible()) continue;
    sum += preferred(*entry.component, main);
    across = std::max(across, preferred(*entry.component, other));
  }
  return axis_ == 1 ? SizePair{sum, across} : SizePair{across, sum};
}

void BoxLayout::layout(gl::RenderSurface* surface, const IntRect& rect) {
  const bool horizontal = axis_ == 1;
  // Every axis but 1 is laid out vertically, so it reads heights.
  const int main = horizontal ? 1 : 0;
  const int other = horizontal ? 0 : 1;
  const int extent = horizontal ? rect.width : rect.height;
  const int cross = horizontal ? rect.height : rect.width;
  // A copy: placing a component may change the list through its listeners.
  // It is kept between frames, so that a frame allocates nothing.
  std::vector<Entry>& placed = placed_;
  placed.assign(entries().begin(), entries().end());
  auto weightOf = [](const Entry& entry) {
    const auto* c = dynamic_cast<const BoxLayoutConstraint*>(entry.constraint.get());
    return c ? c->weight : std::uint64_t{0};
  };
  auto flagsOf = [](const Entry& entry) {
    const auto* c = dynamic_cast<const BoxLayoutConstraint*>(entry.constraint.get());
    return c ? c->flags : std::uint64_t{0};
  };

  // Fixed sizes first, and the total weight.
  int remaining = extent;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < placed.size() && remaining > 0; ++i) {
    const gl::IRenderComponent& component = *placed[i].component;
    if (!component.isVisible()) continue;
    const std::uint64_t weight = weightOf(placed[i]);
    const int fixed = weight == 0 ? preferred(component, main) : 0;
    // Capped so that the space never goes below 0; once it is 0, the loop ends and later weights
    // are not summed.
    remaining -= std::min(fixed, remaining);
    total += weight;
  }

  // Weighted components whose share their limits change keep the clamped
  // size; the others share what is left.
  const int space = remaining;
  std::vector<std::optional<int>>& assigned = assigned_;
  assigned.assign(placed.size(), std::nullopt);
  std::uint64_t assignedWeight = 0;
  for (std::size_t i = 0; i < placed.size() && remaining > 0; ++i) {
    const gl::IRenderComponent& component = *placed[i].component;
    if (!component.isVisible()) continue;
    const std::uint64_t weight = weightOf(placed[i]);
    // Measured against the whole space and the whole weight, not against what earlier clamped
    // components left, so the outcome does not depend on their order. Weight 0 never reports a
    // clamp and is passed over.
    const Share s = sizeAlong(main, component, weight, space, total);
    if (!s.clamped) continue;
    assigned[i] = std::min(s.size, remaining);
    remaining -= *assigned[i];
    assignedWeight += weight;
  }
  // With 100 pixels, two weights of 1 and a maximum of 30 on the first, both shares start at 50;
  // the first is fixed at 30, and the second gets 70 from the remaining weight of 1.
  const std::uint64_t freeWeight = total - assignedWeight;

  int left = extent;
  int cursorX = rect.x;
  int cursorY = rect.y;
  // Ends when the extent is used up; components after that point are not placed and get no new
  // bounds from this call.
  for (std::size_t i = 0; i < placed.size() && left > 0; ++i) {
    gl::IRenderComponent& component = *placed[i].component;
    if (!component.isVisible()) continue;
    const std::uint64_t weight = weightOf(placed[i]);
    const std::uint64_t flags = flagsOf(placed[i]);
    int mainSize =
        assigned[i] ? *assigned[i] : sizeAlong(main, component, weight, remaining, freeWeight).size;
    mainSize = std::min(mainSize, left);
    // Passing the weight as its own total makes the fraction 1, so a weighted component is offered
    // the full cross extent within its limits; weight 0 takes its preferred size.
    const int crossSize = std::min(sizeAlong(other, component, weight, cross, weight).size, cross);
    const int cellW = horizontal ? mainSize : crossSize;
    const int cellH = horizontal ? crossSize : mainSize;

    int w = preferred(component, 1);
    int h = preferred(component, 0);
    // The fill flags and the limits apply to weighted components alone. Weight 0 keeps its
    // preferred size, cut to the cell, which has that same size, so alignment does not move it.
    if (weight != 0) {
      if (flags & BoxLayoutConstraint::kFillWidth) w = cellW;
      if (flags & BoxLayoutConstraint::kFillHeight) h = cellH;
      w = clampTo(component, 1, w);
      h = clampTo(component, 0, h);
    }
    // Limits may have raised the size above the cell, so it is cut again; this also keeps the
    // offsets below from being negative.
    w = std::min(w, cellW);
    h = std::min(h, cellH);
    int dx = (cellW - w) / 2;
    if (flags & BoxLayoutConstraint::kLeft) {
      dx = 0;
    } else if (flags & BoxLayoutConstraint::kRight) {
      dx = cellW - w;
    }
    int dy = (cellH - h) / 2;
    if (flags & BoxLayoutConstraint::kBottom) {
      dy = 0;
    } else if (flags & BoxLayoutConstraint::kTop) {
      dy = cellH - h;
    }
    place(surface, component, IntRect{cursorX + dx, cursorY + dy, w, h});
    if (horizontal) {
      cursorX += cellW;
    } else {
      cursorY += cellH;
    }
    left -= mainSize;
  }
  // The components are not held beyond the layout.
  placed.clear();
}

}  // namespace panel
