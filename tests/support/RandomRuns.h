#pragma once

#include <cstdint>
#include <cstdlib>

// The size of the randomized tests. Each runs a number of seeds CI can afford;
// VANDRILE_RANDOM_SCALE=<n> runs n times as many (the first ones being the
// same), for a longer search by hand: scripts/differential.sh sets it.
namespace randomruns {

inline uint32_t scale() {
  const char* text = std::getenv("VANDRILE_RANDOM_SCALE");
  if (text == nullptr || *text == '\0') return 1;
  const long n = std::strtol(text, nullptr, 10);
  return n > 0 ? static_cast<uint32_t>(n) : 1;
}

// The number of seeds of a test whose CI run takes `ciSeeds`.
inline uint32_t seeds(uint32_t ciSeeds) {
  return ciSeeds * scale();
}

}  // namespace randomruns
