// Trimmed meshes against CGAL's exact 2-D Booleans.
//
// A flat mesh at the origin or at map coordinates is trimmed by a star-shaped loop, alone or
// with a star-shaped hole inside it (loops of a face never cross), from 1e-6 to most of the mesh
// wide; a quarter of the loops are 1e-6 to 4e-5 wide about a point of an inner mesh edge (a side
// or a diagonal of cells 0.1 m to 316 m wide), so that they cross it twice within micrometres.
// The trimmed mesh's area in the parameter plane must be the exact area of the loop minus the
// hole (CGAL difference on the exact kernel), and every corner must lie on the mesh.
//
// Band, as a distance: the trim moves a loop point within the point tolerance (1e-8) of a mesh
// corner or edge onto it, so the area may differ by the loops' length times twice the
// tolerance, plus 64 ulps of the largest coordinate per unit of length for the rounding of
// crossings. No case is left out: a loop point within the tolerance of an edge changes the
// area by no more than that, however small the loop.

// The kernel's converter answers a failed conversion with a default-made object (its
// coordinates unset) and a false flag; every caller reads the flag and drops the object. Under
// the sanitizers' instrumentation g++'s -Wmaybe-uninitialized reports the copy into the pair: a
// false report inside the library's headers, silenced for them alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <CGAL/Boolean_set_operations_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/Polygon_with_holes_2.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "differential/DifferentialSupport.h"
#include "geom/TriangulatedSurface.h"
#include "support/LoopTrim.h"

namespace differential {
// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace trim_cases {

using K = CGAL::Exact_predicates_exact_constructions_kernel;
using P2 = K::Point_2;
using Polygon = CGAL::Polygon_2<K>;
using Holed = CGAL::Polygon_with_holes_2<K>;

constexpr double kTol = 1e-8;

// A star-shaped loop of 4 to 40 corners around c, counter-clockwise or
// clockwise. No two corners are half a turn or more apart around c, so the
// loop is simple.
std::vector<Point2d> star(Random& r, const Point2d& c, double radius, bool clockwise) {
  const int n = 4 + r.below(37);
  std::vector<double> gaps(static_cast<std::size_t>(n));
  double sum = 0;
  for (double& g : gaps) sum += g = r.uniform(0.5, 1);
  const double start = r.uniform(0, 2 * std::numbers::pi);
  std::vector<Point2d> loop;
  double a = start;
  for (double g : gaps) {
    const double rho = radius * r.uniform(0.4, 1.0);
    const double turn = clockwise ? -a : a;
    loop.emplace_back(c.x + rho * std::cos(turn), c.y + rho * std::sin(turn));
    a += g / sum * 2 * std::numbers::pi;
  }
  return loop;
}

// The hole shrunk about c, where needed, into the disc about c that the
// outer loop holds (star-shaped about c, it holds the disc out to its
// nearest side): a star's sides may pass far closer to c than its corners,
// and a hole crossing the outer loop is no trim.
std::vector<Point2d> inside(std::vector<Point2d> hole, const std::vector<Point2d>& outer,
                            const Point2d& c) {
  double room = DBL_MAX;
  for (std::size_t k = 0; k < outer.size(); ++k) {
    const Point2d& a = outer[k];
    const Point2d& b = outer[(k + 1) % outer.size()];
    const Vector2d ab = b - a;
    const double f = std::clamp((c - a).dot(ab) / ab.dot(ab), 0.0, 1.0);
    room = std::min(room, c.distance(a + ab * f));
  }
  double reach = 0;
  for (const Point2d& p : hole) reach = std::max(reach, c.distance(p));
  if (reach > 0.9 * room) {
    const double scale = 0.9 * room / reach;
    for (Point2d& p : hole) p = c + (p - c) * scale;
  }
  return hole;
}

Polygon exactPolygon(const std::vector<Point2d>& loop) {
  Polygon p;
  for (const Point2d& q : loop) p.push_back(P2(q.x, q.y));
  return p;
}

double perimeter(const std::vector<Point2d>& loop) {
  double sum = 0;
  for (std::size_t k = 0; k < loop.size(); ++k)
    sum += loop[k].distance(loop[(k + 1) % loop.size()]);
  return sum;
}

// A mesh of cells × cells square cells of the given size from at, each split
// along its diagonal; folded, each node's height is moved by up to a cell.
struct GridMesh {
  std::vector<Point3d> positions;
  std::vector<Point2d> params;
  std::vector<std::uint64_t> indices;

