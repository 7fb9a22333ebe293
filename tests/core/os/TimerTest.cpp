#include "core/os/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

// A timer counts the monotonic clock in its own unit: the ticks it counts
// between two of its readings never exceed what the steady clock saw around
// them (give or take one of its ticks, for the coarse one's truncation), and
// it advances. Nothing here depends on how fast the machine runs.
TEST(Timer, ClocksAndRestart) {
  Timer coarse(false), fine(true);
  EXPECT_FALSE(coarse.highResolution);
  EXPECT_EQ(coarse.frequency, 1000);
  EXPECT_TRUE(fine.highResolution);
  EXPECT_EQ(fine.frequency, 1000000000);
  for (bool highResolution : {false, true}) {
    SCOPED_TRACE(highResolution ? "fine" : "coarse");
    const auto before = std::chrono::steady_clock::now();
    Timer t(highResolution);
    const auto deadline = before + std::chrono::seconds(30);
    std::int64_t now = t.ticks();
    while (now - t.start < 2 && std::chrono::steady_clock::now() < deadline) now = t.ticks();
    const auto after = std::chrono::steady_clock::now();
    ASSERT_GE(now - t.start, 2) << "the timer did not advance";
    const double counted = double(now - t.start) / double(t.frequency);
    const double seen = std::chrono::duration<double>(after - before).count();
    EXPECT_LE(counted, seen + 1.0 / double(t.frequency));

    const std::int64_t restarted = t.restart();
    EXPECT_EQ(restarted, t.start);
    EXPECT_GE(restarted, now);
    EXPECT_GE(t.ticks(), restarted);
  }
}

}  // namespace
