// Tessellated polygons against their exact area.
//
// Star-shaped polygons, and thin polygons (1e-2 to 1e-7 of their length wide)
// with one corner repeated up to 1e-8 away, in tilted planes at the origin or
// at map coordinates; the triangles' area measured along the plane's normal
// must be the exact area of the polygon the rounded points make (exact
// rationals).
//
// Band, as a distance: GLU adds points where a repeated corner makes the
// outline touch itself, interpolated along two edges that may meet at an
// angle as small as the polygon is thin, so each is off by the rounding of
// its few dozen operations on the polygon's own coordinates (256 ulps of its
// size) over that angle, and the area may differ by the polygon's length
// times that; where the repeated corner makes the outline cross itself, the
// odd winding rule may leave out a sliver as wide as the repeat, measured
// between the twins as placed (at map coordinates each is rounded to a grid
// of about 1e-9, so twins drawn 1e-12 apart may lie 1e-9 apart, on either
// side of each other's edges). A corner repeated closer than 1e-11 of the
// polygon's size (a few hundred ulps) is left out: GLU's sweep orders it and
// its twin by rounding, at the origin as at map coordinates. Each point GLU
// makes is rounded back to absolute coordinates (half an ulp in each), so it
// may lie 2·eps times the largest coordinate away (1.6e-9 at map
// coordinates), and the area may differ by that times the polygon's length.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "differential/DifferentialSupport.h"
#include "geom/PolygonTessellator.h"
#include "themath/Point2d.h"
#include "themath/Point3d.h"
#include "themath/Vector.h"

namespace differential {
// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace tessellation_cases {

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

TEST(Differential, TessellatedArea) {
  const long n = caseCount();
  Tally tally("tessellated area (exact polygon area)");
  Random r(34004);
  for (long c = 0; c < n; ++c) {
    const Place at = r.place();
    std::vector<Point2d> corners;
    const double size = r.logUniform(-2, 2);
    // How far the repeated corner lies from its twin: the outline may cross
    // itself within that distance.
    double repeat = 0;
    // The smallest angle at which its sides meet: 1 for a star, the width
    // over the length for a thin polygon.
    double angle = 1;
    // The repeated corner's index (its twin follows it).
    std::size_t twin = 0;
    if (r.coin()) {
      corners = star(r, Point2d(0, 0), size, false);
    } else {
      // A thin polygon: a ragged lower and upper side, one corner repeated
      // nearby.
      const double width = size * r.logUniform(-7, -2);
      angle = width / size;
      const int m = 2 + r.below(5);
      corners.emplace_back(0, 0);
      for (int k = 1; k <= m; ++k) corners.emplace_back(size * k / m, width * r.uniform(0, 0.3));
      for (int k = m; k >= 0; --k) corners.emplace_back(size * k / m, width * r.uniform(0.7, 1));
      twin = 1 + static_cast<std::size_t>(r.below(static_cast<int>(corners.size()) - 2));
      repeat = size * r.logUniform(-12, -8);
      corners.insert(corners.begin() + static_cast<std::ptrdiff_t>(twin) + 1,
                     Point2d(corners[twin].x + repeat * r.uniform(-1, 1),
                             corners[twin].y + repeat * r.uniform(-1, 1)));
    }
    // A tilted plane through the place.
    Vector u(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1));
    u.normalize();
    Vector v = u.cross(Vector(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1)));
    v.normalize();
    const Vector normal = u.cross(v);
    const Point3d origin(at.x, at.y, at.z);
    std::vector<Point3d> points;
    double length = 0;
    for (std::size_t k = 0; k < corners.size(); ++k) {
      points.push_back(origin + u * corners[k].x + v * corners[k].y);
      length += corners[k].distance(corners[(k + 1) % corners.size()]);
    }
    // The twins as placed: at map coordinates each is rounded to a grid of
    // about 1e-9, so they lie that far apart however close they were drawn,
    // and the outline may cross itself that much.
    const bool repeated = repeat != 0;
    if (repeated) repeat = points[twin].distance(points[twin + 1]);
    if (skipCase(c)) continue;
    // Twice the area along the normal, exactly, of the triangle fan of the
    // rounded points and of each triangle made.
    auto exactArea2 = [&normal](const std::array<double, 3>& a, const std::array<double, 3>& b,
                                const std::array<double, 3>& d) {
      const Q ux = Q(b[0]) - Q(a[0]), uy = Q(b[1]) - Q(a[1]), uz = Q(b[2]) - Q(a[2]);
      const Q wx = Q(d[0]) - Q(a[0]), wy = Q(d[1]) - Q(a[1]), wz = Q(d[2]) - Q(a[2]);
      return (uy * wz - uz * wy) * Q(normal.x) + (uz * wx - ux * wz) * Q(normal.y) +
             (ux * wy - uy * wx) * Q(normal.z);
    };
    auto arr = [](const Point3d& p) { return std::array<double, 3>{p.x, p.y, p.z}; };
    Q polygonArea2;
    for (std::size_t k = 1; k + 1 < points.size(); ++k) {
      polygonArea2 += exactArea2(arr(points[0]), arr(points[k]), arr(points[k + 1]));
    }
    const double expected = std::fabs(CGAL::to_double(polygonArea2)) / 2;

    PolygonTessellator tess;
    tess.beginPolygon();
    tess.beginContour();
    for (const Point3d& p : points) tess.addVertex(p);
    tess.endContour();
    tess.endPolygon();
    Q made2;
    const auto& vs = tess.vertices();
    const auto& tris = tess.triangles();
    for (std::size_t k = 0; k + 2 < tris.size(); k += 3) {
      const Q a2 = exactArea2(vs[tris[k]], vs[tris[k + 1]], vs[tris[k + 2]]);
      made2 += a2 < 0 ? -a2 : a2;
    }
    const double area = CGAL::to_double(made2) / 2;
    // Points GLU makes at crossings are moved back from the polygon's own
    // coordinates and rounded to the absolute ones: each lands up to half an
    // ulp of the largest coordinate away in each coordinate (under
    // 2·eps·largest in all), which moves the triangles around it by that
    // distance times their outline, at most the polygon's length.
    double largest = 0;
    for (const Point3d& p : points) {
      largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    }
    const double made = static_cast<double>(vs.size() - points.size());
    const double slack =
        length * (256 * kEps * size / angle + repeat) + made * 2 * kEps * largest * length;
    if (repeated && repeat < 1e-11 * size) {
      tally.band("a corner repeated within 1e-11 of the polygon's size");
      continue;
    }
    if (std::fabs(area - expected) <= slack) {
      tally.agree();
    } else {
      std::string what = "case " + std::to_string(c) + ": area " + show(area) + ", exact " +
                         show(expected) + ", slack " + show(slack) + "; corners";
      for (const Point2d& p : corners) what += " " + show(p.x) + "," + show(p.y);
      tally.disagree(what);
    }
  }
  tally.report(n);
}

}  // namespace tessellation_cases
}  // namespace differential
