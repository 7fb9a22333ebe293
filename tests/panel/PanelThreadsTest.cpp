// The overlays the panels make for a component hear that component; each is
// dropped while another thread may be sending the component's notices, and
// no notice reaches one freed (the sanitizers see such a call). No listener
// of the test's own is involved: the listeners made and freed are the
// library's.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "PanelTestComponents.h"
#include "panel/RenderPanel.h"
#include "panel/VirtualRenderSurface.h"
#include "support/NoticeRaces.h"

namespace panelthreads {

using paneltest::SizedComponent;

constexpr std::size_t kRounds = 2000;

// One thread notifies a component over and over while another, started with
// it, moves a panel between that component and another: every move drops
// the overlay that showed the previous one.
TEST(PanelThreads, SetComponentDropsTheOverlayAnotherThreadNotifies) {
  const auto shown = std::make_shared<SizedComponent>();
  const auto other = std::make_shared<SizedComponent>();
  const auto panel = std::make_shared<panel::RenderPanel>();
  noticeraces::whileNotifying(
      kRounds, [&] { shown->modified(0u); },
      [&](std::size_t round) { ASSERT_TRUE(panel->setComponent(round % 2 == 0 ? shown : other)); });
  EXPECT_EQ(panel->layout()->componentAt(0), other);
  EXPECT_EQ(shown->listeners().tag(), Modifiable::Listeners::kNone);
}

// The same with buffers made to show the component and dropped again: each
// buffer's root panel holds an overlay that hears the component.
TEST(PanelThreads, BuffersShowingAComponentAnotherThreadNotifiesComeAndGo) {
  const auto shown = std::make_shared<SizedComponent>();
  noticeraces::whileNotifying(
      kRounds, [&] { shown->modified(0u); },
      [&](std::size_t) {
        const panel::RenderBuffer buffer(nullptr, shown);
        ASSERT_EQ(shown->listeners().tag(), Modifiable::Listeners::kOne);
      });
  EXPECT_EQ(shown->listeners().tag(), Modifiable::Listeners::kNone);
}

}  // namespace panelthreads
