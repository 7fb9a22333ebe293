#pragma once

// Intersection of two geometries, chosen by their dynamic types (the steps
// are in CurveIntersect.h, SurfaceCurveIntersect.h and SurfaceIntersect.h). A linear
// curve (isLinear, tested first) is handled as a line or segment, so a
// collinear polyline counts as linear. Parameter lists are optional (null:
// not wanted), appended to and never cleared; entry i of one list belongs to
// entry i of the other. A pair without an algorithm is reported on standard
// error and answers false with the lists untouched.

#include <vector>

#include "themath/BoundingBox3.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"

class Curve2d;
class Curve3d;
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

}  // namespace GeomUtil
