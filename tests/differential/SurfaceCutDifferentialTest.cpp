// Plane ∩ mesh and mesh ∩ mesh against CGAL's exact kernel.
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
// left out. The curves drop a point within the point tolerance of the chord
// through its neighbours: a corner where the cut bends that little may be
// cut off, shortening it by at most 1e-16 over the shorter piece at it (and
// at most twice that piece).

// The kernel's converter answers a failed conversion with a default-made object (its
// coordinates unset) and a false flag; every caller reads the flag and drops the object. Under
// the sanitizers' instrumentation g++'s -Wmaybe-uninitialized reports the copy into the pair: a
// false report inside the library's headers, silenced for them alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>
#pragma GCC diagnostic pop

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
// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace surfacecut_cases {

using K = CGAL::Exact_predicates_exact_constructions_kernel;
using P3 = K::Point_3;
using T3 = K::Triangle_3;
using Box = themath::BoundingBox3<double>;

constexpr double kTol = 1e-8;

// Exact points moved by a fixed shift near the place, so that the exact
// kernel's intervals stay narrow: built from map coordinates, each
// construction's interval loses the digits the coordinates near 6e6 take, and
// reading lengths would then need the slow exact values. The shift is exact
// (x − s is exact for x within [s/2, 2s]) and lengths and distances do not
// change under it.
class Exact {
 public:
  explicit Exact(const Place& at) : x_(at.map ? 5e5 : 0), y_(at.map ? 6e6 : 0) {}
  P3 operator()(const Point3d& p) const { return P3(moved(p.x, x_), moved(p.y, y_), p.z); }

 private:
  static double moved(double v, double s) {
    if (s != 0 && !(v >= s / 2 && v <= 2 * s)) ADD_FAILURE() << "a coordinate far from the shift";
    return v - s;
  }
  double x_;
  double y_;
};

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
  // How many straight pieces length() adds up.
  std::size_t segments() const {
    std::size_t n = 0;
    for (const Curve3d* c : c3) {
      const auto* polyline = dynamic_cast<const SegmentedCurve3d*>(c);
      n += polyline != nullptr ? polyline->pointCount() - 1 : 1;
    }
    return n;
  }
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

// Sine of the angle between two exact normals. CGAL::to_double is within
// 1e-5 of each term relatively, which is enough for the allowance; near the
// parallel limit, where the answer depends on the last digits, the terms are
// read from their exact values.
double sineOf(const K::Vector_3& a, const K::Vector_3& b) {
  const K::FT cc = CGAL::cross_product(a, b).squared_length();
  const K::FT aa = a.squared_length();
  const K::FT bb = b.squared_length();
  const double rough = std::sqrt(CGAL::to_double(cc) / (CGAL::to_double(aa) * CGAL::to_double(bb)));
  if (std::fabs(rough - kTol) > 1e-4 * kTol) return rough;
  return std::sqrt(toDouble(cc) / (toDouble(aa) * toDouble(bb)));
}

// Length, within the given distance, of the exact meeting of a triangle and
// a plane or a triangle, when it is a segment.
template <class A, class B>
double meetingLength(const A& a, const B& b, double within) {
  const auto x = CGAL::intersection(a, b);
  if (!x) return 0;
  if (const K::Segment_3* s = boost::get<K::Segment_3>(&*x)) {
    return sqrtWithin(s->squared_length(), within);
  }
  return 0;
}

// How much shorter the cut may come out for the piece's ends: a polyline
// drops a point within the point tolerance h of the chord through its
// neighbours, which shortens it by at most h²/(2a) + h²/(2b) (a, b: the
// pieces on either side) and by at most twice the shorter piece. Charged to
// the shorter piece, at each of its two ends.
double droppedCorner(double piece) {
  return 2 * std::min(2 * piece, kTol * kTol / piece);
}

// The rounding of the two sums of lengths compared: each of n terms is a
// square root of a sum of squares (within 3 ulps of its value) and a running
// sum of n terms is within n ulps of the total; twice for the two sums.
double sumRounding(std::size_t terms, double total) {
  return 2 * static_cast<double>(terms + 3) * kEps * total;
}

const char* kNearCorner = "a corner within twice the point tolerance of the other surface";
const char* kNearParallel = "a sine within rounding of the parallel limit";

