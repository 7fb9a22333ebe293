#pragma once

#include "themath/Point3d.h"

#include <bit>
#include <cstdint>

// Exact-position key of a point, used to share vertices by position: the bit
// patterns of the coordinates summed with a fixed constant, and exact
// equality. Both zeros hash as +0.0, because they compare equal: otherwise a
// vertex made once at 0.0 and once at -0.0 would be stored twice.
struct Point3dHash {
  static std::uint64_t bits(double v) noexcept {
    return v == 0.0 ? 0 : std::bit_cast<std::uint64_t>(v);
  }
  std::size_t operator()(const Point3d& p) const noexcept {
    return static_cast<std::size_t>(bits(p.x) + bits(p.y) + bits(p.z) + 0x9233ffafULL);
  }
};

struct Point3dEqual {
  bool operator()(const Point3d& a, const Point3d& b) const noexcept {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  }
};
