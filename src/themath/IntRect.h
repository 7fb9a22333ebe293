#pragma once

#include <cstdint>

// A rectangle in surface pixels: x and y from the bottom-left corner, width
// and height.
struct IntRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const IntRect&) const = default;
};
