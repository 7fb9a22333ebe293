#pragma once

// Point-in-face classification and points strictly inside faces, by rays in
// a trim's parameter plane. The ray directions come from the process-wide
// generator of themath/RandomNumberGenerator.h.

#include <optional>
#include <vector>

#include "themath/Point2d.h"
#include "themath/Vector2d.h"

class Curve2d;
class ITrimmedSurf;

namespace GeomUtil {

// Whether p lies inside the trim, by counting boundary crossings of rays in
// random directions. The process-wide generator is reset first, so every
// call draws the same directions; calls must not run on two threads at once.
// A ray through a curve's end point is ambiguous and the next direction is
// tried. Empty when every ray was ambiguous: the point could not be
// classified (reported on standard error). onBoundary, when given, is set
// whenever an answer is given.
std::optional<bool> pointInFace(ITrimmedSurf& trim, const Point2d& p, bool* onBoundary = nullptr);
// One ray from p along the unit direction d: false when the ray is ambiguous
// or meets a null trim curve (a boundary edge with no curve on this face),
// else inside and onBoundary hold the answer. A point outside the trim's
// parameter box is outside without a ray.
bool rayCrossings(ITrimmedSurf& trim, const Point2d& p, const Vector2d& d, bool& inside,
                  bool& onBoundary);
// Appends the trim curves whose boxes the ray p + s·d, s in [0, len], meets;
// a null entry is a boundary edge that has no curve on this face.
void curvesAlongRay(ITrimmedSurf& trim, const Point2d& p, const Vector2d& d, double len,
                    std::vector<Curve2d*>& out);
// A point strictly inside the face: halfway from the middle of start (the
// trim's first curve when null) to the first boundary crossing of a ray
// leaving start towards the inside, moved along the ray past any excluded
// point. Empty when there is no start curve, no crossing or no free point
// (each reported on standard error).
std::optional<Point2d> findPointInFace(ITrimmedSurf& trim, const Curve2d* start = nullptr,
                                       const std::vector<Point2d>* excluded = nullptr);

}  // namespace GeomUtil
