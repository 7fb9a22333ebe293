/*
 * Checks points and vectors one coordinate at a time with non-fatal expectations, so one call can
 * report several wrong coordinates.
 */
#pragma once

#include <gtest/gtest.h>

#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/Vector.h"

// Coordinate-wise comparisons of points and vectors in the geometry tests.
namespace expectgeom {

// Absolute, not relative: above 8192 neighbouring doubles already lie further apart than this.
constexpr double kEps = 1e-12;

inline void expectPoint(const Point2d& p, double x, double y) {
  EXPECT_NEAR(p.x, x, kEps);
  EXPECT_NEAR(p.y, y, kEps);
}

inline void expectPoint(const Point3d& p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, kEps);
  EXPECT_NEAR(p.y, y, kEps);
  EXPECT_NEAR(p.z, z, kEps);
}

inline void expectVector(const Vector& v, double x, double y, double z) {
  EXPECT_NEAR(v.x, x, kEps);
  EXPECT_NEAR(v.y, y, kEps);
  EXPECT_NEAR(v.z, z, kEps);
}

}  // namespace expectgeom