  TriangulatedSurface surface() const {
    return TriangulatedSurface(positions.data(), params.data(), positions.size(), indices.data(),
                               indices.size());
  }
};

GridMesh gridMesh(Random& r, const Place& at, int cells, double cell, bool folded) {
  GridMesh grid;
  std::vector<Point3d>& positions = grid.positions;
  std::vector<Point2d>& params = grid.params;
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) {
      positions.emplace_back(at.x + i * cell, at.y + j * cell,
                             folded ? at.z + cell * r.uniform(-1, 1) : at.z);
      params.emplace_back(at.x + i * cell, at.y + j * cell);
    }
  }
  std::vector<std::uint64_t>& indices = grid.indices;
  auto k = [cells](int i, int j) { return static_cast<std::uint64_t>(j * (cells + 1) + i); };
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      indices.insert(indices.end(), {k(i, j), k(i + 1, j), k(i + 1, j + 1)});
      indices.insert(indices.end(), {k(i, j), k(i + 1, j + 1), k(i, j + 1)});
    }
  }
  return grid;
}

// The centre and radius of a loop inside the mesh of gridMesh, from 1e-6 wide
// to nearly as wide; a quarter of the loops are 1e-6 to 4e-5 wide about a
// point of a mesh edge (a side or a diagonal of a cell, away from its ends),
// so that they cross it.
void placeLoop(Random& r, const Place& at, int cells, double cell, double& radius,
               Point2d& centre) {
  const double size = cells * cell;
  if (r.below(4) == 0) {
    radius = r.logUniform(-6, -4.4);
    const int i = r.below(cells);
    const int j = r.below(cells);
    // A row or column of cell sides inside the mesh (none in a mesh of one
    // cell), else the cell's diagonal.
    const int line = cells > 1 ? 1 + r.below(cells - 1) : 0;
    const double f = r.uniform(0.1, 0.9);
    switch (cells > 1 ? r.below(3) : 2) {
      case 0:
        centre = Point2d(at.x + (i + f) * cell, at.y + line * cell);
        break;
      case 1:
        centre = Point2d(at.x + line * cell, at.y + (j + f) * cell);
        break;
      default:
        centre = Point2d(at.x + (i + f) * cell, at.y + (j + f) * cell);
        break;
    }
  } else {
    radius = std::min(r.logUniform(-6, 3), 0.45 * size);
    centre = Point2d(at.x + r.uniform(radius * 1.05, size - radius * 1.05),
                     at.y + r.uniform(radius * 1.05, size - radius * 1.05));
  }
}

