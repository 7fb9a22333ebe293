#pragma once

// The two spaces a curve can live in, as the types the curve templates are
// written over: the parameter plane of a surface and model space.

#include <cstddef>

#include "geom/Curve2d.h"
#include "geom/Curve3d.h"

struct ParameterPlane {
  using PointType = Point2d;
  using VectorType = Vector2d;
  using CurveType = Curve2d;
  // Coordinates of a stored point.
  static constexpr std::size_t coordinates = 2;
  // A parameter-plane polyline keeps the parameters it was given and stores
  // them; a model-space one always has chord-length parameters.
  static constexpr bool storesParams = true;
};

struct ModelSpace {
  using PointType = Point3d;
  using VectorType = Vector;
  using CurveType = Curve3d;
  static constexpr std::size_t coordinates = 3;
  static constexpr bool storesParams = false;
};
