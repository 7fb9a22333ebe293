// Chains of links as deep as the library allows (kMaxHearingDepth), under a panel that draws a
// model scene: model scenes each showing the next, labels anchored in a chain, the two
// alternating, cameras each following the next, panels each in the layout of the one before.
// Every walk of such a chain (a notice from its bottom, bounds, visibility, layout, deleting and,
// in the GL suite, drawing with its prepare) holds on a thread of a Java thread's stack, and the
// link one deeper is refused and changes nothing. Links are added at the bottom, the chain
// growing from the outside in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/OrthoCamera.h"
#include "core/notify/HearsChanges.h"
#include "panel/OverlayLayout.h"
#include "panel/RenderPanel.h"
#include "panel/VirtualRenderSurface.h"
#include "primdata/PrimAttrSetBuf.h"
#include "primitives/StringRenderer.h"
#include "primitives/TextRenderer.h"
#include "scene/Backgrounds.h"
#include "scene/GenericActor.h"
#include "scene/SceneRenderer.h"
#include "scenebind/ModelSceneClasses.h"
#include "scenebind/SceneClasses.h"
#include "shading/MatPgmAllocators.h"
#include "shading/PPLMatPgm.h"
#include "support/LoadRoutineDrawing.h"
#include "support/SmallStack.h"
#include "surface/PbufferTestSurface.h"

namespace deep_links_test {

using primitives::StringRenderer;
using scenebind::CompoundModelScene;

constexpr int kSize = 32;

void onJavaThread(const std::function<void()>& work) {
  testsupport::runWithStack(testsupport::kJavaThreadStack, work);
}

// Counts the notices of what it listens to.
struct Notices : IModifiedListener {
  int count = 0;
  void modified(Modifiable* /*source*/, uint32_t /*flags*/) override { ++count; }
};

// A panel drawing a model scene through a camera, over a background; the chains hang below the
// scene or the panel. `bottom` is the last object of the chain, where the next link goes.
struct World {
  std::shared_ptr<camera::OrthoCamera> view = std::make_shared<camera::OrthoCamera>();
  std::shared_ptr<CompoundModelScene> root = std::make_shared<CompoundModelScene>();
  std::shared_ptr<scene::SceneRenderer> renderer = std::make_shared<scene::SceneRenderer>();
  std::shared_ptr<panel::OverlayLayout> layout = std::make_shared<panel::OverlayLayout>();
  std::shared_ptr<panel::RenderPanel> panel = std::make_shared<panel::RenderPanel>(layout);
  std::shared_ptr<primitives::TextRenderer> font = std::make_shared<primitives::TextRenderer>();
  std::shared_ptr<Object3D> bottom;
  std::shared_ptr<panel::RenderPanel> bottomPanel;
  // What the chain holds, to see it freed.
  std::vector<std::weak_ptr<void>> made;

  World() {
    const themath::BoundingBox3<double> box(-1, -1, -1, 1, 1, 1);
    view->resetView(box, {0, 0}, false);
    view->fitClipRange(box, 0.1);
    EXPECT_TRUE(root->setSceneCamera(view));
    auto actor = std::make_shared<scene::GenericActor>();
    actor->addLine({1, 0, 0, 1}, {-1, 0, 0}, {1, 0, 0});
    actor->updateBounds();
    EXPECT_TRUE(root->model().addRenderables({actor}));
    renderer->setCamera(view);
    EXPECT_TRUE(renderer->add(root));
    auto background = std::make_shared<scene::ClearableBackground>();
    background->setColor({0, 0, 1, 1});
    background->setClearColor(true);
    EXPECT_TRUE(layout->add(background, 0, 1, 1));
    EXPECT_TRUE(layout->add(renderer, 0, 1, 1));
    font->setFont(primdata::RenderFont{u"DejaVu Sans", 10, 0, 0});
    bottom = root;
    bottomPanel = panel;
  }

