#pragma once

#include <cstdint>

// Measures elapsed time in ticks: nanoseconds of the monotonic clock when
// high resolution is asked for, else milliseconds. Elapsed seconds are
// (ticks() - start) / double(frequency).
class Timer {
 public:
  explicit Timer(bool useHighResolution);

  std::int64_t ticks() const;
  // start = ticks(); returns the new start.
  std::int64_t restart();

  bool highResolution;
  std::int64_t frequency;  // ticks per second
  std::int64_t start;
};
