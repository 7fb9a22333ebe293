#include "core/os/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(Timer, ClocksAndRestart) {
  Timer coarse(false), fine(true);
  EXPECT_FALSE(coarse.highResolution);
  EXPECT_EQ(coarse.frequency, 1000);
  EXPECT_TRUE(fine.highResolution);
  EXPECT_EQ(fine.frequency, 1000000000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (Timer* t : {&coarse, &fine}) {
    double seconds = double(t->ticks() - t->start) / double(t->frequency);
    EXPECT_GE(seconds, 0.019);
    EXPECT_LT(seconds, 60.0);
    std::int64_t restarted = t->restart();
    EXPECT_EQ(restarted, t->start);
    EXPECT_GE(t->ticks(), restarted);
  }
}

}  // namespace