  std::shared_ptr<StringRenderer> label() {
    auto made = std::make_shared<StringRenderer>();
    made->setTextRenderer(font);
    made->setText(u"deep");
    return made;
  }
  std::shared_ptr<CompoundModelScene> scene() {
    auto made = std::make_shared<CompoundModelScene>();
    auto actor = std::make_shared<scene::GenericActor>();
    actor->addPoint({0, 1, 0, 1}, {0, 0, 0});
    actor->updateBounds();
    EXPECT_TRUE(made->model().addRenderables({actor}));
    return made;
  }
  // Links `next` below the bottom; answers the check of the link.
  template <class Link>
  HearingCheck grow(const std::shared_ptr<Object3D>& next, Link link) {
    const HearingCheck check = link();
    if (check) {
      made.push_back(next);
      bottom = next;
    }
    return check;
  }
};

struct Kind {
  std::string what;
  // Adds one link at the bottom.
  std::function<HearingCheck(World&)> grow;
  // A change at the bottom that each level passes on.
  std::function<void(World&)> change = [](World& w) {
    w.bottom->setVisible(false);
    w.bottom->setVisible(true);
  };
};

// The next scene shown by the bottom scene, or by the root scene at first.
HearingCheck showScene(World& w) {
  auto next = w.scene();
  auto* shown = dynamic_cast<CompoundModelScene*>(w.bottom.get());
  return w.grow(next, [&] { return shown->model().addRenderables({next}); });
}
// The next label anchored to the bottom label, or shown by the bottom scene.
HearingCheck anchorLabel(World& w) {
  auto next = w.label();
  if (auto* shown = dynamic_cast<CompoundModelScene*>(w.bottom.get())) {
    return w.grow(next, [&] { return shown->model().addRenderables({next}); });
  }
  auto* anchored = dynamic_cast<StringRenderer*>(w.bottom.get());
  return w.grow(next, [&] { return anchored->setAnchorObject(next); });
}

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"model scenes each showing the next", &showScene},
      {"labels anchored in a chain", &anchorLabel},
      {"scenes and labels alternating",
       [](World& w) {
         if (dynamic_cast<CompoundModelScene*>(w.bottom.get()) != nullptr) return anchorLabel(w);
         auto next = w.scene();
         auto* anchored = dynamic_cast<StringRenderer*>(w.bottom.get());
         return w.grow(next, [&] { return anchored->setAnchorObject(next); });
       }},
      {"cameras each following the next",
       [](World& w) {
         auto next = std::make_shared<camera::OrthoCamera>();
         if (w.bottom == w.root) w.bottom = w.view;
         auto* follower = dynamic_cast<camera::Camera*>(w.bottom.get());
         return w.grow(next, [&] { return follower->setLinkedCamera(next); });
       },
       // Each follower copies its leader's frame and passes the change on.
       [](World& w) {
         auto* leader = dynamic_cast<camera::Camera*>(w.bottom.get());
         leader->setEye({0, 0, 7});
         leader->setEye({0, 0, 6});
       }},
      {"panels each in the layout of the one before",
       [](World& w) {
         auto background = std::make_shared<scene::ClearableBackground>();
         background->setColor({0, 1, 0, 1});
         background->setClearColor(true);
         auto next = std::make_shared<panel::RenderPanel>();
         EXPECT_TRUE(next->setComponent(background));
         auto* holder = dynamic_cast<panel::OverlayLayout*>(w.bottomPanel->layout().get());
         const HearingCheck check = holder->add(next, 0, 1.0f, 1.0f);
         if (check) {
           w.made.push_back(next);
           w.bottomPanel = next;
         }
         return check;
       },
       [](World& w) {
         w.bottomPanel->setVisible(false);
         w.bottomPanel->setVisible(true);
       }},
  };
  return all;
}

// Grows the chain until a link is refused: as too deep, with the panel on top at most the
// limit deep and the refusal changing no depth.
void growToTheLimit(World& w, const Kind& kind) {
  for (;;) {
    const std::uint32_t before = w.panel->hearingDepth();
    const HearingCheck check = kind.grow(w);
    if (check) {
      ASSERT_LE(w.panel->hearingDepth(), kMaxHearingDepth);
      continue;
    }
    EXPECT_EQ(check.answer(), HearingCheck::kTooDeep);
    EXPECT_EQ(w.panel->hearingDepth(), before);
    EXPECT_GT(before + 5, kMaxHearingDepth) << "refused too soon";
    return;
  }
}

TEST(DeepLinks, EveryWalkHoldsOnAJavaThreadAtTheLimit) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.what);
    auto w = std::make_unique<World>();
    growToTheLimit(*w, kind);
    if (HasFatalFailure()) return;
    Notices heard;
    w->panel->addListener(&heard);
    onJavaThread([&] {
      // A notice from the bottom climbs the whole chain.
      kind.change(*w);
      // Bounds, visibility and layout walk down it.
      EXPECT_TRUE(w->root->getBounds().isValid());
      EXPECT_TRUE(w->panel->isVisible());
      w->panel->setBounds(nullptr, {0, 0, kSize, kSize});
      w->panel->update();
    });
    EXPECT_GE(heard.count, 2);
    w->panel->removeListener(&heard);
    // Deleting: the panel holds the whole chain.
    std::shared_ptr<panel::RenderPanel> top = w->panel;
    const std::vector<std::weak_ptr<void>> made = w->made;
    w.reset();
    onJavaThread([&] { top.reset(); });
    for (const auto& weak : made) EXPECT_TRUE(weak.expired());
  }
}

// Drawing a chain prepares and draws each level of it in turn.
TEST(DeepLinksGL, DrawingHoldsOnAJavaThreadAtTheLimit) {
  scenebind::registerNativeClasses();
  testsupport::installLoadRoutineDrawing();
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.what);
    World w;
    growToTheLimit(w, kind);
    if (HasFatalFailure()) return;
    std::vector<uint8_t> rgb(size_t(kSize) * kSize * 3, 7);
    onJavaThread([&] {
      auto surface = std::make_shared<PbufferTestSurface>(kSize, kSize, false);
      ASSERT_TRUE(surface->makeCurrent());
      auto buffer = std::make_shared<panel::RenderBuffer>(surface, nullptr,
                                                          gl::RenderSurface::Size{kSize, kSize});
      buffer->setPanel(w.panel);
      ASSERT_TRUE(
          buffer->setBuffer(rgb.data(), rgb.size(), kSize * 3, 1, imaging::pixellayout::kRGB));
      ASSERT_TRUE(buffer->render({0, 0, kSize, kSize}));
      buffer->releaseBuffer();
      buffer->setPanel(nullptr);
    });
    // A corner shows the last background drawn: the deepest panel's green, else the blue one.
    const bool panels = w.bottomPanel != w.panel;
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], panels ? 255 : 0);
    EXPECT_EQ(rgb[2], panels ? 0 : 255);
    // The root scene's red line across the middle (the chain's green points lie at its centre).
    int red = 0;
    for (int row = kSize / 2 - 2; row <= kSize / 2 + 1; ++row) {
      red = std::max<int>(red, rgb[3 * (size_t(row) * kSize + kSize / 4)]);
    }
    if (!panels) {
      EXPECT_GT(red, 100);
    }
  }
}

}  // namespace deep_links_test
