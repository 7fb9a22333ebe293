#pragma once

#include <cstdint>
#include <cstdlib>

// The size of the randomized tests. Each runs a number of seeds CI can afford;
// VANDRILE_RANDOM_SCALE=<n> runs n times as many (the first ones being the
// same), for a longer search by hand: scripts/differential.sh sets it.
// VANDRILE_RANDOM_FIRST_SEED=<s> starts each test's seeds at s instead of at
// its own first seed, so that a seed a long run reported fails at once.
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

// The first seed of a test whose own first seed is first.
inline uint32_t firstSeed(uint32_t first) {
  const char* text = std::getenv("VANDRILE_RANDOM_FIRST_SEED");
  if (text == nullptr || *text == '\0') return first;
  const long chosen = std::strtol(text, nullptr, 10);
  return chosen > 0 ? static_cast<uint32_t>(chosen) : first;
}

// The seeds of a test, in order: count of them from first, or from
// VANDRILE_RANDOM_FIRST_SEED when it is set.
class SeedRange {
 public:
  class iterator {
   public:
    explicit iterator(uint32_t seed) : seed_(seed) {}
    uint32_t operator*() const { return seed_; }
    iterator& operator++() {
      ++seed_;
      return *this;
    }
    bool operator!=(const iterator& other) const { return seed_ != other.seed_; }

   private:
    uint32_t seed_;
  };

  SeedRange(uint32_t first, uint32_t count) : first_(firstSeed(first)), count_(count) {}
  iterator begin() const { return iterator(first_); }
  iterator end() const { return iterator(first_ + count_); }

 private:
  uint32_t first_;
  uint32_t count_;
};

}  // namespace randomruns
