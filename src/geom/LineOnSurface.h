#pragma once

// Whether an unbounded line lies on a planar or a triangulated surface.

#include "geom/Line.h"

class Surface;

namespace GeomUtil {

// Whether the unbounded line lies on the surface: its origin projects onto
// the surface within the point tolerance and it runs perpendicular to the
// surface normal there. False for a null surface.
bool lineOnSurface(const Surface* s, const Line& line);

}  // namespace GeomUtil
