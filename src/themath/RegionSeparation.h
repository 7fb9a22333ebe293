#pragma once

// Decisions on pairs of convex regions that a renderer drawing one scene in
// several clip regions needs: a plane with one region on each side (to draw
// the copies back to front from the side of the eye), and the joining of two
// regions that touch into one (to draw as few copies as possible).

#include "themath/ConvexHull3.h"
#include "themath/Scalar.h"

#include <optional>
#include <vector>

namespace themath {

// One edge of a region filed under a plane it lies on: the points
// line.point + t line.direction for t0 <= t <= t1.
struct PlaneEdge {
  double t0;
  double t1;
  Line3<double> line;

  Scalar3<double> at(double t) const {
    return {line.point.x + t * line.direction.x, line.point.y + t * line.direction.y,
            line.point.z + t * line.direction.z};
  }
};

// One list per plane of a region, in plane order; every edge is listed under
// both of its planes.
using PlaneEdgeLists = std::vector<std::vector<PlaneEdge>>;

PlaneEdgeLists edgesByPlane(const ConvexHull3<double>& region, double tolerance);

// An interval of values along a direction. Empty: min above max. Unbounded:
// the region reaches without end along the direction (or the edges do not
// tell), so no bound is known on either side.
struct Extent {
  double min;
  double max;
  bool unbounded = false;

  static Extent empty();
  static Extent unboundedExtent();
  bool isEmpty() const { return !unbounded && min > max; }
};

// The values n · x of the region's points x along the unit direction n, from
// the ends of its edges; a plane without edges bounds the extent only when
// its normal is n or -n (within the tolerance, per component), otherwise the
// extent is unbounded. A region without planes has the empty extent.
Extent extentAlong(const ConvexHull3<double>& region, double tolerance,
                   const Scalar3<double>& direction, const PlaneEdgeLists& lists);

// A plane with the first region on its inner side and the second on its
// outer side, within the tolerance.
struct Separation {
  bool found = false;
  HullPlane<double> plane{0, 0, 0, 0};
};

// The first plane of a with all of b on its outer side (within the
// tolerance), b's extent taken from its edge lists. An unbounded extent of b
// separates nothing.
Separation findSeparatingFacePlane(double tolerance, const ConvexHull3<double>& a,
                                   const ConvexHull3<double>& b, const PlaneEdgeLists& bLists);

// A plane separating a (inner side) from b (outer side): a face plane of a,
// else a face plane of b turned round, else a plane through an edge of a
// across the direction of an edge of each region. Not found for overlapping
// regions, for the whole space and for the empty region.
Separation separatingPlane(const ConvexHull3<double>& a, const ConvexHull3<double>& b,
                           double tolerance);

// Whether the plane lies on or inside every plane of the region parallel to
// it, at least one being parallel. Unless allowIdentical, a parallel plane
// equal to it (within the rounding of one unit) answers false.
bool touchesPlane(const ConvexHull3<double>& region, const HullPlane<double>& plane,
                  bool allowIdentical);

// The region that is the union of a and b, when that union is convex and
// the two touch: the planes of each that the other touches are dropped and
// the rest are kept. None when nothing touches, when the kept planes leave
// nothing, or when they enclose more than the two regions together (boxes
// that share only part of a face, or only an edge). The result is
// simplified and its edges cached.
std::optional<ConvexHull3<double>> mergeTouchingRegions(const ConvexHull3<double>& a,
                                                        const ConvexHull3<double>& b);

}  // namespace themath
