#pragma once

#include <array>

#include "themath/Point3d.h"
#include "themath/Vector.h"

// Where a ray meets a capsule: a cylinder of radius `radius` around the axis through `centre`
// with unit direction `axis`, closed by two half spheres of the same radius centred at
// centre ± (length / 2)·axis. Points of the ray are origin + t·direction; the direction need
// not be a unit vector.
//
// True when the ray meets the capsule at some t ≥ 0; then out[0] is the t where the line
// enters the capsule and out[1] the t where it leaves it. An entry below 0 means the origin
// lies inside the capsule. A capsule wholly behind the origin and a zero (or not finite)
// direction are no hit. A ray within `epsilon` of the axis direction (|D|² − (A·D)² below it)
// is met through the two end spheres alone. `out` holds unspecified values when the answer
// is false.
bool rayCapsuleIntersect(const Point3d& origin, const Vector& direction, const Point3d& centre,
                         const Vector& axis, double length, double radius,
                         std::array<double, 2>& out, double epsilon);
