#pragma once

// Growing boxes by curve points: a 2D point counts as (x, y, 0).

#include "themath/BoundingBox3.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"

inline void growBox(themath::BoundingBox3<double>& box, const Point3d& p) {
  box.expand(p.x, p.y, p.z);
}

inline void growBox(themath::BoundingBox3<double>& box, const Point2d& p) {
  box.expand(p.x, p.y, 0.0);
}
