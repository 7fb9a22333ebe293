// Point in face against CGAL's exact point-in-polygon test.
//
// The rule compared: a point is inside a face bounded by one loop of
// segments when a ray from it crosses the loop an odd number of times, and
// on the boundary (and inside) when it lies within the point tolerance
// (1e-8) of the loop, however large the face.
//
// Band, as a distance: a point whose exact distance to the loop is within
// the rounding of the coordinates (4 ulps of their size, about 6e-9 at map
// coordinates, plus 64 ulps of the loop's size) of the 1e-8 tolerance may be
// answered either way.

// The kernel's converter answers a failed conversion with a default-made object (its
// coordinates unset) and a false flag; every caller reads the flag and drops the object. Under
// the sanitizers' instrumentation g++'s -Wmaybe-uninitialized reports the copy into the pair: a
// false report inside the library's headers, silenced for them alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "differential/DifferentialSupport.h"
#include "geom/PointInFace.h"
#include "support/LoopTrim.h"

namespace differential {
// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace pointinface_cases {

using K = CGAL::Exact_predicates_exact_constructions_kernel;
using P2 = K::Point_2;

// A star-shaped, counter-clockwise loop around the place's origin.
std::vector<Point2d> makeLoop(Random& r, const Place& at, double radius) {
  const int n = 3 + r.below(48);
  std::vector<double> angles(static_cast<std::size_t>(n));
  for (double& a : angles) a = r.uniform(0, 2 * std::numbers::pi);
  std::sort(angles.begin(), angles.end());
  std::vector<Point2d> loop;
  for (double a : angles) {
    const double rho = radius * r.uniform(0.3, 1.0);
    loop.emplace_back(at.x + rho * std::cos(a), at.y + rho * std::sin(a));
  }
  return loop;
}

// Half of the queries fall anywhere around the loop, the others just off one
// of its edges or corners, on either side, at distances from 1e-10 of its
// size or 1e-10 absolute up to 1e-2 of its size.
Point2d makeQuery(Random& r, const Place& at, double radius, const std::vector<Point2d>& loop) {
  if (r.coin()) {
    return Point2d(at.x + r.uniform(-1.2, 1.2) * radius, at.y + r.uniform(-1.2, 1.2) * radius);
  }
  const std::size_t i = static_cast<std::size_t>(r.below(static_cast<int>(loop.size())));
  const Point2d& a = loop[i];
  const Point2d& b = loop[(i + 1) % loop.size()];
  const double t = r.below(8) == 0 ? 0.0 : r.uniform(0.05, 0.95);
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = std::hypot(dx, dy);
  const double size = r.coin() ? r.logUniform(-10, -2) * radius : r.logUniform(-10, -6);
  const double off = (r.coin() ? 1 : -1) * size;
  if (t == 0.0) {
    // Near the corner, in any direction.
    const double angle = r.uniform(0, 2 * std::numbers::pi);
    return Point2d(a.x + off * std::cos(angle), a.y + off * std::sin(angle));
  }
  return Point2d(a.x + t * dx - dy / len * off, a.y + t * dy + dx / len * off);
}

TEST(PointInFaceDifferential, RayParityAgreesWithTheExactPolygonTest) {
  Random r(20261214);
  Tally tally("pointInFace");
  const long cases = caseCount();
  for (long c = 0; c < cases; ++c) {
    const Place at = r.place();
    const double radius = r.logUniform(-1, 3);
    const std::vector<Point2d> loop = makeLoop(r, at, radius);
    LoopTrim trim;
    trim.addPolygon(loop);
    CGAL::Polygon_2<K> polygon;
    for (const Point2d& p : loop) polygon.push_back(P2(p.x, p.y));

    const Point2d q = makeQuery(r, at, radius, loop);
    if (skipCase(c)) continue;
    bool onBoundary = false;
    const std::optional<bool> inside = GeomUtil::pointInFace(trim, q, &onBoundary);

    const P2 exactQ(q.x, q.y);
    double distance = HUGE_VAL;
    for (auto e = polygon.edges_begin(); e != polygon.edges_end(); ++e) {
      distance = std::min(distance, std::sqrt(toDouble(CGAL::squared_distance(*e, exactQ))));
    }
    // The nearest point of an edge is rounded at the size of the
    // coordinates; the rest of the work is relative to the edge.
    const double rounding = 4 * kEps * (std::fabs(at.x) + std::fabs(at.y)) + 64 * kEps * radius;
    if (std::fabs(distance - 1e-8) <= rounding) {
      tally.band("within rounding of the 1e-8 boundary band");
      continue;
    }
    const bool truthOnBoundary = distance < 1e-8;
    const bool truth = truthOnBoundary || polygon.bounded_side(exactQ) == CGAL::ON_BOUNDED_SIDE;
    if (inside.has_value() && *inside == truth && onBoundary == truthOnBoundary) {
      tally.agree();
    } else {
      tally.disagree("case " + std::to_string(c) + ": point (" + show(q.x) + ", " + show(q.y) +
                     ") at distance " + show(distance) + ": " +
                     (inside ? (*inside ? "inside" : "outside") : "failed") +
                     (onBoundary ? " on the boundary" : "") + ", exact " +
                     (truth ? "inside" : "outside") + (truthOnBoundary ? " on the boundary" : ""));
    }
  }
  tally.report(cases);
}

}  // namespace pointinface_cases
}  // namespace differential
