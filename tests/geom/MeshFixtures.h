#pragma once

// Small triangulated surfaces shared by the mesh tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "geom/TriangulatedSurface.h"

namespace meshfix {

// The unit square in z = 0 as two counter-clockwise triangles, (0,0),(1,0),
// (1,1) and (0,0),(1,1),(0,1); parameters equal x and y.
inline std::unique_ptr<TriangulatedSurface> square() {
  const Point3d positions[4] = {Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(1, 1, 0),
                                Point3d(0, 1, 0)};
  const Point2d params[4] = {Point2d(0, 0), Point2d(1, 0), Point2d(1, 1), Point2d(0, 1)};
  const std::uint64_t indices[6] = {0, 1, 2, 0, 2, 3};
  return std::make_unique<TriangulatedSurface>(positions, params, 4, indices, 6);
}

// The triangles of an n × n grid of cells whose (n + 1)² points are numbered
// row by row: two a cell, (i, j), (i+1, j), (i+1, j+1) and (i, j),
// (i+1, j+1), (i, j+1).
inline std::vector<std::uint64_t> gridIndices(int n) {
  std::vector<std::uint64_t> indices;
  auto at = [n](int i, int j) { return static_cast<std::uint64_t>(j * (n + 1) + i); };
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      indices.insert(indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      indices.insert(indices.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return indices;
}

// An n × n grid of unit cells over [0, n]², two triangles a cell, with
// parameters equal to x and y and the height z = height(x, y).
inline std::unique_ptr<TriangulatedSurface> grid(
    int n, const std::function<double(double, double)>& height) {
  std::vector<Point3d> positions;
  std::vector<Point2d> params;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      positions.emplace_back(i, j, height(i, j));
      params.emplace_back(i, j);
    }
  }
  const std::vector<std::uint64_t> indices = gridIndices(n);
  return std::make_unique<TriangulatedSurface>(positions.data(), params.data(), positions.size(),
                                               indices.data(), indices.size());
}

inline std::unique_ptr<TriangulatedSurface> flatGrid(int n) {
  return grid(n, [](double, double) { return 0.0; });
}

}  // namespace meshfix
