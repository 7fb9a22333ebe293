// Convex-hull face polygons against CGAL's convex_hull_3.
//
// The hull's planes are taken from the exact hull's faces (coplanar facets
// merged), normalised and rounded to doubles as a plane fit would give them;
// the face polygon of each plane must then hold exactly that face's corners,
// each once, counter-clockwise seen from outside. Corners are compared within
// the tolerance plus 512 ulps of the coordinates' size (the planes' rounding,
// and the hull's own, as a move of the planes) times how far a move of the
// planes moves the corner: the lengths of the cross products of two of the
// normals of the face and two other faces through the corner, summed, over
// the determinant of the three (the rows of the inverse of their matrix).
// The worst such triple counts. The hulls include boxes, pyramids,
// octahedra, thin slabs, slabs with bevelled sides (corners whose normals
// nearly lie in one plane, determinants down to about 1e-10, fixed far
// better than the determinant alone says) and random clouds.
//
// Band, as a distance: a hull with two corners of one face closer than four
// times that bound is left out (rounding may merge them, and the rule takes
// corners closer than rounding may move them for one), and so is a hull
// with a corner within twice the tolerance of the plane of a face it is not
// a corner of: the rule takes corners within the tolerance of a plane onto
// its face. Nothing else is left out: a corner however nearly its normals
// lie in one plane is compared, whenever its face is wider than the
// rounding may move its corners.

// The kernel's converter answers a failed conversion with a default-made object (its
// coordinates unset) and a false flag; every caller reads the flag and drops the object. Under
// the sanitizers' instrumentation g++'s -Wmaybe-uninitialized reports the copy into the pair: a
// false report inside the library's headers, silenced for them alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polyhedron_3.h>
#include <CGAL/convex_hull_3.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <vector>

#include "differential/DifferentialSupport.h"
#include "themath/ConvexHull3.h"

