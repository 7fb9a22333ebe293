// Polygons added as faces through AddFaceTask, their corners given either
// way round, against CGAL's exact point-in-polygon test
// (CGAL::bounded_side_2), at the origin and at map coordinates.
//
// Each case is a star-shaped polygon of 3 to 8 corners (at sorted random
// angles, each at 0.3 to 1 of a radius of 0.1 to 1000) in the parameters of
// a plane of random direction through the place, given counter-clockwise or
// clockwise at random, added to an empty model. The task must answer 0 with
// one face of as many corners and sides as the polygon, the topology whole,
// and twenty random points of the polygon's box must lie in the face
// (classifyPointInFace on its parameters) exactly when the exact test puts
// them inside. One case in ten instead gives three corners on one line
// beside a square already there: no face can be made of them, and the task
// must answer 1 with the model exactly as it was.
//
// Band, as a distance: a point within four times the point tolerance of the
// polygon's sides (exact distance) is left out, since the face test counts
// a point within the tolerance of its boundary as on it.

// The kernel's converter answers a failed conversion with a default-made object (its
// coordinates unset) and a false flag; every caller reads the flag and drops the object. Under
// the sanitizers' instrumentation g++'s -Wmaybe-uninitialized reports the copy into the pair: a
// false report inside the library's headers, silenced for them alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_2_algorithms.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "differential/DifferentialSupport.h"
#include "geom/PlanarSurface.h"
#include "nmt/AddFaceTask.h"
#include "nmt/Model.h"
#include "nmt/PointLocation.h"
#include "support/LogCapture.h"
#include "support/ModelSnapshot.h"
#include "support/SurfacesInModel.h"
#include "support/TopologyChecker.h"

