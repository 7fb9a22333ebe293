#pragma once

// Intersection of two geometries, chosen by their dynamic types. A linear
// curve (isLinear, tested first) is handled as a line or segment, so a
// collinear polyline counts as linear. Parameter lists are optional (null:
// not wanted), appended to and never cleared; entry i of one list belongs to
// entry i of the other. A pair without an algorithm is reported on standard
// error and answers false with the lists untouched.

#include <optional>
#include <vector>

#include "geom/Line.h"
#include "themath/BoundingBox3.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/Vector2d.h"

class Curve2d;
class Curve3d;
class ITrimmedSurf;
class Surface;

namespace GeomUtil {

// Linear/linear and linear/polyline (either way round); polyline/polyline in
// 2D has no algorithm.
bool intersect(const Curve2d& a, const Curve2d& b, std::vector<double>* paramsA,
               std::vector<double>* paramsB);
// Linear/linear, linear/polyline (either way round) and polyline/polyline.
bool intersect(const Curve3d& a, const Curve3d& b, std::vector<double>* paramsA,
               std::vector<double>* paramsB);
// Planar or triangulated surface against a linear curve or a polyline: one
// parameter point on the surface and one curve parameter per hit.
bool intersect(const Surface& s, const Curve3d& c, std::vector<Point2d>* points,
               std::vector<double>* params);

// Where two surfaces meet: isolated points with their parameter points on
// each surface, and curves with their parameter-plane curves on each
// surface, split where they turn by more than angle (radians). The boxes
// bound the parts of interest in model space. Two planes give one unbounded
// line.
bool intersect(const Surface& s1, const themath::BoundingBox3<double>& box1, const Surface& s2,
               const themath::BoundingBox3<double>& box2, std::vector<Point3d>* points,
               std::vector<Point2d>* points1, std::vector<Point2d>* points2,
               std::vector<Curve3d*>* curves, std::vector<Curve2d*>* curves1,
               std::vector<Curve2d*>* curves2, double angle);

// The parameter-plane image (new, owned by the caller) of a 3D curve lying
// on a surface: planar or triangulated surface against a linear curve or a
// polyline. Null when a point of the curve lies farther than the point
// tolerance from the surface, when the image cannot be traced over a mesh,
// or for a pair without an algorithm (reported on standard error).
Curve2d* project(const Surface& s, const Curve3d& c);

// Whether p lies inside the trim, by counting boundary crossings of rays in
// random directions. The process-wide generator is reset first, so every
// call draws the same directions; calls must not run on two threads at once.
// A ray through a curve's end point is ambiguous and the next direction is
// tried. Empty when every ray was ambiguous: the point could not be
// classified (reported on standard error). onBoundary, when given, is set
// whenever an answer is given.
std::optional<bool> pointInFace(ITrimmedSurf& trim, const Point2d& p, bool* onBoundary = nullptr);
// One ray from p along the unit direction d: false when the ray is ambiguous,
// else inside and onBoundary hold the answer. A point outside the trim's
// parameter box is outside without a ray.
bool rayCrossings(ITrimmedSurf& trim, const Point2d& p, const Vector2d& d, bool& inside,
                  bool& onBoundary);
// Appends the trim curves whose boxes the ray p + s·d, s in [0, len], meets.
void curvesAlongRay(ITrimmedSurf& trim, const Point2d& p, const Vector2d& d, double len,
                    std::vector<Curve2d*>& out);
// A point strictly inside the face: halfway from the middle of start (the
// trim's first curve when null) to the first boundary crossing of a ray
// leaving start towards the inside, moved along the ray past any excluded
// point. Empty when there is no start curve, no crossing or no free point
// (each reported on standard error).
std::optional<Point2d> findPointInFace(ITrimmedSurf& trim, const Curve2d* start = nullptr,
                                       const std::vector<Point2d>* excluded = nullptr);

// Whether the unbounded line lies on the surface: its origin projects onto
// the surface within the point tolerance and it runs perpendicular to the
// surface normal there. False for a null surface.
bool lineOnSurface(const Surface* s, const Line& line);

}  // namespace GeomUtil