namespace differential {
// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace hull_cases {

using K = CGAL::Exact_predicates_exact_constructions_kernel;
using P3 = K::Point_3;
using Polyhedron = CGAL::Polyhedron_3<K>;

struct Face {
  K::Plane_3 plane;
  std::vector<P3> corners;
};

std::vector<Face> exactFaces(const std::vector<P3>& points) {
  Polyhedron hull;
  CGAL::convex_hull_3(points.begin(), points.end(), hull);
  std::vector<Face> faces;
  for (auto f = hull.facets_begin(); f != hull.facets_end(); ++f) {
    auto h = f->facet_begin();
    const P3 a = h->vertex()->point();
    const P3 b = (++h)->vertex()->point();
    const P3 c = (++h)->vertex()->point();
    const K::Plane_3 plane(a, b, c);
    Face* face = nullptr;
    for (Face& g : faces) {
      if (g.plane == plane) face = &g;
    }
    if (face == nullptr) {
      faces.push_back({plane, {}});
      face = &faces.back();
    }
    auto start = f->facet_begin();
    auto e = start;
    do {
      const P3& p = e->vertex()->point();
      if (std::find(face->corners.begin(), face->corners.end(), p) == face->corners.end()) {
        face->corners.push_back(p);
      }
    } while (++e != start);
  }
  return faces;
}

// Corners in exact dyadic coordinates, so that coplanar faces stay coplanar
// when moved to map coordinates: a box, a pyramid, an octahedron (four faces
// at every corner), thin slabs and random clouds.
std::vector<P3> makePoints(Random& r, const Place& at, int kind) {
  // Moves by a multiple of 1024 keep coordinates that are multiples of 2^-20
  // below 1024 exact.
  const double sx = std::round(at.x / 1024) * 1024, sy = std::round(at.y / 1024) * 1024,
               sz = std::round(at.z / 1024) * 1024;
  auto dyadic = [&](double v) { return std::round(v * 1048576.0) / 1048576.0; };
  const double size = r.logUniform(-2, 2.5);
  auto rnd = [&](double lo, double hi) { return dyadic(r.uniform(lo, hi) * size); };
  std::vector<P3> points;
  auto add = [&](double x, double y, double z) { points.emplace_back(x + sx, y + sy, z + sz); };
  switch (kind) {
    case 0: {
      const double x0 = rnd(-1, 0), x1 = rnd(0.1, 1), y0 = rnd(-1, 0), y1 = rnd(0.1, 1),
                   z0 = rnd(-1, 0), z1 = rnd(0.1, 1);
      for (double x : {x0, x1}) {
        for (double y : {y0, y1}) {
          for (double z : {z0, z1}) add(x, y, z);
        }
      }
      break;
    }
    case 1: {
      const double x0 = rnd(-1, -0.1), x1 = rnd(0.1, 1), y0 = rnd(-1, -0.1), y1 = rnd(0.1, 1);
      for (double x : {x0, x1}) {
        for (double y : {y0, y1}) add(x, y, 0);
      }
      add(rnd(x0 / size, x1 / size), rnd(y0 / size, y1 / size), rnd(0.1, 1));
      break;
    }
    case 2: {
      const double a = rnd(0.1, 1), b = rnd(0.1, 1), c = rnd(0.1, 1);
      add(a, 0, 0);
      add(-rnd(0.1, 1), 0, 0);
      add(0, b, 0);
      add(0, -rnd(0.1, 1), 0);
      add(0, 0, c);
      add(0, 0, -rnd(0.1, 1));
      break;
    }
    case 4: {
      // A slab from 2^-7 to 2^-23 of its width thick, down to 2^-20: a box
      // or a parallelogram whose top and bottom rise by dyadic slopes, so
      // that they stay exactly planar.
      const double x1 = rnd(0.5, 1), y1 = rnd(0.5, 1);
      const double thick =
          std::max(1.0 / 1048576.0, dyadic(size * std::pow(2.0, -(7 + r.below(17)))));
      const bool tilted = r.coin();
      const double gx = tilted ? std::round(r.uniform(-0.5, 0.5) * 1024) / 1024 : 0;
      const double gy = tilted ? std::round(r.uniform(-0.5, 0.5) * 1024) / 1024 : 0;
      for (double x : {0.0, x1}) {
        for (double y : {0.0, y1}) {
          add(x, y, gx * x + gy * y);
          add(x, y, gx * x + gy * y + thick);
        }
      }
      break;
    }
    case 5: {
      // A slab with bevelled sides: a rectangle and a smaller one inset
      // from it above, from 2^-4 to 2^-18 of the width higher (and at least
      // 2^-20), so that the sides rise at slopes down to about 1e-5 and the
      // normals at each corner nearly lie in one plane (determinants down to
      // about 1e-10); each side joins two parallel edges, so it is planar.
      const double x1 = rnd(0.5, 1), y1 = rnd(0.5, 1);
      const double dx = rnd(0.05, 0.2), dy = rnd(0.05, 0.2);
      const double thick =
          std::max(1.0 / 1048576.0, dyadic(size * std::pow(2.0, -(4 + r.below(15)))));
      for (double x : {0.0, x1}) {
        for (double y : {0.0, y1}) add(x, y, 0);
      }
      for (double x : {dx, x1 - dx}) {
        for (double y : {dy, y1 - dy}) add(x, y, thick);
      }
      break;
    }
    default: {
      const int count = 4 + r.below(13);
      for (int k = 0; k < count; ++k) add(rnd(-1, 1), rnd(-1, 1), rnd(-1, 1));
      break;
    }
  }
  return points;
}

TEST(Differential, ConvexHullFaces) {
  const long n = caseCount();
  Tally tally("convex hull faces (CGAL convex_hull_3)");
  Random r(5001);
  for (long i = 0; i < n; ++i) {
    const Place at = r.place();
    const std::vector<P3> points = makePoints(r, at, r.below(6));
    const std::vector<Face> faces = exactFaces(points);
    if (faces.size() < 4) {
      tally.band("flat point set");
      continue;
    }
    // Planes of the faces as doubles, outward unit normals.
    themath::ConvexHull3<double> hull;
    double largest = 0;
    for (const Face& f : faces) {
      const double a = toDouble(f.plane.a()), b = toDouble(f.plane.b()), c = toDouble(f.plane.c()),
                   d = toDouble(f.plane.d());
      const double len = std::sqrt(a * a + b * b + c * c);
      hull.planes.push_back({a / len, b / len, c / len, d / len});
      for (const P3& p : f.corners) {
        largest = std::max({largest, std::fabs(toDouble(p.x())), std::fabs(toDouble(p.y())),
                            std::fabs(toDouble(p.z()))});
      }
    }
    // A corner of face k may move by the rounding of the planes divided by
    // the determinant of the normals of face k and two other faces through
    // the corner. The hull takes each end of an edge from the plane that
    // cuts it first, which rounding decides among the planes through the
    // corner, so the bound takes the worst such triple.
    const double tol = r.coin() ? 1e-6 : 1e-8;
    if (skipCase(i)) continue;
    // The corner of planes x, y and z moves by the planes' moves times the
    // norms of the rows of the inverse of their normals' matrix: the cross
    // products of two normals each, over the determinant. Their quotient,
    // the determinant over the sum of the cross products' lengths, is how
    // well the corner is fixed (1/3 for three square planes; near a plane
    // shared by nearly parallel faces the determinant and the cross
    // products shrink together).
    auto crossLength = [&](std::size_t x, std::size_t y) {
      const auto& u = hull.planes[x];
      const auto& v = hull.planes[y];
      const double cx = u.b * v.c - u.c * v.b, cy = u.c * v.a - u.a * v.c,
                   cz = u.a * v.b - u.b * v.a;
      return std::sqrt(cx * cx + cy * cy + cz * cz);
    };
    auto det3 = [&](std::size_t x, std::size_t y, std::size_t z) {
      const auto& u = hull.planes[x];
      const auto& v = hull.planes[y];
      const auto& w = hull.planes[z];
      const double cx = u.b * v.c - u.c * v.b, cy = u.c * v.a - u.a * v.c,
                   cz = u.a * v.b - u.b * v.a;
      const double det = std::fabs(cx * w.a + cy * w.b + cz * w.c);
      return det / (crossLength(x, y) + crossLength(y, z) + crossLength(x, z));
    };
    auto epsOf = [&](const P3& p, std::size_t k) {
      std::vector<std::size_t> through;
      for (std::size_t f = 0; f < faces.size(); ++f) {
        const auto& c = faces[f].corners;
        if (f != k && std::find(c.begin(), c.end(), p) != c.end()) through.push_back(f);
      }
      double worst = 1;
      for (std::size_t x = 0; x < through.size(); ++x) {
        for (std::size_t y = x + 1; y < through.size(); ++y) {
          worst = std::min(worst, det3(k, through[x], through[y]));
        }
      }
      return tol + 512 * kEps * largest / std::max(worst, 1e-300);
    };
    for (std::size_t k = 0; k < faces.size(); ++k) {
      for (const P3& p : faces[k].corners) epsOf(p, k);
    }
    // Corners of one face closer than rounding may move them are one corner
    // by the rule: such hulls are left out.
    bool close = false;
    for (std::size_t k = 0; k < faces.size(); ++k) {
      const Face& f = faces[k];
      for (std::size_t a = 0; a < f.corners.size(); ++a) {
        for (std::size_t b = a + 1; b < f.corners.size(); ++b) {
          const double limit = 4 * (epsOf(f.corners[a], k) + epsOf(f.corners[b], k));
          close = close ||
                  CGAL::squared_distance(f.corners[a], f.corners[b]) < K::FT(limit) * K::FT(limit);
        }
      }
    }
    if (close) {
      tally.band("corners closer than rounding may move them");
      continue;
    }
    // A corner within twice the tolerance of the plane of a face it is not
    // a corner of: the rule may put it on that face too.
    bool nearPlane = false;
    for (std::size_t k = 0; k < faces.size() && !nearPlane; ++k) {
      for (const Face& other : faces) {
        for (const P3& p : other.corners) {
          const auto& own = faces[k].corners;
          if (std::find(own.begin(), own.end(), p) != own.end()) continue;
          nearPlane =
              nearPlane || CGAL::squared_distance(p, faces[k].plane) <= K::FT(4 * tol * tol);
        }
      }
    }
    if (nearPlane) {
      tally.band("a corner within twice the tolerance of another face's plane");
      continue;
    }
    hull.facePolygons(tol);
    const auto& polygons = *hull.polygons();
    std::ostringstream what;
    what << "case " << i << ": points";
    for (const P3& p : points) {
      what << " " << show(toDouble(p.x())) << "," << show(toDouble(p.y())) << ","
           << show(toDouble(p.z()));
    }
    bool same = true;
    for (std::size_t k = 0; k < faces.size() && same; ++k) {
      const auto& polygon = polygons[k];
      if (polygon.size() != faces[k].corners.size()) {
        what << " face " << k << " has " << polygon.size() << " corners, expected "
             << faces[k].corners.size();
        same = false;
        break;
      }
      for (const P3& p : faces[k].corners) {
        int matches = 0;
        for (const auto& q : polygon) {
          const double off =
              std::max({std::fabs(q.x - toDouble(p.x())), std::fabs(q.y - toDouble(p.y())),
                        std::fabs(q.z - toDouble(p.z()))});
          matches += off <= epsOf(p, k) ? 1 : 0;
        }
        if (matches != 1) {
          what << " face " << k << " corner " << show(toDouble(p.x())) << ","
               << show(toDouble(p.y())) << "," << show(toDouble(p.z())) << " eps " << epsOf(p, k)
               << " matched " << matches << " times; polygon";
          for (const auto& q : polygon)
            what << " " << show(q.x) << "," << show(q.y) << "," << show(q.z);
          same = false;
        }
      }
      const auto& plane = hull.planes[k];
      for (std::size_t m = 0; m < polygon.size() && same; ++m) {
        const auto& p0 = polygon[m];
        const auto& p1 = polygon[(m + 1) % polygon.size()];
        const auto& p2 = polygon[(m + 2) % polygon.size()];
        const double ux = p1.x - p0.x, uy = p1.y - p0.y, uz = p1.z - p0.z;
        const double vx = p2.x - p1.x, vy = p2.y - p1.y, vz = p2.z - p1.z;
        const double turn = (uy * vz - uz * vy) * plane.a + (uz * vx - ux * vz) * plane.b +
                            (ux * vy - uy * vx) * plane.c;
        if (!(turn > 0)) {
          what << " face " << k << " turns the wrong way";
          same = false;
        }
      }
    }
    if (same) {
      tally.agree();
    } else {
      what << " tolerance " << tol << "; faces:";
      for (std::size_t k = 0; k < faces.size(); ++k) {
        what << " [" << k << "]";
        for (const P3& p : faces[k].corners) {
          what << " " << show(toDouble(p.x())) << "," << show(toDouble(p.y())) << ","
               << show(toDouble(p.z()));
        }
        what << " got";
        for (const auto& q : polygons[k])
          what << " " << show(q.x) << "," << show(q.y) << "," << show(q.z);
      }
      tally.disagree(what.str());
    }
  }
  tally.report(n);
}

}  // namespace hull_cases
}  // namespace differential