namespace differential {
// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace polygonface_cases {

using K = CGAL::Exact_predicates_exact_constructions_kernel;
using P2 = K::Point_2;

constexpr double kTol = 1e-8;
constexpr int kQueries = 20;

Place placeOf(Random& r, bool map) {
  for (;;) {
    const Place at = r.place();
    if (at.map == map) return at;
  }
}

Vector randomUnit(Random& r) {
  const double z = r.uniform(-1, 1);
  const double a = r.uniform(0, 2 * std::numbers::pi);
  const double s = std::sqrt(1 - z * z);
  return Vector(s * std::cos(a), s * std::sin(a), z);
}

std::string describe(long c, const Place& at, const std::string& what) {
  return "case " + std::to_string(c) + (at.map ? " (map)" : " (origin)") + ": " + what;
}

void comparePolygons(bool map) {
  const long n = std::max(1L, caseCount() / 5);
  Tally tally(std::string("polygon face either way round (CGAL bounded_side_2) ") +
              (map ? "at map coordinates" : "at the origin"));
  Random r(map ? 60022 : 60021);
  for (long c = 0; c < n; ++c) {
    const Place at = placeOf(r, map);
    const Vector normal = randomUnit(r);
    const Vector u = meshpair::unitOf(normal.cross(randomUnit(r)));
    const Vector v = normal.cross(u);
    const double radius = r.logUniform(-1, 3);
    const bool degenerate = r.below(10) == 0;
    const int corners = degenerate ? 3 : 3 + r.below(6);
    std::vector<double> angles;
    for (int k = 0; k < corners; ++k) angles.push_back(r.uniform(0, 2 * std::numbers::pi));
    std::sort(angles.begin(), angles.end());
    std::vector<Point2d> polygon;
    for (int k = 0; k < corners; ++k) {
      const double rho = radius * r.uniform(0.3, 1);
      polygon.emplace_back(rho * std::cos(angles[k]), rho * std::sin(angles[k]));
    }
    if (degenerate) {
      const double t = r.uniform(0.2, 0.8);
      polygon = {{-radius, 0}, {(2 * t - 1) * radius, 0}, {radius, 0}};
    }
    const bool clockwise = r.coin();
    if (clockwise) std::reverse(polygon.begin(), polygon.end());
    std::vector<Point2d> queries;
    for (int k = 0; k < kQueries; ++k)
      queries.emplace_back(r.uniform(-radius, radius), r.uniform(-radius, radius));
    if (skipCase(c)) continue;

    const db_SmartPtr<Surface> plane(new PlanarSurface(Point3d(at.x, at.y, at.z), u, v));
    nmt::Model model;
    model.init();
    std::string fault;
    if (degenerate) {
      // A square beside the line, on the same plane.
      const double s = radius;
      nmt::AddFaceTask square(&model, 1, plane,
                              std::vector<Point2d>{{-s, s}, {s, s}, {s, 2 * s}, {-s, 2 * s}});
      if (square.execute() != 0) {
        tally.disagree(describe(c, at, "the square beside the line was not added"));
        continue;
      }
      const topotest::ModelSnapshot before = topotest::snapshotModel(model);
      nmt::AddFaceTask task(&model, 2, plane, polygon);
      LogCapture capture;
      const int result = task.execute();
      capture.messages();
      if (result != 1) {
        fault = "corners on one line answered " + std::to_string(result);
      } else if (auto same = topotest::sameModel(before, topotest::snapshotModel(model)); !same) {
        fault = std::string("a failed task changed the model: ") + same.message();
      }
      if (fault.empty()) {
        tally.agree();
      } else {
        tally.disagree(describe(c, at, fault));
      }
      continue;
    }

    nmt::AddFaceTask task(&model, 1, plane, polygon);
    LogCapture capture;
    const int result = task.execute();
    const std::string err = capture.messages();
    const topotest::TopologyCounts counts = topotest::countTopology(*model.topModel());
    if (result != 0) {
      fault = std::string(clockwise ? "clockwise" : "counter-clockwise") + " polygon of " +
              std::to_string(corners) + " corners answered " + std::to_string(result) + ": " +
              err.substr(0, 200);
    } else if (auto holds = topotest::topologyHolds(*model.topModel()); !holds) {
      fault = std::string("the topology does not hold: ") + holds.message();
    } else if (counts.faces != 1 || counts.edges != corners || counts.vertices != corners) {
      fault = std::to_string(counts.faces) + " faces, " + std::to_string(counts.edges) +
              " edges and " + std::to_string(counts.vertices) + " vertices for " +
              std::to_string(corners) + " corners";
    }
    if (!fault.empty()) {
      tally.disagree(describe(c, at, fault));
      continue;
    }
    const nmt::FaceId face = model.topModel()->faces.front();
    std::vector<P2> exact;
    for (const Point2d& p : polygon) exact.emplace_back(p.x, p.y);
    bool near = false;
    for (const Point2d& q : queries) {
      const P2 e(q.x, q.y);
      double distance = 1e300;
      for (std::size_t k = 0; k < exact.size(); ++k) {
        const K::Segment_2 side(exact[k], exact[(k + 1) % exact.size()]);
        distance = std::min(distance, sqrtWithin(CGAL::squared_distance(e, side), 1e-12));
      }
      if (distance < 4 * kTol) {
        near = true;
        continue;
      }
      const bool inside =
          CGAL::bounded_side_2(exact.begin(), exact.end(), e, K()) == CGAL::ON_BOUNDED_SIDE;
      const std::optional<bool> ours = nmt::classifyPointInFace(q, face);
      if (ours != std::optional<bool>(inside)) {
        fault = "(" + show(q.x) + ", " + show(q.y) + ") is " + (inside ? "inside" : "outside") +
                " the " + (clockwise ? "clockwise" : "counter-clockwise") + " polygon, the face " +
                (!ours   ? "cannot tell"
                 : *ours ? "holds it"
                         : "does not hold it");
        break;
      }
    }
    if (!fault.empty()) {
      tally.disagree(describe(c, at, fault));
    } else if (near) {
      tally.band("a point within four times the point tolerance of a side");
    } else {
      tally.agree();
    }
  }
  tally.report(n);
}

TEST(Differential, PolygonFaceEitherWayRoundAtTheOrigin) {
  comparePolygons(false);
}

TEST(Differential, PolygonFaceEitherWayRoundAtMapCoordinates) {
  comparePolygons(true);
}

}  // namespace polygonface_cases
}  // namespace differential
