#pragma once

#include <bit>
#include <cstdint>

// Index (0 to 63) of the lowest set bit; 64 for 0. Applied to the complement
// of a bit-set word it finds the first clear bit.
constexpr int countTrailingZeros(std::uint64_t value) {
  return std::countr_zero(value);
}
