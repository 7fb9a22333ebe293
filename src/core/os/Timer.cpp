/*
 * Ticks come from the monotonic clock, so changing the system time does not disturb a measurement.
 */
#include "core/os/Timer.h"

#include <time.h>

namespace {

std::int64_t monotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

Timer::Timer(bool useHighResolution)
    : highResolution(useHighResolution), frequency(useHighResolution ? 1000000000 : 1000) {
  // ticks() reads highResolution, already set above.
  start = ticks();
}

std::int64_t Timer::ticks() const {
  std::int64_t ns = monotonicNanoseconds();
  // Drops the partial millisecond: 1999999 ns gives 1.
  return highResolution ? ns : ns / 1000000;
}

std::int64_t Timer::restart() {
  return start = ticks();
}
