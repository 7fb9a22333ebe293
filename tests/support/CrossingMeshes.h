#pragma once

// Pairs of triangle meshes that cross each other, for the tests and the
// benchmark of adding surfaces to a model: a terrain (a height field over a
// grid of cells, its corners shaken sideways so that no two edges of the
// pair lie in one plane) and a wall standing across it (a surface y = f(x, z)
// over its own grid, turned about the vertical), whose crossing is a curve
// running over the terrain. Random pairs for the tests, smooth wavy pairs of
// a given size for the benchmark. Geometry only: the model side and the
// references build from the same points and index triples.

#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "themath/Point3d.h"

namespace meshpair {

// Corners and index triples, each triple counter-clockwise seen from the
// side its surface faces.
struct TriMesh {
  std::vector<Point3d> points;
  std::vector<std::uint64_t> indices;

  std::size_t triangles() const { return indices.size() / 3; }
  const Point3d& corner(std::size_t t, int k) const { return points[indices[3 * t + k]]; }
};

// A grid of nx × ny cells, two triangles a cell, corner (i, j) placed by at.
template <class At>
TriMesh gridMesh(int nx, int ny, At at) {
  TriMesh m;
  m.points.reserve(static_cast<std::size_t>(nx + 1) * (ny + 1));
  for (int j = 0; j <= ny; ++j) {
    for (int i = 0; i <= nx; ++i) m.points.push_back(at(i, j));
  }
  auto k = [nx](int i, int j) { return static_cast<std::uint64_t>(j * (nx + 1) + i); };
  m.indices.reserve(static_cast<std::size_t>(6) * nx * ny);
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      m.indices.insert(m.indices.end(), {k(i, j), k(i + 1, j), k(i + 1, j + 1)});
      m.indices.insert(m.indices.end(), {k(i, j), k(i + 1, j + 1), k(i, j + 1)});
    }
  }
  return m;
}

// Where a random pair is put, and how big its cells are.
struct Frame {
  Point3d origin;
  double cell = 1;
};

// A random terrain of n × n cells from origin: corners shaken sideways by up
// to a quarter cell, heights within relief (a random share of a cell up to
// 0.6). Random is any source with uniform(lo, hi).
template <class Random>
TriMesh randomTerrain(Random& r, const Frame& f, int n) {
  const double relief = f.cell * r.uniform(0.05, 0.6);
  return gridMesh(n, n, [&](int i, int j) {
    return Point3d(f.origin.x + (i + r.uniform(-0.25, 0.25)) * f.cell,
                   f.origin.y + (j + r.uniform(-0.25, 0.25)) * f.cell,
                   f.origin.z + r.uniform(-relief, relief));
  });
}

// A random wall across a terrain of n × n cells from the same origin: m
// columns by two to four rows, reaching from below the terrain's lowest
// point to above its highest, turned about the vertical by up to about 25°
// through the terrain's middle, its y shaken by up to a third of a cell.
// Half of the walls span the whole terrain; the others end inside it, so
// their crossing ends on the wall's side. A third stand on a foot within
// the terrain's relief instead of reaching below it.
template <class Random>
TriMesh randomWall(Random& r, const Frame& f, int n, int m) {
  const double cx = f.origin.x + n * f.cell / 2;
  const double cy = f.origin.y + n * f.cell * r.uniform(0.3, 0.7);
  const double turn = r.uniform(-0.45, 0.45);
  const bool spans = r.uniform(0, 1) < 0.5;
  const double from = spans ? -0.5 * n - 1.3 : -0.5 * n * r.uniform(0.2, 0.9);
  const double to = spans ? 0.5 * n + 1.3 : 0.5 * n * r.uniform(0.2, 0.9);
  const int rows = 2 + static_cast<int>(r.uniform(0, 2.999));
  // A third of the walls stand on a foot inside the terrain's relief, so
  // their crossing breaks where the terrain dips below the foot.
  const bool footed = r.uniform(0, 1) < 1.0 / 3;
  const double low = f.origin.z + (footed ? r.uniform(-0.3, 0.1) : -1.3) * f.cell;
  const double high = f.origin.z + 1.3 * f.cell;
  const double c = std::cos(turn);
  const double s = std::sin(turn);
  return gridMesh(m, rows, [&](int i, int j) {
    const double along = (from + (to - from) * (i + r.uniform(-0.2, 0.2)) / m) * f.cell;
    const double across = r.uniform(-1.0 / 3, 1.0 / 3) * f.cell;
    const double z = low + (high - low) * (j + r.uniform(-0.2, 0.2)) / rows;
    return Point3d(cx + c * along - s * across, cy + s * along + c * across, z);
  });
}

// The benchmark's pair: a wavy terrain of n × n unit cells (2n² triangles)
// and a wavy wall across its middle of n columns by about n / 8 rows (a
// quarter of the terrain's count of triangles), both at the origin.
inline TriMesh wavyTerrain(int n) {
  return gridMesh(n, n, [n](int i, int j) {
    const double s = 40.0 / n;
    return Point3d(i, j, 3.0 * std::sin(0.3 * i * s) * std::cos(0.2 * j * s));
  });
}

inline TriMesh wavyWall(int n) {
  const int rows = n / 8 > 1 ? n / 8 : 1;
  return gridMesh(n, rows, [n, rows](int i, int j) {
    const double x = -1.0 + (n + 2.0) * i / n;
    const double z = -5.0 + 10.0 * j / rows;
    return Point3d(x, n / 2.0 + 0.37 + 2.0 * std::sin(0.1 * x * 40.0 / n) + 0.01 * z, z);
  });
}

// How many polylines a set of segments between numbered points makes: a
// polyline runs through points where exactly two segments meet and ends at
// every other point (an end, or a point where three or more meet); a loop
// through such points alone is one polyline.
inline std::size_t polylineCount(std::size_t points,
                                 const std::vector<std::pair<std::size_t, std::size_t>>& segments) {
  std::vector<std::size_t> degree(points, 0);
  std::vector<std::size_t> parent(points);
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  auto root = [&parent](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (const auto& [a, b] : segments) {
    ++degree[a];
    ++degree[b];
    parent[root(a)] = root(b);
  }
  std::size_t ends = 0;
  // Whether each piece (by its root) has a point that ends polylines.
  std::vector<char> broken(points, 0);
  std::vector<char> used(points, 0);
  for (std::size_t i = 0; i < points; ++i) {
    if (degree[i] == 0) continue;
    used[root(i)] = 1;
    if (degree[i] != 2) {
      ends += degree[i];
      broken[root(i)] = 1;
    }
  }
  std::size_t loops = 0;
  for (std::size_t i = 0; i < points; ++i) loops += used[i] != 0 && broken[i] == 0 ? 1 : 0;
  return ends / 2 + loops;
}

}  // namespace meshpair
