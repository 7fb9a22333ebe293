#pragma once

// Where a box lies relative to a convex region, with the boundary rule of
// ConvexHull3::containsPoint: a corner whose plane value is at most the
// tolerance counts as inside that plane. Culling and containment therefore
// agree on geometry lying exactly on a region face: both keep it.

#include "themath/BoundingBox3.h"
#include "themath/ConvexHull3.h"

#include <utility>

namespace themath {

// Inside: every corner is inside every plane (the whole space answers
// inside). Outside: every corner is outside one plane (the empty-region
// marker answers outside). Otherwise intersects. A box that is a point is
// inside or outside.
template <class T>
SearchEnums::Containment classifyHullBox(const ConvexHull3<T>& region, const BoundingBox3<T>& box,
                                         T tolerance) {
  if (region.planes.empty()) return SearchEnums::Inside;
  if (region.isEmptyRegion()) return SearchEnums::Outside;
  const T xs[2] = {box.minX, box.maxX};
  const T ys[2] = {box.minY, box.maxY};
  const T zs[2] = {box.minZ, box.maxZ};
  bool inside = true;
  for (const HullPlane<T>& plane : region.planes) {
    int out = 0;
    for (T x : xs) {
      for (T y : ys) {
        for (T z : zs) {
          if (plane.valueAt(x, y, z) > tolerance) ++out;
        }
      }
    }
    if (out == 8) return SearchEnums::Outside;
    if (out != 0) inside = false;
  }
  return inside ? SearchEnums::Inside : SearchEnums::Intersects;
}

// An R-tree search test over its own copy of a region.
template <class T>
class ConvexHullRTreeTest {
 public:
  ConvexHullRTreeTest(ConvexHull3<T> region, T tolerance)
      : region_(std::move(region)), tolerance_(tolerance) {}

  SearchEnums::Containment operator()(const BoundingBox3<T>& box) const {
    return classifyHullBox(region_, box, tolerance_);
  }

 private:
  ConvexHull3<T> region_;
  T tolerance_;
};

}  // namespace themath
