#pragma once

// The geometric tests of picking, in single precision on the stored
// vertices: closest approach of a ray and a segment, ray against a convex
// face, point in convex polygon, and segment and face against a convex hull.
// The primitives and the mesh share them.
//
// Hull conventions: a point is inside a plane (a, b, c, d) when
// a x + b y + c z + d <= 0 or its absolute value is within the tolerance;
// inside the hull when inside every plane. A hull without planes holds
// everything; the empty-region hull (the one plane (0, 0, -1, FLT_MAX))
// holds nothing.

#include "primdata/IPrimitiveSource.h"
#include "themath/ConvexHull3.h"

#include <cstddef>

namespace primdata {

namespace primpick {

using Vec3 = themath::Scalar3<float>;
using Hull = themath::ConvexHull3<float>;
using Ray = themath::LineSeg3<float>;
using Segment = LineSeg<float>;

// Plane sides, ray and segment parameter slack, collinearity slack,
// hull-edge parallelism.
inline constexpr float kTolerance = 1e-4f;
// The square of kTolerance in float: the degenerate-edge and collinearity
// limit of the point-in-polygon walk.
inline constexpr float kToleranceSquared = kTolerance * kTolerance;

inline Segment segmentBetween(const Vec3& a, const Vec3& b) {
  return {a, {b.x - a.x, b.y - a.y, b.z - a.z}, b};
}

// The parameter t along the segment of the point closest to the ray's line
// (the ray taken unbounded). False when the lines are parallel (|r x s|^2
// within the tolerance); t is NaN when the closest point cannot be formed.
bool rayClosestOnSegment(const Ray& ray, const Segment& segment, float tolerance, float& t);

// The point moved to the nearer end of the segment when it lies beyond
// either end (measured along the segment's direction).
Vec3 clampToSegment(const Vec3& p, const Segment& segment);

// Sum of the fan's cross products, normalised (unless zero) and reversed
// for clockwise faces.
Vec3 faceNormal(const Vec3* corners, std::size_t n, bool clockwise);

struct FaceHit {
  float t;      // NaN for a miss
  Vec3 normal;  // unit, reversed for clockwise faces; not normalised for a miss
};

// The ray against a convex face with the given flags (PrimAttrParams):
// culled faces, rays parallel to the plane, hits before the origin or
// beyond the ray's length (each with kTolerance of slack) and points off
// the face miss.
FaceHit rayFaceHit(const Vec3* corners, std::size_t n, uint8_t flags, const Ray& ray);

enum class PolygonSide { Outside, Boundary, Inside };

// Where a point in the polygon's plane lies, for convex polygons.
// Zero-length edges (squared length within degenerate) are skipped; a
// point on an edge's line is on the boundary within slack of its ends.
PolygonSide pointInPolygonWalk(const Vec3& p, const Vec3* corners, std::size_t n, float degenerate,
                               float slack);

bool insideHull(const Hull& hull, const Vec3& p, float tolerance);

// A point where the segment crosses a plane of the hull lies inside the
// hull.
bool segmentCrossesHull(const Hull& hull, const Segment& segment, float tolerance);

// An end inside the hull, or a crossing.
bool segmentMeetsHull(const Hull& hull, const Segment& segment, float tolerance);

// A face of the given flags looked at along view meets the hull: a corner
// inside, an edge crossing, or an edge of the hull through the face. Back
// faces are culled when the flags say so.
bool faceIntersectsHull(const Hull& hull, const Vec3* corners, std::size_t n, uint8_t flags,
                        const Vec3& view);

}  // namespace primpick

}  // namespace primdata
