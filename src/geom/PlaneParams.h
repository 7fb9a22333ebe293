#pragma once

#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/Vector.h"

namespace GeomUtil {

// Solves x − o = u·axisU + v·axisV for (u, v) from the first pair of
// coordinate rows whose determinant exceeds the direction tolerance. When the
// axes are parallel, reports the degenerate frame on standard error and
// answers false with uv unchanged.
bool planeParams(const Point3d& x, const Point3d& o, const Vector& axisU, const Vector& axisV,
                 Point2d& uv);

}  // namespace GeomUtil
