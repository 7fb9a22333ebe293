#pragma once

// Where a point lies on one face: inside its trim or on its boundary, a
// point well inside it, and on which side of its surface a direction
// points. These need only the face; the region queries (RegionFinding.h)
// build on them.

#include <optional>

#include "nmt/TopId.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/Vector.h"

class Surface;

namespace nmt {

// Side codes of a direction at a surface point.
enum SurfaceSideCode : int {
  kNormalSide = 0,  // the direction points to the side the normal points to
  kAgainstNormal = 1,
  kSideUndecided = 2,  // the side cannot be told
};

// The side code of direction at uv of surface. On a planar surface the sign
// against the normal decides; on a mesh, whose normal is ambiguous on
// triangle edges and corners, the plane through the direction and the
// normal cuts the surface, and the side follows from the order of the cut
// directions about that plane's normal as seen from the normal and from the
// direction. Undecided when the plane does not cut the surface at uv.
int surfaceSide(const Vector& direction, const Point2d& uv, const Surface& surface);
// surfaceSide on the face's surface; undecided for a face without one.
int faceSide(const Vector& direction, const Point2d& uv, const FaceId& face);

// Whether uv lies inside the face's trim (random rays over its boundary
// curves); empty when every ray was ambiguous. onBoundary, when given, is
// set with every answer.
std::optional<bool> classifyPointInFace(const Point2d& uv, const FaceId& face,
                                        bool* onBoundary = nullptr);
// The same, counting only the curves of loop and of its mate loop.
std::optional<bool> classifyPointInLoop(const Point2d& uv, const Loop* loop, const FaceId& face,
                                        bool* onBoundary = nullptr);
// Whether p lies on the face: within the point tolerance of its surface, at
// a parameter point inside the trim (false when that cannot be told).
bool pointOnFace(const Point3d& p, const FaceId& face, bool* onBoundary = nullptr);
// Whether uv lies within the point tolerance of a boundary curve of the face.
bool nearFaceBoundary(const Point2d& uv, const FaceId& face);
// A point of the face away from its boundary and from the vertices lying on
// it, found from its boundary edges in loop order; empty when no edge gives
// one (or the face has no surface).
std::optional<Point3d> faceInteriorPoint(const FaceId& face);

// The position of the first vertex of the shell (in its set's order); empty
// for a shell without vertices.
std::optional<Point3d> shellFirstVertexPosition(const Shell* shell);
// The position of the vertex at the loop's first link.
Point3d loopFirstVertexPosition(const Loop* loop);

}  // namespace nmt
