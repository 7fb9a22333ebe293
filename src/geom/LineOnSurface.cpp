#include "geom/LineOnSurface.h"

#include <cmath>
#include <numbers>

#include "geom/Surface.h"
#include "themath/Tolerance.h"

namespace GeomUtil {

bool lineOnSurface(const Surface* s, const Line& line) {
  if (s == nullptr) return false;
  Point2d uv(0.0, 0.0);
  double distance = 0.0;
  // A failing projection leaves the distance unset: the line is off the
  // surface.
  if (!s->project(line.origin(), uv, distance) || !(distance < getPointTolerance())) return false;
  const Vector n = s->normal(uv);
  Vector d = line.directionVector();
  d.normalize();
  // Unit vectors are perpendicular when their difference is √2 long; a
  // surface without a normal there answers the zero vector, which fails.
  return std::fabs((d - n).length() - std::numbers::sqrt2) <= getVectorTolerance();
}

}  // namespace GeomUtil
