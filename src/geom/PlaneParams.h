#pragma once

#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/Vector.h"

namespace GeomUtil {

// Solves x − o = u·axisU + v·axisV for (u, v) in the least-squares sense
// (a point off the plane gets the parameters of its foot along the plane's
// normal). When no pair of coordinate rows has a determinant above the
// direction tolerance (the axes are parallel), reports the degenerate frame
// on standard error and answers false with uv unchanged.
bool planeParams(const Point3d& x, const Point3d& o, const Vector& axisU, const Vector& axisV,
                 Point2d& uv);

}  // namespace GeomUtil
