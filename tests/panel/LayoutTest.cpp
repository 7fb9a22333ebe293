// The layout managers' arithmetic: box cells by weight and limits, overlay
// placement by fractions and flags, the notices a panel hears, and the
// panels a layout refuses to hold.

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PanelTestComponents.h"
#include "panel/BoxLayout.h"
#include "panel/OverlayLayout.h"
#include "panel/RenderPanel.h"
#include "panel/VirtualRenderSurface.h"
#include "support/HeardChain.h"

namespace layouttest {

using namespace panel;
using paneltest::SizedComponent;
using SizePair = gl::IRenderComponent::SizePair;

struct NoticeCounter : IModifiedListener {
  int count = 0;
  void modified(Modifiable* /*source*/, uint32_t /*flags*/) override { ++count; }
};

struct BoxChild {
  SizePair preferred;
  std::uint64_t weight;
  std::uint64_t flags;
  SizePair maximum = {INT_MAX, INT_MAX};
  SizePair minimum = {INT_MIN, INT_MIN};
};

struct BoxCase {
  const char* name;
  int axis;
  IntRect area;
  std::vector<BoxChild> children;
  std::vector<IntRect> expected;  // bounds after the layout; unplaced keep (0,0,0,0)
};

TEST(BoxLayout, CellsByWeightAndLimits) {
  constexpr std::uint64_t kFillW = BoxLayoutConstraint::kFillWidth;
  constexpr std::uint64_t kFillBoth =
      BoxLayoutConstraint::kFillWidth | BoxLayoutConstraint::kFillHeight;
  const BoxCase cases[] = {
      // Shares truncated toward zero, after the fixed component.
      {"weights 1 and 2",
       1,
       {0, 0, 300, 40},
       {{{100, 40}, 0, 0}, {{-1, -1}, 1, kFillBoth}, {{-1, -1}, 2, kFillBoth}},
       {{0, 0, 100, 40}, {100, 0, 66, 40}, {166, 0, 133, 40}}},
      // Flag 1 alone: full width, preferred height (0) centred.
      {"fill width only",
       1,
       {0, 0, 300, 40},
       {{{100, 40}, 0, 0}, {{-1, 10}, 1, kFillW}, {{-1, -1}, 2, kFillW}},
       {{0, 0, 100, 40}, {100, 15, 66, 10}, {166, 20, 133, 0}}},
      // A clamped weight leaves the sharing: 50, then the rest to the other.
      {"maximum width clamps",
       1,
       {0, 0, 300, 40},
       {{{100, 40}, 0, 0}, {{-1, -1}, 1, kFillBoth, {50, INT_MAX}}, {{-1, -1}, 2, kFillBoth}},
       {{0, 0, 100, 40}, {100, 0, 50, 40}, {150, 0, 150, 40}}},
      // Wider than the box: takes all, the next one is not placed.
      {"too wide",
       1,
       {10, 5, 200, 40},
       {{{500, 40}, 0, 0}, {{30, 40}, 0, 0}},
       {{10, 5, 200, 40}, {0, 0, 0, 0}}},
      // Vertical: bottom to top; alignment flags inside wider cells.
      {"vertical with alignment",
       0,
       {0, 0, 100, 90},
       {{{20, 30}, 0, BoxLayoutConstraint::kLeft},
        {{20, 30}, 0, BoxLayoutConstraint::kRight},
        {{-1, -1}, 1, kFillBoth}},
       {{0, 0, 20, 30}, {0, 30, 20, 30}, {0, 60, 100, 30}}},
      // Top and bottom alignment of fixed components in a horizontal box:
      // a fixed component's cell is its own height, so it sits at the bottom.
      {"fixed cells are their own size",
       1,
       {0, 0, 100, 50},
       {{{20, 10}, 0, BoxLayoutConstraint::kTop},
        {{-1, -1}, 1, kFillW | BoxLayoutConstraint::kTop}},
       {{0, 0, 20, 10}, {20, 50, 80, 0}}},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoxLayout layout(c.axis);
    std::vector<std::shared_ptr<SizedComponent>> children;
    for (const BoxChild& child : c.children) {
      children.push_back(
          std::make_shared<SizedComponent>(child.preferred, child.minimum, child.maximum));
      layout.add(children.back(), child.weight, child.flags);
    }
    layout.layout(nullptr, c.area);
    for (std::size_t i = 0; i < children.size(); ++i) {
      EXPECT_EQ(children[i]->bounds(), c.expected[i]) << "child " << i;
    }
  }
}

// A panel's bounds reach its box layout from Java as any int: a weighted
// share of nearly the whole int range saturates instead of converting out of
// range.
TEST(BoxLayout, SharesOfTheWholeIntRangeSaturate) {
  BoxLayout layout(1);
  auto child = std::make_shared<SizedComponent>();
  layout.add(child, 1, BoxLayoutConstraint::kFillWidth | BoxLayoutConstraint::kFillHeight);
  layout.layout(nullptr, IntRect{0, 0, INT_MAX, 10});
  EXPECT_EQ(child->bounds().width, INT_MAX);
}

TEST(BoxLayout, PreferredSizeAndSpacer) {
  BoxLayout layout(1);
  layout.add(std::make_shared<SizedComponent>(SizePair{30, 20}), 0, 0);
  layout.addSpacer(15);
  auto hidden = std::make_shared<SizedComponent>(SizePair{1000, 1000});
  hidden->setVisible(false);
  layout.add(hidden, 0, 0);
  layout.add(std::make_shared<SizedComponent>(SizePair{-1, 50}), 1, 0);
  EXPECT_EQ(layout.preferredSize(), (SizePair{45, 50}));
  layout.setAxis(0);
  // The spacer keeps the axis it was made with: 15 wide, no height.
  EXPECT_EQ(layout.preferredSize(), (SizePair{30, 70}));
}

struct OverlayCase {
  const char* name;
  int flags;
  float wf;
  float hf;
  IntRect expected;
};

TEST(OverlayLayout, PlacementByFractionsAndFlags) {
  using C = OverlayLayoutConstraints;
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const IntRect area{10, 20, 400, 200};
  const OverlayCase cases[] = {
      {"square bottom-left", C::kSquare | C::kLeft | C::kBottom, 0.25f, 0.25f, {10, 20, 50, 50}},
      {"square top-right", C::kSquare | C::kRight | C::kTop, 0.25f, 0.25f, {360, 170, 50, 50}},
      {"centred", 0, 0.5f, 0.5f, {110, 70, 200, 100}},
      {"whole", 0, 1.0f, 1.0f, {10, 20, 400, 200}},
      {"left wins over right, bottom over top",
       C::kLeft | C::kRight | C::kBottom | C::kTop,
       0.1f,
       0.1f,
       {10, 20, 40, 20}},
      {"truncated toward zero", C::kRight, 0.333f, 0.5f, {276, 70, 133, 100}},
      // Any float reaches the layout from Java: sizes and positions saturate.
      {"not a number", C::kLeft | C::kBottom, kNaN, kNaN, {10, 20, 0, 0}},
      {"infinite", C::kLeft | C::kBottom, kInf, kInf, {10, 20, INT_MAX, INT_MAX}},
      {"huge, centred", 0, 1e30f, 1e30f, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
      {"minus infinity", C::kLeft | C::kBottom, -kInf, -kInf, {10, 20, INT_MIN, INT_MIN}},
  };
  for (const OverlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayLayout layout;
    auto child = std::make_shared<SizedComponent>();
    layout.add(child, c.flags, c.wf, c.hf);
    layout.layout(nullptr, area);
    EXPECT_EQ(child->bounds(), c.expected);
  }
}

TEST(LayoutManager, NoticesAndOrder) {
  OverlayLayout layout;
  NoticeCounter counter;
  layout.addListener(&counter);
  auto a = std::make_shared<SizedComponent>();
  auto b = std::make_shared<SizedComponent>();
  layout.add(a, 0, 1.0f, 1.0f);
  layout.add(b, 0, 1.0f, 1.0f);
  // Each add first removes (one notice, held or not), then adds (another).
  EXPECT_EQ(counter.count, 4);
  // Adding again moves to the end with the new constraint.
  layout.add(a, OverlayLayoutConstraints::kLeft, 0.5f, 0.5f);
  ASSERT_EQ(layout.count(), 2u);
  EXPECT_EQ(layout.componentAt(0), b);
  EXPECT_EQ(layout.componentAt(1), a);
  const auto* constraint =
      dynamic_cast<OverlayLayoutConstraints*>(layout.constraintOf(a.get()).get());
  ASSERT_NE(constraint, nullptr);
  EXPECT_EQ(constraint->widthFraction, 0.5f);
  // A held component's change is relayed.
  const int before = counter.count;
  a->setBounds(nullptr, {1, 2, 3, 4});
  EXPECT_EQ(counter.count, before + 1);
  // Removing a component not held still notifies; removeAll never does.
  SizedComponent stranger;
  layout.remove(&stranger);
  EXPECT_EQ(counter.count, before + 2);
  layout.removeAll();
  EXPECT_EQ(counter.count, before + 2);
  EXPECT_EQ(layout.count(), 0u);
  // No longer listening: a change of a removed component is not relayed.
  a->setBounds(nullptr, {5, 6, 7, 8});
  EXPECT_EQ(counter.count, before + 2);
  EXPECT_EQ(layout.constraintOf(a.get()), nullptr);
  layout.removeListener(&counter);
}

// A panel never hears its own changes through its layouts: a layout refuses a
// component that hears the layout (the panel whose layout it is, or a panel
// holding that panel), and a panel refuses a layout that hears it. Each such
// link would have every change circle panel -> layout -> panel until the
// stack overflows, and the first isVisible recurse without end. A refusal
// changes nothing: no notice, the layouts and their components as they were.
TEST(LayoutManager, PanelsNeverHoldThemselves) {
  struct Panels {
    std::shared_ptr<BoxLayout> box = std::make_shared<BoxLayout>();
    std::shared_ptr<RenderPanel> top = std::make_shared<RenderPanel>(box);
    std::shared_ptr<OverlayLayout> overlay = std::make_shared<OverlayLayout>();
    std::shared_ptr<RenderPanel> inner = std::make_shared<RenderPanel>(overlay);
    std::shared_ptr<SizedComponent> leaf = std::make_shared<SizedComponent>();
    std::shared_ptr<BoxLayout> loose = std::make_shared<BoxLayout>();
    Panels() {
      // top -> box -> inner -> overlay -> leaf
      EXPECT_TRUE(box->add(inner, 1, 0));
      EXPECT_TRUE(overlay->add(leaf, 0, 1.0f, 1.0f));
    }
  };
  struct Case {
    std::string what;
    std::function<HearingCheck(Panels&)> link;
  };
  const std::vector<Case> cases = {
      {"a box layout given its own panel", [](Panels& p) { return p.box->add(p.top, 1, 0); }},
      {"an overlay layout given its own panel",
       [](Panels& p) { return p.overlay->add(p.inner, 0, 1.0f, 1.0f); }},
      {"a layout given the panel that holds its panel",
       [](Panels& p) { return p.overlay->add(p.top, 0, 1.0f, 1.0f); }},
      {"a panel given a layout that holds it",
       [](Panels& p) {
         EXPECT_TRUE(p.loose->add(p.top, 1, 0));
         return p.top->setLayout(p.loose);
       }},
      {"a panel given the layout of a panel it holds",
       [](Panels& p) { return p.inner->setLayout(p.box); }},
      {"a panel made the only component of itself",
       [](Panels& p) { return p.inner->setComponent(p.inner); }},
      {"a panel made the only component of one it holds",
       [](Panels& p) { return p.inner->setComponent(p.top); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Panels p;
    NoticeCounter topHeard, innerHeard;
    p.top->addListener(&topHeard);
    p.inner->addListener(&innerHeard);
    EXPECT_EQ(c.link(p).answer(), HearingCheck::kRing);
    EXPECT_EQ(topHeard.count, 0);
    EXPECT_EQ(innerHeard.count, 0);
    EXPECT_EQ(p.top->layout(), p.box);
    EXPECT_EQ(p.inner->layout(), p.overlay);
    ASSERT_EQ(p.box->count(), 1u);
    EXPECT_EQ(p.box->componentAt(0), p.inner);
    ASSERT_EQ(p.overlay->count(), 1u);
    EXPECT_EQ(p.overlay->componentAt(0), p.leaf);
    // A change travels up once, and visibility asks down once.
    p.leaf->setVisible(false);
    EXPECT_EQ(innerHeard.count, 1);
    EXPECT_EQ(topHeard.count, 1);
    EXPECT_FALSE(p.top->isVisible());
    p.leaf->setVisible(true);
    EXPECT_TRUE(p.top->isVisible());
    p.top->removeListener(&topHeard);
    p.inner->removeListener(&innerHeard);
    p.loose->removeAll();
  }
}

// A panel made with a layout checks the link as setLayout does: a layout that
// would make the panel hear through a chain deeper than the limit is refused
// (the constructor throws), one just within it is taken. A buffer made to
// show the component (its root panel holding it through an overlay) takes
// and refuses the same, with the same exception, and a refused one leaves the
// component heard by nothing but the layout.
TEST(LayoutManager, APanelMadeWithALayoutKeepsTheDepthLimit) {
  struct Case {
    std::uint32_t componentDepth;
    bool taken;
  };
  // The layout is one link deeper than its component, the panel one more.
  for (const Case c : {Case{kMaxHearingDepth - 2, true}, Case{kMaxHearingDepth - 1, false}}) {
    SCOPED_TRACE(c.componentDepth);
    auto component = std::make_shared<SizedComponent>();
    const HeardChain chain(c.componentDepth, *component);
    auto layout = std::make_shared<OverlayLayout>();
    ASSERT_TRUE(layout->add(component, 0, 1.0f, 1.0f));
    ASSERT_EQ(layout->hearingDepth(), c.componentDepth + 1);
    EXPECT_EQ(static_cast<bool>(std::make_shared<RenderPanel>()->setLayout(layout)), c.taken);
    if (c.taken) {
      const auto panel = std::make_shared<RenderPanel>(layout);
      EXPECT_EQ(panel->hearingDepth(), kMaxHearingDepth);
      const RenderBuffer buffer(nullptr, component);
      const auto root = std::dynamic_pointer_cast<RenderPanel>(buffer.panel());
      ASSERT_NE(root, nullptr);
      ASSERT_EQ(root->layout()->count(), 1u);
      EXPECT_EQ(root->layout()->componentAt(0), component);
      EXPECT_EQ(root->hearingDepth(), kMaxHearingDepth);
    } else {
      EXPECT_THROW(std::make_shared<RenderPanel>(layout), std::invalid_argument);
      // The refused panel left no listener on the layout.
      EXPECT_EQ(layout->listeners().tag(), Modifiable::Listeners::kNone);
      EXPECT_THROW(RenderBuffer(nullptr, component), std::invalid_argument);
      EXPECT_EQ(component->listeners().snapshot(), std::vector<IModifiedListener*>{layout.get()});
    }
    layout->remove(component.get());
  }
}

// setComponent checks the panel's link through the overlay it makes before the overlay hears the
// component: a component just within the limit is shown, one a link deeper is refused as too
// deep, and the refused call leaves the panel's layout and the component's listeners as they were.
TEST(LayoutManager, SetComponentKeepsTheDepthLimitThroughItsOverlay) {
  struct Case {
    std::uint32_t componentDepth;
    HearingCheck::Answer answer;
  };
  for (const Case c : {Case{kMaxHearingDepth - 2, HearingCheck::kAllowed},
                       Case{kMaxHearingDepth - 1, HearingCheck::kTooDeep}}) {
    SCOPED_TRACE(c.componentDepth);
    auto component = std::make_shared<SizedComponent>();
    const HeardChain chain(c.componentDepth, *component);
    const auto panel = std::make_shared<RenderPanel>();
    const std::shared_ptr<ALayoutManager> before = panel->layout();
    EXPECT_EQ(panel->setComponent(component).answer(), c.answer);
    if (c.answer == HearingCheck::kAllowed) {
      EXPECT_NE(panel->layout(), before);
      ASSERT_EQ(panel->layout()->count(), 1u);
      EXPECT_EQ(panel->layout()->componentAt(0), component);
      EXPECT_EQ(panel->hearingDepth(), kMaxHearingDepth);
      EXPECT_EQ(before->listeners().tag(), Modifiable::Listeners::kNone);
      panel->layout()->removeAll();
    } else {
      EXPECT_EQ(panel->layout(), before);
      EXPECT_EQ(component->listeners().tag(), Modifiable::Listeners::kNone);
    }
  }
}

}  // namespace layouttest
