#pragma once

#include <cstdint>

namespace themath {

// The classic 15-bit linear congruential generator: state = state * 214013 +
// 2531011, value = (state >> 16) & 0x7FFF. Seeded with 1 it gives 41, 18467,
// 6334, ... on every platform. Used instead of the C library's generator,
// whose state is shared with the Java VM and whose range is not 15 bits.
class Random15 {
 public:
  static constexpr int kMax = 0x7FFF;

  explicit Random15(std::uint32_t seed = 1) : state_(seed) {}
  void seed(std::uint32_t seed) { state_ = seed; }
  int next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t state_;
};

// The calling thread's generator state, seeded with 1 when the thread first
// asks: each thread draws its own sequence, so a model's answers do not depend
// on what another thread draws.
Random15& processRandom15();

}  // namespace themath
