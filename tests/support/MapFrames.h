// The two places geometry cases run at: the origin, and map coordinates
// (x, y around 5e5 and 6e6) where absolute arithmetic loses most of its digits.
#pragma once

#include "themath/Point2d.h"
#include "themath/Point3d.h"

struct MapFrame {
  const char* name;
  double x, y;
};
inline constexpr MapFrame kMapFrames[] = {{"origin", 0, 0}, {"map", 5e5, 6e6}};

inline Point2d at(const MapFrame& f, double x, double y) {
  return Point2d(f.x + x, f.y + y);
}
inline Point3d at(const MapFrame& f, double x, double y, double z) {
  return Point3d(f.x + x, f.y + y, z);
}
