// Plane ∩ mesh against CGAL's exact kernel.
//
// The rules compared: a plane and a triangle whose normals are parallel
// (the sine of their angle at most 1e-8, whichever way they face) do not
// cut; otherwise the cut is the exact segment where they meet, and the
// curves made of all cuts are as long as the exact segments together, with
// neighbouring cuts joined (no two curve ends closer than 1e-7 without being
// one point).
//
// Band, as a distance: a case where a mesh corner lies within 2e-8 of the
// plane (twice the point tolerance) is left out, since the rule moves cuts
// onto corners within the point tolerance of the plane. Otherwise each cut
// may differ from the exact one by the rounding of the coordinates (16 ulps
// of the largest coordinate, about 1.5e-8 at map coordinates) divided by the
// sine of the angle between the plane and the triangle, at each of its ends;
// a sine within 1e-6 of its relative rounding of the 1e-8 parallel limit is
// left out.

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "differential/DifferentialSupport.h"
#include "geom/Intersect.h"
#include "geom/LinearCurve3d.h"
#include "geom/PlanarSurface.h"
#include "geom/SegmentedCurve3d.h"
#include "geom/TriangulatedSurface.h"
#include "support/IntersectionCurves.h"

namespace differential {
namespace {

using K = CGAL::Exact_predicates_exact_constructions_kernel;
using P3 = K::Point_3;
using T3 = K::Triangle_3;
using Box = themath::BoundingBox3<double>;

constexpr double kTol = 1e-8;

P3 exact(const Point3d& p) {
  return P3(p.x, p.y, p.z);
}

// An n × n grid of cells of the given size whose corners are placed by
// position(i, j); parameters are the x and y of the unmoved grid.
std::unique_ptr<TriangulatedSurface> grid(int n, double cell,
                                          const std::function<Point3d(int, int)>& position) {
  std::vector<Point3d> positions;
  std::vector<Point2d> params;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      positions.push_back(position(i, j));
      params.emplace_back(i * cell, j * cell);
    }
  }
  std::vector<std::uint64_t> indices;
  auto k = [n](int i, int j) { return static_cast<std::uint64_t>(j * (n + 1) + i); };
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      indices.insert(indices.end(), {k(i, j), k(i + 1, j), k(i + 1, j + 1)});
      indices.insert(indices.end(), {k(i, j), k(i + 1, j + 1), k(i, j + 1)});
    }
  }
  return std::make_unique<TriangulatedSurface>(positions.data(), params.data(), positions.size(),
                                               indices.data(), indices.size());
}

Vector unit(Vector v) {
  v.normalize();
  return v;
}

Vector randomUnit(Random& r) {
  for (;;) {
    const Vector v(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1));
    const double len = v.length();
    if (len > 0.1 && len <= 1) return v * (1 / len);
  }
}

// A direction at the given angle from n, about a random axis.
Vector tiltedFrom(Random& r, const Vector& n, double angle) {
  const Vector axis = unit(n.cross(randomUnit(r)));
  return unit(n * std::cos(angle) + axis.cross(n) * std::sin(angle));
}

// A bumpy mesh over n × n cells at the place.
std::unique_ptr<TriangulatedSurface> bumpyMesh(Random& r, const Place& at, int n, double cell) {
  const double relief = cell * r.uniform(0, 0.6);
  std::vector<double> heights;
  for (int k = 0; k < (n + 1) * (n + 1); ++k) heights.push_back(r.uniform(-relief, relief));
  return grid(n, cell, [&](int i, int j) {
    return Point3d(at.x + i * cell, at.y + j * cell, at.z + heights[j * (n + 1) + i]);
  });
}

Box boxOf(const TriangulatedSurface& s) {
  Box box;
  for (const auto& v : s.vertices()) box.expand(v.position);
  return box;
}

struct Result : IntersectionCurves {
  // Two curve ends closer than limit that are not one point: a chain that
  // fell apart.
  bool splitChain(double limit) const {
    const std::vector<Point3d> ends = storedEnds();
    for (std::size_t a = 0; a < ends.size(); ++a) {
      for (std::size_t b = a + 1; b < ends.size(); ++b) {
        const double d = ends[a].distance(ends[b]);
        if (d > 0 && d < limit) return true;
      }
    }
    return false;
  }
};