TEST(Differential, TrimmedArea) {
  const long n = caseCount();
  Tally tally("trimmed area (CGAL 2-D Booleans, exact kernel)");
  Random r(34003);
  for (long c = 0; c < n; ++c) {
    const Place at = r.place();
    const int cells = 1 + r.below(8);
    const double cell = r.logUniform(-1, 2.5);
    const double size = cells * cell;
    const TriangulatedSurface mesh = gridMesh(r, at, cells, cell, false).surface();
    double radius = 0;
    Point2d centre;
    placeLoop(r, at, cells, cell, radius, centre);
    const std::vector<Point2d> outer = star(r, centre, radius, false);
    LoopTrim trim;
    trim.addPolygon(outer);
    double length = perimeter(outer);
    K::FT exactArea = 0;
    const Polygon exactOuter = exactPolygon(outer);
    if (r.coin()) {
      const std::vector<Point2d> hole =
          inside(star(r, centre, radius * r.uniform(0.05, 0.35), true), outer, centre);
      trim.addPolygon(hole);
      length += perimeter(hole);
      Polygon exactHole = exactPolygon(hole);
      exactHole.reverse_orientation();
      std::vector<Holed> parts;
      CGAL::difference(exactOuter, exactHole, std::back_inserter(parts));
      for (const Holed& part : parts) {
        exactArea += part.outer_boundary().area();
        for (auto h = part.holes_begin(); h != part.holes_end(); ++h) exactArea += h->area();
      }
    } else {
      exactArea = exactOuter.area();
    }
    const double expected = toDouble(exactArea);
    const double largest = std::max(std::fabs(at.x), std::fabs(at.y)) + size;
    const double slack = length * (2 * kTol + 64 * kEps * largest);
    if (skipCase(c)) continue;

    std::unique_ptr<Surface> result(mesh.trimmed(trim));
    const auto* trimmed = dynamic_cast<const TriangulatedSurface*>(result.get());
    double area = 0;
    bool onMesh = true;
    if (trimmed != nullptr) {
      for (const TriangulatedSurface::Tri& t : trimmed->triangles()) {
        area += (t.v[1]->param - t.v[0]->param).cross(t.v[2]->param - t.v[0]->param) / 2;
      }
      for (const auto& v : trimmed->vertices()) {
        onMesh = onMesh && std::fabs(v.position.z - at.z) <= 1e-9 &&
                 std::fabs(v.position.x - v.param.x) <= 4 * kEps * largest &&
                 std::fabs(v.position.y - v.param.y) <= 4 * kEps * largest;
      }
    }
    if (trimmed != nullptr && onMesh && std::fabs(area - expected) <= slack) {
      tally.agree();
    } else {
      tally.disagree("case " + std::to_string(c) + ": area " + show(area) + ", exact " +
                     show(expected) + ", slack " + show(slack) + ", radius " + show(radius) +
                     ", cell " + show(cell) + (onMesh ? "" : ", a corner off the mesh"));
    }
  }
  tally.report(n);
}