TEST(Differential, PlaneCutsMesh) {
  const long n = caseCount();
  Tally tally("plane cuts mesh (CGAL exact kernel)");
  Random r(34001);
  for (long c = 0; c < n; ++c) {
    const Place at = r.place();
    const Exact exact(at);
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
    if (skipCase(c)) continue;

    const char* band = nullptr;
    for (const auto& v : mesh->vertices()) {
      if (CGAL::squared_distance(exact(v.position), exactPlane) <= K::FT(4 * kTol * kTol)) {
        band = kNearCorner;
      }
    }
    double expected = 0;
    double slack = 0;
    std::size_t pieces = 0;
    for (const TriangulatedSurface::Tri& t : mesh->triangles()) {
      const T3 tri(exact(t.v[0]->position), exact(t.v[1]->position), exact(t.v[2]->position));
      const double sine = sineOf(en, tri.supporting_plane().orthogonal_vector());
      if (std::fabs(sine - kTol) <= 1e-6 * kTol + 4 * kEps) band = kNearParallel;
      if (sine <= kTol) continue;
      // The reference is read to within 1/64 of this piece's allowance.
      const double allowance = 2 * rounding / sine;
      const double piece = meetingLength(tri, exactPlane, allowance / 64);
      if (piece > 0) {
        expected += piece;
        slack += allowance + droppedCorner(piece);
        ++pieces;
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
    slack += sumRounding(std::max(pieces, got.segments()), expected);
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

TEST(Differential, MeshCutsMesh) {
  const long n = caseCount();
  Tally tally("mesh cuts mesh (CGAL exact kernel)");
  Random r(34002);
  for (long c = 0; c < n; ++c) {
    const Place at = r.place();
    const Exact exact(at);
    const int cells = 2 + r.below(3);
    const double cell = r.logUniform(-1, 2);
    auto a = bumpyMesh(r, at, cells, cell);
    const double size = cells * cell;
    // The second mesh: a flat or bumpy grid through the first, at any tilt;
    // a quarter of them nearly in the first one's plane, facing either way.
    Vector normal = randomUnit(r);
    if (r.below(4) == 0) {
      normal = tiltedFrom(r, Vector(0, 0, r.coin() ? 1 : -1), r.logUniform(-7, -1));
    }
    const Vector u = unit(normal.cross(randomUnit(r)));
    const Vector v = normal.cross(u);
    const Point3d centre(at.x + r.uniform(0, size), at.y + r.uniform(0, size), at.z);
    const int cellsB = 2 + r.below(3);
    const double cellB = 1.5 * size / cellsB;
    const double relief = r.coin() ? 0 : cellB * r.uniform(0, 0.3);
    std::vector<double> heights;
    for (int k = 0; k < (cellsB + 1) * (cellsB + 1); ++k) {
      heights.push_back(r.uniform(-relief, relief));
    }
    auto b = grid(cellsB, cellB, [&](int i, int j) {
      const double s = (i - cellsB / 2.0) * cellB;
      const double t = (j - cellsB / 2.0) * cellB;
      return centre + u * s + v * t + normal * heights[j * (cellsB + 1) + i];
    });
    const double largest = std::max({std::fabs(at.x), std::fabs(at.y), std::fabs(at.z)}) + 2 * size;
    const double rounding = 16 * kEps * largest;
    if (skipCase(c)) continue;

    std::vector<T3> trisA;
    std::vector<T3> trisB;
    for (const auto& t : a->triangles()) {
      trisA.emplace_back(exact(t.v[0]->position), exact(t.v[1]->position), exact(t.v[2]->position));
    }
    for (const auto& t : b->triangles()) {
      trisB.emplace_back(exact(t.v[0]->position), exact(t.v[1]->position), exact(t.v[2]->position));
    }
    const char* band = nullptr;
    // Corners within twice the tolerance of the plane of a triangle of the
    // other mesh that passes within 1 mm of them: the rule puts them on that
    // plane, and the exact cut near them may be as long as the tolerance
    // over the sine of the angle between the triangles.
    auto nearOther = [&](const TriangulatedSurface& from, const std::vector<T3>& other) {
      for (const auto& w : from.vertices()) {
        const P3 p = exact(w.position);
        const CGAL::Bbox_3 b = p.bbox();
        const CGAL::Bbox_3 near(b.xmin() - 1e-3, b.ymin() - 1e-3, b.zmin() - 1e-3, b.xmax() + 1e-3,
                                b.ymax() + 1e-3, b.zmax() + 1e-3);
        for (const T3& t : other) {
          if (!CGAL::do_overlap(t.bbox(), near)) continue;
          if (CGAL::squared_distance(p, t.supporting_plane()) <= K::FT(4 * kTol * kTol)) {
            return true;
          }
        }
      }
      return false;
    };
    if (nearOther(*a, trisB) || nearOther(*b, trisA)) band = kNearCorner;
    double expected = 0;
    double slack = 0;
    std::size_t pieces = 0;
    for (const T3& ta : trisA) {
      const auto boxA = ta.bbox();
      for (const T3& tb : trisB) {
        if (!CGAL::do_overlap(boxA, tb.bbox())) continue;
        const double sine = sineOf(ta.supporting_plane().orthogonal_vector(),
                                   tb.supporting_plane().orthogonal_vector());
        if (std::fabs(sine - kTol) <= 1e-6 * kTol + 4 * kEps) band = kNearParallel;
        if (sine <= kTol) continue;
        const double allowance = 2 * rounding / sine;
        const double piece = meetingLength(ta, tb, allowance / 64);
        if (piece > 0) {
          expected += piece;
          slack += allowance + droppedCorner(piece);
          ++pieces;
        }
      }
    }
    if (band != nullptr) {
      tally.band(band);
      continue;
    }
    Result got;
    GeomUtil::intersect(*a, boxOf(*a), *b, boxOf(*b), nullptr, nullptr, nullptr, &got.c3, &got.c1,
                        &got.c2, 0.5235987755983);
    const double length = got.length();
    slack += sumRounding(std::max(pieces, got.segments()), expected);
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

}  // namespace surfacecut_cases
}  // namespace differential