// Sine of the angle between two exact normals, to double precision.
double sineOf(const K::Vector_3& a, const K::Vector_3& b) {
  const K::Vector_3 c = CGAL::cross_product(a, b);
  return std::sqrt(CGAL::to_double(c.squared_length()) /
                   (CGAL::to_double(a.squared_length()) * CGAL::to_double(b.squared_length())));
}

// Length of the exact meeting of a triangle and a plane or a triangle, when
// it is a segment.
template <class A, class B>
double meetingLength(const A& a, const B& b) {
  const auto x = CGAL::intersection(a, b);
  if (!x) return 0;
  if (const K::Segment_3* s = boost::get<K::Segment_3>(&*x)) {
    return std::sqrt(CGAL::to_double(s->squared_length()));
  }
  return 0;
}

const char* kNearCorner = "a corner within twice the point tolerance of the other surface";
const char* kNearParallel = "a sine within rounding of the parallel limit";

TEST(Differential, PlaneCutsMesh) {
  const long n = caseCount();
  Tally tally("plane cuts mesh (CGAL exact kernel)");
  Random r(34001);
  for (long c = 0; c < n; ++c) {
    const Place at = r.place();
    const int cells = 2 + r.below(6);
    const double cell = r.logUniform(-1, 2);
    auto mesh = bumpyMesh(r, at, cells, cell);
    const double size = cells * cell;
    const Point3d q(at.x + r.uniform(0, size), at.y + r.uniform(0, size), at.z);
    // A quarter of the planes lie within 1e-7 to 0.1 rad of the mesh's
    // plane, facing up or down.
    Vector normal = randomUnit(r);
    if (r.below(4) == 0) {
      normal = tiltedFrom(r, Vector(0, 0, r.coin() ? 1 : -1), r.logUniform(-7, -1));
    }
    const Vector u = unit(normal.cross(randomUnit(r)));
    const PlanarSurface plane(q, u, normal.cross(u));
    const K::Plane_3 exactPlane(exact(plane.origin()), K::Vector_3(plane.normal(Point2d(0, 0)).x,
                                                                   plane.normal(Point2d(0, 0)).y,
                                                                   plane.normal(Point2d(0, 0)).z));
    const K::Vector_3 en = exactPlane.orthogonal_vector();
    const double largest = std::max({std::fabs(at.x), std::fabs(at.y), std::fabs(at.z)}) + size;
    const double rounding = 16 * kEps * largest;

    const char* band = nullptr;
    for (const auto& v : mesh->vertices()) {
      const double d =
          std::sqrt(CGAL::to_double(CGAL::squared_distance(exact(v.position), exactPlane)));
      if (d <= 2 * kTol) band = kNearCorner;
    }
    double expected = 0;
    double slack = 1e-12;
    for (const TriangulatedSurface::Tri& t : mesh->triangles()) {
      const T3 tri(exact(t.v[0]->position), exact(t.v[1]->position), exact(t.v[2]->position));
      const double sine = sineOf(en, tri.supporting_plane().orthogonal_vector());
      if (std::fabs(sine - kTol) <= 1e-6 * kTol + 4 * kEps) band = kNearParallel;
      if (sine <= kTol) continue;
      const double piece = meetingLength(tri, exactPlane);
      if (piece > 0) {
        expected += piece;
        slack += 2 * rounding / sine;
      }
    }
    if (band != nullptr) {
      tally.band(band);
      continue;
    }
    Result got;
    GeomUtil::intersect(plane, Box(), *mesh, boxOf(*mesh), nullptr, nullptr, nullptr, &got.c3,
                        &got.c1, &got.c2, 0.5235987755983);
    const double length = got.length();
    if (std::fabs(length - expected) <= slack && !got.splitChain(1e-7)) {
      tally.agree();
    } else {
      tally.disagree("case " + std::to_string(c) + ": length " + show(length) + ", exact " +
                     show(expected) + ", slack " + show(slack) + ", " +
                     std::to_string(got.c3.size()) + " curves" +
                     (got.splitChain(1e-7) ? ", a split chain" : ""));
    }
  }
  tally.report(n);
}

}  // namespace
}  // namespace differential