// Holes alone, and every vertex on the surface. The mesh is folded (each
// corner at its own height, up to a cell above or below the plane), and the
// trim is an outer loop, an outer loop with a hole, or a hole alone, placed
// as above. Holes alone keep the mesh less the hole: the exact area is the
// sum of the mesh's triangles' exact areas less the hole's. Each vertex of
// the result must be one that a triangle uses and lie on the mesh: its
// height that of the exact point of the mesh triangle holding its parameter
// point, within the rounding of the interpolation (16 ulps of the heights
// and the cell) plus that of a point lying within rounding of a triangle
// edge (64 ulps of the largest coordinate times the fold's slope, at most 4).
TEST(Differential, TrimmedHolesAloneAndHeightsOnAFoldedMesh) {
  const long n = caseCount();
  Tally tally("trimmed area and heights, holes alone (CGAL 2-D Booleans, exact kernel)");
  Random r(34011);
  for (long c = 0; c < n; ++c) {
    const Place at = r.place();
    const int cells = 1 + r.below(8);
    const double cell = r.logUniform(-1, 2.5);
    const double size = cells * cell;
    const GridMesh grid = gridMesh(r, at, cells, cell, true);
    const TriangulatedSurface mesh = grid.surface();
    double radius = 0;
    Point2d centre;
    placeLoop(r, at, cells, cell, radius, centre);
    // 0: an outer loop alone, 1: with a hole, 2: a hole alone.
    const int kind = r.below(3);
    const std::vector<Point2d> outer = star(r, centre, radius, kind == 2);
    LoopTrim trim;
    trim.addPolygon(outer);
    double length = perimeter(outer);
    K::FT exactArea = exactPolygon(outer).area();
    if (kind == 2) {
      for (std::size_t t = 0; t < grid.indices.size(); t += 3) {
        const Point2d& a = grid.params[grid.indices[t]];
        const Point2d& b = grid.params[grid.indices[t + 1]];
        const Point2d& d = grid.params[grid.indices[t + 2]];
        exactArea += CGAL::area(P2(a.x, a.y), P2(b.x, b.y), P2(d.x, d.y));
      }
    } else if (kind == 1) {
      const std::vector<Point2d> hole =
          inside(star(r, centre, radius * r.uniform(0.05, 0.35), true), outer, centre);
      trim.addPolygon(hole);
      length += perimeter(hole);
      exactArea += exactPolygon(hole).area();
    }
    const double expected = toDouble(exactArea);
    const double largest = std::max(std::fabs(at.x), std::fabs(at.y)) + size;
    // Holes alone add the rounding of the mesh's area, summed here and
    // in the trim.
    const double slack = length * (2 * kTol + 64 * kEps * largest) +
                         (kind == 2 ? 64 * kEps * std::fabs(expected) : 0.0);
    const double heightSlack = 16 * kEps * (std::fabs(at.z) + 4 * cell) + 4 * 64 * kEps * largest;
    if (skipCase(c)) continue;

    std::unique_ptr<Surface> result(mesh.trimmed(trim));
    const auto* trimmed = dynamic_cast<const TriangulatedSurface*>(result.get());
    double area = 0;
    std::string off;
    if (trimmed != nullptr) {
      for (const TriangulatedSurface::Tri& t : trimmed->triangles()) {
        area += (t.v[1]->param - t.v[0]->param).cross(t.v[2]->param - t.v[0]->param) / 2;
      }
      for (const auto& v : trimmed->vertices()) {
        if (v.fan.empty()) {
          off = ", a vertex no triangle uses";
          break;
        }
        // The cell of the parameter point, and its neighbours for a point
        // within rounding of a cell side.
        const P2 p(v.param.x, v.param.y);
        const int ci = static_cast<int>(std::floor((v.param.x - at.x) / cell));
        const int cj = static_cast<int>(std::floor((v.param.y - at.y) / cell));
        bool held = false;
        for (int j = std::max(0, cj - 1); j <= std::min(cells - 1, cj + 1) && !held; ++j) {
          for (int i = std::max(0, ci - 1); i <= std::min(cells - 1, ci + 1) && !held; ++i) {
            for (int half = 0; half < 2 && !held; ++half) {
              const std::size_t t = 6 * static_cast<std::size_t>(j * cells + i) + 3 * half;
              const std::uint64_t q[3] = {grid.indices[t], grid.indices[t + 1],
                                          grid.indices[t + 2]};
              P2 e[3];
              for (int m = 0; m < 3; ++m) e[m] = P2(grid.params[q[m]].x, grid.params[q[m]].y);
              if (CGAL::orientation(e[0], e[1], p) == CGAL::RIGHT_TURN ||
                  CGAL::orientation(e[1], e[2], p) == CGAL::RIGHT_TURN ||
                  CGAL::orientation(e[2], e[0], p) == CGAL::RIGHT_TURN)
                continue;
              held = true;
              // The exact barycentric height.
              const K::FT whole = CGAL::area(e[0], e[1], e[2]);
              const K::FT height = (CGAL::area(p, e[1], e[2]) * grid.positions[q[0]].z +
                                    CGAL::area(e[0], p, e[2]) * grid.positions[q[1]].z +
                                    CGAL::area(e[0], e[1], p) * grid.positions[q[2]].z) /
                                   whole;
              if (std::fabs(v.position.z - toDouble(height)) > heightSlack ||
                  std::fabs(v.position.x - v.param.x) > 4 * kEps * largest ||
                  std::fabs(v.position.y - v.param.y) > 4 * kEps * largest) {
                off = ", a vertex off the mesh by " +
                      show(std::fabs(v.position.z - toDouble(height))) + " at (" + show(v.param.x) +
                      ", " + show(v.param.y) + ")";
              }
            }
          }
        }
        if (!held) off = ", a vertex outside the mesh";
        if (!off.empty()) break;
      }
    }
    if (trimmed != nullptr && off.empty() && std::fabs(area - expected) <= slack) {
      tally.agree();
    } else {
      tally.disagree("case " + std::to_string(c) + " (kind " + std::to_string(kind) + "): area " +
                     show(area) + ", exact " + show(expected) + ", slack " + show(slack) +
                     ", radius " + show(radius) + ", cell " + show(cell) + off);
    }
  }
  tally.report(n);
}

}  // namespace trim_cases
}  // namespace differential
