// Two threads started together link the two objects of a fresh pair into each other, 10^4 pairs
// of each kind: model scenes showing each other, cameras following each other, axes cameras,
// labels anchored to each other, panels showing each other. On every pair exactly one link is
// made and the other refused as a ring, the refused object is as it was, and no ring is formed.
// Scene renderers cannot be drawn by what they show, so theirs is the other refusal: two threads
// whose links each keep a chain within the depth limit but together would not, one made and one
// refused as too deep. The thread sanitizer build runs these (scripts/tsan.sh).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/AxesCamera.h"
#include "camera/OrthoCamera.h"
#include "core/notify/HearsChanges.h"
#include "panel/RenderPanel.h"
#include "primitives/StringRenderer.h"
#include "scene/ModelScene.h"
#include "scene/SceneRenderer.h"
#include "support/HeardChain.h"
#include "support/LinkRaces.h"

namespace {

constexpr std::size_t kPairs = 10000;

// Two objects of one kind, each of which may come to hear the other.
struct Pair {
  std::shared_ptr<Modifiable> first, second;
};

// One kind of object: how a pair is made, how one of its objects is made to hear the other
// (side 0: the first hears the second), and whether `holder` now holds `other` as that link
// does.
struct Kind {
  std::string name;
  std::function<Pair()> make;
  std::function<HearingCheck(const Pair&, int side)> link;
  std::function<bool(const Modifiable& holder, const Modifiable& other)> holds;
};

template <class T>
const T& as(const Modifiable& m) {
  return dynamic_cast<const T&>(m);
}

template <class T>
T& as(const std::shared_ptr<Modifiable>& m) {
  return dynamic_cast<T&>(*m);
}

template <class T>
std::shared_ptr<T> sharedAs(const std::shared_ptr<Modifiable>& m) {
  return std::dynamic_pointer_cast<T>(m);
}

template <class T>
Pair pairOf() {
  return {std::make_shared<T>(), std::make_shared<T>()};
}

const Modifiable& heardOf(const Pair& pair, int side) {
  return side == 0 ? *pair.second : *pair.first;
}

std::vector<Kind> kinds() {
  return {
      {"model scenes", pairOf<scene::ModelScene>,
       [](const Pair& p, int side) {
         auto& holder = as<scene::ModelScene>(side == 0 ? p.first : p.second);
         return holder.addRenderables(
             {sharedAs<scene::ModelScene>(side == 0 ? p.second : p.first)});
       },
       [](const Modifiable& holder, const Modifiable&) {
         return as<scene::ModelScene>(holder).pendingCount() == 1;
       }},
      {"cameras", pairOf<camera::OrthoCamera>,
       [](const Pair& p, int side) {
         auto& holder = as<camera::Camera>(side == 0 ? p.first : p.second);
         return holder.setLinkedCamera(sharedAs<camera::Camera>(side == 0 ? p.second : p.first));
       },
       [](const Modifiable& holder, const Modifiable& other) {
         return as<camera::Camera>(holder).linkedCamera().get() == &other;
       }},
      {"axes cameras",
       [] {
         return Pair{std::make_shared<camera::AxesCamera>(nullptr),
                     std::make_shared<camera::AxesCamera>(nullptr)};
       },
       [](const Pair& p, int side) {
         auto& holder = as<camera::AxesCamera>(side == 0 ? p.first : p.second);
         return holder.follow(sharedAs<camera::Camera>(side == 0 ? p.second : p.first));
       },
       [](const Modifiable& holder, const Modifiable& other) {
         return as<camera::AxesCamera>(holder).followed().get() == &other;
       }},
      {"labels", pairOf<primitives::StringRenderer>,
       [](const Pair& p, int side) {
         auto& holder = as<primitives::StringRenderer>(side == 0 ? p.first : p.second);
         return holder.setAnchorObject(
             sharedAs<primitives::StringRenderer>(side == 0 ? p.second : p.first));
       },
       [](const Modifiable& holder, const Modifiable& other) {
         return as<primitives::StringRenderer>(holder).anchorObject().get() == &other;
       }},
      // A panel shows the other through a layout of its own made for it (an overlay that hears
      // the other panel), which it then hears: two links, each checked as it is made.
      {"panels", pairOf<panel::RenderPanel>,
       [](const Pair& p, int side) {
         auto& holder = as<panel::RenderPanel>(side == 0 ? p.first : p.second);
         return holder.setComponent(sharedAs<panel::RenderPanel>(side == 0 ? p.second : p.first));
       },
       [](const Modifiable& holder, const Modifiable& other) {
         const auto layout = as<panel::RenderPanel>(holder).layout();
         return layout->count() == 1 &&
                layout->componentAt(0).get() == &as<panel::RenderPanel>(other);
       }},
  };
}

class LinkThreads : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LinkThreads, TwoThreadsLinkingAPairIntoEachOtherCloseNoRing) {
  const Kind kind = kinds()[GetParam()];
  // What an object of the kind hears of its own (a panel its first layout).
  const std::uint32_t alone = kind.make().first->hearingDepth();
  const linkraces::Outcome outcome = linkraces::race(
      kPairs, kind.make, kind.link, [&](const Pair& pair, const linkraces::Answers& answers) {
        ASSERT_NE(bool(answers[0]), bool(answers[1])) << "both links made or both refused";
        const int made = answers[0] ? 0 : 1;
        EXPECT_EQ(answers[1 - made].answer(), HearingCheck::kRing);
        const Modifiable& holder = made == 0 ? *pair.first : *pair.second;
        const Modifiable& refused = made == 0 ? *pair.second : *pair.first;
        EXPECT_TRUE(kind.holds(holder, heardOf(pair, made)));
        EXPECT_FALSE(kind.holds(refused, heardOf(pair, 1 - made)));
        EXPECT_EQ(refused.hearingDepth(), alone);
        EXPECT_FALSE(linkraces::hearsItself(*pair.first));
        EXPECT_FALSE(linkraces::hearsItself(*pair.second));
      });
  EXPECT_EQ(outcome.firstLinked + outcome.secondLinked, kPairs);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LinkThreads, ::testing::Range<std::size_t>(0, kinds().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string name = kinds()[info.param].name;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

// A scene renderer shown by a panel (the panel hears its layout, which hears the renderer), and
// a second panel. One thread makes the renderer draw a renderable that hears through a chain
// 252 links deep (the panel then hears through 255), the other makes the second panel show the
// first (it then hears through 4 links, and through 257 with the other link): each link alone
// is within the limit, both are not, so one is made and the other refused as too deep.
TEST(LinkThreadsDepth, TwoThreadsLinkingPastTheLimitTogetherMakeOneLink) {
  constexpr std::uint32_t kChain = kMaxHearingDepth - 4;
  const auto deep = std::make_shared<scene::ModelScene>();
  const HeardChain chain(kChain, *deep);
  ASSERT_EQ(deep->hearingDepth(), kChain);
  struct Panels {
    std::shared_ptr<scene::SceneRenderer> renderer = std::make_shared<scene::SceneRenderer>();
    std::shared_ptr<panel::RenderPanel> shown = std::make_shared<panel::RenderPanel>();
    std::shared_ptr<panel::RenderPanel> showing = std::make_shared<panel::RenderPanel>();
  };
  const auto make = [] {
    auto panels = std::make_shared<Panels>();
    EXPECT_TRUE(panels->shown->setComponent(panels->renderer));
    return panels;
  };
  const std::uint32_t shownAlone = make()->shown->hearingDepth();
  const std::uint32_t showingAlone = make()->showing->hearingDepth();
  const linkraces::Outcome outcome = linkraces::race(
      kPairs, make,
      [&](const std::shared_ptr<Panels>& panels, int side) {
        if (side == 1) return panels->showing->setComponent(panels->shown);
        HearingCheck answer;
        panels->renderer->add(deep, &answer);
        return answer;
      },
      [&](const std::shared_ptr<Panels>& panels, const linkraces::Answers& answers) {
        ASSERT_NE(bool(answers[0]), bool(answers[1])) << "both links made or both refused";
        EXPECT_EQ(answers[answers[0] ? 1 : 0].answer(), HearingCheck::kTooDeep);
        EXPECT_EQ(panels->renderer->objects().size(), answers[0] ? 1u : 0u);
        EXPECT_EQ(panels->showing->layout()->count(), answers[1] ? 1u : 0u);
        EXPECT_EQ(panels->shown->hearingDepth(), answers[0] ? kChain + 3 : shownAlone);
        EXPECT_EQ(panels->showing->hearingDepth(), answers[0] ? showingAlone : shownAlone + 2);
      });
  EXPECT_EQ(outcome.firstLinked + outcome.secondLinked, kPairs);
}

}  // namespace
