// Closed solids built face by face through AddFaceTask, at the origin and at
// map coordinates, against CGAL's exact predicates.
//
// Tetrahedra: four random points in a cube of 0.1 to 1000 a side, their
// four triangles added one at a time in random order, each on the plane
// through its corners. The exact answer (CGAL's orientation of the four
// points) is a closed volume: every task answers 0 and the model holds 4
// vertices, 6 edges, 4 faces and 2 regions, with its topology whole. At map
// coordinates the last faces once failed ("0x223fe Could not add face to
// region") after the crossing line of two triangles sharing a side, passing
// beside that side, cut a sliver off each.
//
// Planes beside a box corner: a box of 0.1 to 1000 a side added as six
// squares, then a square of the plane through a point 1e-8 to 1e-5 from one
// of its corners (either side, any direction), wide enough to cross the
// whole box. The exact answer counts the box edges whose ends lie strictly
// on the two sides of the plane (k of them, CGAL's oriented side of the
// corners): with k = 0 the model holds 7 faces, 16 edges, 12 vertices and 2
// regions, else 8 + k faces, 16 + 2k edges, 12 + k vertices and 3 regions.
// Edges once were split beyond their ends there, adding vertices off the
// box.
//
// Band, as a distance: a case where a point lies within four times the
// point tolerance of a plane it is not on (a tetrahedron's corner of its
// opposite face, or the box corner of the plane), or two of a tetrahedron's
// corners lie that close, is left out: the merge joins points within the
// tolerance, so there the counts may rightly differ from the exact ones.
//
// A plane that cuts one corner off the box alone (k = 3) within 2e-6 of
// the corner leaves a triangle that small inside the box, whose interior
// lies within rounding of three faces: it is compared like every other
// case (the merge reads its region from the faces about its edges).
//
// Each case is four or seven merges: the comparisons run a fifth of the
// usual number of cases (2,000 in CI, where all agree). At 5·10^5 (10^5
// each) the tetrahedra and the planes agree everywhere.

// The kernel's converter answers a failed conversion with a default-made object (its
// coordinates unset) and a false flag; every caller reads the flag and drops the object. Under
// the sanitizers' instrumentation g++'s -Wmaybe-uninitialized reports the copy into the pair: a
// false report inside the library's headers, silenced for them alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "differential/DifferentialSupport.h"
#include "geom/PlanarSurface.h"
#include "nmt/AddFaceTask.h"
#include "nmt/Model.h"
#include "support/SurfacesInModel.h"
#include "support/TopologyChecker.h"

namespace differential {
// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace solidmerge_cases {

using K = CGAL::Exact_predicates_exact_constructions_kernel;
using P3 = K::Point_3;

constexpr double kTol = 1e-8;

// Exact coordinates moved by an exact shift near the place.
struct Shift {
  double x = 0, y = 0;
  P3 operator()(const Point3d& p) const { return P3(p.x - x, p.y - y, p.z); }
};

Place placeOf(Random& r, bool map) {
  for (;;) {
    const Place at = r.place();
    if (at.map == map) return at;
  }
}

Vector unitOf(const Vector& v) {
  return meshpair::unitOf(v);
}

// A face task answering 0, or the messages of the first one that did not.
struct Tasks {
  int failures = 0;
  std::string first;
  void run(nmt::AddFaceTask& task) {
    if (task.execute() == 0) return;
    if (failures++ == 0)
      for (const std::string& m : task.messages()) first += m;
  }
};

// The polygon through corners on the plane through them, as a face task
// takes it.
void addPolygon(nmt::Model& model, const std::vector<Point3d>& corners, int id, Tasks& tasks) {
  const Point3d& a = corners[0];
  const Vector u = unitOf(corners[1] - a);
  Vector n(0, 0, 0);
  for (std::size_t k = 2; k < corners.size(); ++k) n += (corners[k - 1] - a).cross(corners[k] - a);
  n = unitOf(n);
  db_SmartPtr<Surface> plane(new PlanarSurface(a, u, n.cross(u)));
  std::vector<Point2d> uv;
  for (const Point3d& p : corners) {
    Point2d q;
    double distance = 0;
    plane->project(p, q, distance);
    uv.push_back(q);
  }
  nmt::AddFaceTask task(&model, id, plane, uv);
  tasks.run(task);
}

std::string countsText(const topotest::TopologyCounts& c) {
  return std::to_string(c.regions) + " regions, " + std::to_string(c.faces) + " faces, " +
         std::to_string(c.edges) + " edges, " + std::to_string(c.vertices) + " vertices";
}

std::string describe(long c, const Place& at, const std::string& what) {
  return "case " + std::to_string(c) + (at.map ? " (map)" : " (origin)") + ": " + what;
}

// The distance from p to the plane through a, b and c, from the exact
// squared distance.
double distanceToPlane(const P3& p, const P3& a, const P3& b, const P3& c) {
  return sqrtWithin(CGAL::squared_distance(p, K::Plane_3(a, b, c)), 1e-12);
}

void compareTetrahedra(bool map) {
  const long n = std::max(1L, caseCount() / 5);
  Tally tally(std::string("closed tetrahedra (CGAL orientation) ") +
              (map ? "at map coordinates" : "at the origin"));
  Random r(map ? 60002 : 60001);
  const int faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
  // A disagreement lists the corners after the counts.
  for (long c = 0; c < n; ++c) {
    const Place at = placeOf(r, map);
    const double size = r.logUniform(-1, 3);
    std::vector<Point3d> p;
    for (int k = 0; k < 4; ++k)
      p.emplace_back(at.x + r.uniform(0, size), at.y + r.uniform(0, size),
                     at.z + r.uniform(0, size));
    int order[4] = {0, 1, 2, 3};
    for (int k = 3; k > 0; --k) std::swap(order[k], order[r.below(k + 1)]);
    if (skipCase(c)) continue;
    const Shift shift{at.map ? 5e5 : 0, at.map ? 6e6 : 0};

    std::vector<P3> e;
    for (const Point3d& q : p) e.push_back(shift(q));
    if (CGAL::orientation(e[0], e[1], e[2], e[3]) == CGAL::COPLANAR) {
      tally.band("flat");
      continue;
    }
    double closest = 1e300;
    for (int k = 0; k < 4; ++k) {
      const int* f = faces[3 - k];  // the face without corner k
      closest = std::min(closest, distanceToPlane(e[k], e[f[0]], e[f[1]], e[f[2]]));
      for (int j = k + 1; j < 4; ++j)
        closest = std::min(closest, sqrtWithin(CGAL::squared_distance(e[k], e[j]), 1e-12));
    }
    if (closest < 4 * kTol) {
      tally.band("a corner within four times the point tolerance of another or of a plane");
      continue;
    }

    nmt::Model model;
    model.init();
    Tasks tasks;
    for (int k = 0; k < 4; ++k) {
      const int* f = faces[order[k]];
      addPolygon(model, {p[f[0]], p[f[1]], p[f[2]]}, k + 1, tasks);
    }
    const topotest::TopologyCounts counts = topotest::countTopology(*model.topModel());
    std::string fault;
    if (tasks.failures != 0) {
      fault = std::to_string(tasks.failures) + " tasks did not answer 0, the first: " + tasks.first;
    } else if (auto holds = topotest::topologyHolds(*model.topModel()); !holds) {
      fault = std::string("the topology does not hold: ") + holds.message();
    } else if (counts.regions != 2 || counts.faces != 4 || counts.edges != 6 ||
               counts.vertices != 4) {
      fault = countsText(counts) + " where a closed tetrahedron has 2, 4, 6 and 4";
    }
    if (fault.empty()) {
      tally.agree();
    } else {
      for (const Point3d& q : p)
        fault += " (" + show(q.x) + ", " + show(q.y) + ", " + show(q.z) + ")";
      tally.disagree(describe(c, at, fault));
    }
  }
  tally.report(n);
}

void comparePlanesBesideACorner(bool map) {
  const long n = std::max(1L, caseCount() / 5);
  Tally tally(std::string("plane beside a box corner (CGAL oriented side) ") +
              (map ? "at map coordinates" : "at the origin"));
  Random r(map ? 60012 : 60011);
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  const int boxEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                               {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (long c = 0; c < n; ++c) {
    const Place at = placeOf(r, map);
    const double size = r.logUniform(-1, 3);
    std::vector<Point3d> corners;
    for (int k = 0; k < 8; ++k)
      corners.emplace_back(at.x + ((k & 1) ? size : 0), at.y + ((k & 2) ? size : 0),
                           at.z + ((k & 4) ? size : 0));
    const int corner = r.below(8);
    const Vector normal = unitOf(Vector(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1)));
    const double offset = (r.coin() ? 1 : -1) * r.logUniform(-8, -5);
    if (skipCase(c)) continue;
    const Shift shift{at.map ? 5e5 : 0, at.map ? 6e6 : 0};

    // The plane's square: centred where the box's centre projects onto it,
    // four times the box's side across.
    const Point3d through = corners[corner] + normal * offset;
    const Vector a =
        unitOf(normal.cross(std::fabs(normal.x) < 0.6 ? Vector(1, 0, 0) : Vector(0, 1, 0)));
    const Vector b = normal.cross(a);
    const Point3d centre(at.x + size / 2, at.y + size / 2, at.z + size / 2);
    const Point3d m = centre + normal * (-normal.dot(centre - through));
    const double h = 2 * size;
    const std::vector<Point3d> square = {m + a * (-h) + b * (-h), m + a * h + b * (-h),
                                         m + a * h + b * h, m + a * (-h) + b * h};

    // The exact plane of the square as given (through three of its corners).
    const P3 q0 = shift(square[0]);
    const P3 q1 = shift(square[1]);
    const P3 q2 = shift(square[2]);
    const K::Plane_3 plane(q0, q1, q2);
    double nearest = 1e300;
    std::vector<CGAL::Oriented_side> side;
    for (const Point3d& q : corners) {
      const P3 e = shift(q);
      side.push_back(plane.oriented_side(e));
      nearest = std::min(nearest, sqrtWithin(CGAL::squared_distance(e, plane), 1e-12));
    }
    if (nearest < 4 * kTol) {
      tally.band("a box corner within four times the point tolerance of the plane");
      continue;
    }
    int k = 0;
    for (const auto& e : boxEdges) k += side[e[0]] != side[e[1]] ? 1 : 0;

    nmt::Model model;
    model.init();
    Tasks tasks;
    for (const auto& q : quads)
      addPolygon(model, {corners[q[0]], corners[q[1]], corners[q[2]], corners[q[3]]}, 1, tasks);
    addPolygon(model, square, 2, tasks);
    const topotest::TopologyCounts counts = topotest::countTopology(*model.topModel());
    const topotest::TopologyCounts expected = [&] {
      topotest::TopologyCounts e;
      e.regions = k == 0 ? 2 : 3;
      e.faces = k == 0 ? 7 : 8 + k;
      e.edges = k == 0 ? 16 : 16 + 2 * k;
      e.vertices = k == 0 ? 12 : 12 + k;
      return e;
    }();
    std::string fault;
    if (tasks.failures != 0) {
      fault = std::to_string(tasks.failures) + " tasks did not answer 0, the first: " + tasks.first;
    } else if (auto holds = topotest::topologyHolds(*model.topModel()); !holds) {
      fault = std::string("the topology does not hold: ") + holds.message();
    } else if (counts.regions != expected.regions || counts.faces != expected.faces ||
               counts.edges != expected.edges || counts.vertices != expected.vertices) {
      fault = countsText(counts) + " where " + std::to_string(k) + " crossed box edges give " +
              countsText(expected);
    }
    if (fault.empty()) {
      tally.agree();
    } else {
      // The box's side and the square, as the smallest failing cases take
      // them.
      std::string squareText;
      for (const Point3d& q : square)
        squareText += " (" + show(q.x) + ", " + show(q.y) + ", " + show(q.z) + ")";
      tally.disagree(describe(c, at,
                              fault + " (plane " + show(offset) + " from a corner; box side " +
                                  show(size) + " at (" + show(at.x) + ", " + show(at.y) + ", " +
                                  show(at.z) + "), square" + squareText + ")"));
    }
  }
  tally.report(n);
}

TEST(Differential, TetrahedraCloseAtTheOrigin) {
  compareTetrahedra(false);
}

TEST(Differential, TetrahedraCloseAtMapCoordinates) {
  compareTetrahedra(true);
}

TEST(Differential, PlaneBesideABoxCornerAtTheOrigin) {
  comparePlanesBesideACorner(false);
}

TEST(Differential, PlaneBesideABoxCornerAtMapCoordinates) {
  comparePlanesBesideACorner(true);
}

// The smallest cases the comparisons once failed. Two tetrahedra at map
// coordinates whose last faces were not placed ("0x223fe") after slivers
// were cut along shared sides, and a third, a wedge whose two faces about
// one side meet at 0.3 degrees, where the crossing line of two faces
// passed 4e-8 beside their shared corner and met an edge leaving it at 4
// degrees 5e-7 from it (an edge across a face, or a face, refused), each
// added in every order of its faces; and
// planes beside a corner of a box at the origin whose crossings with the
// corner's edges were taken beyond the edges' ends: one 3.0e-8 from the
// corner, crossing four box edges, which gained a vertex and an edge (25
// edges and 17 vertices where 24 and 16 are right), and one 3.7e-7 beside
// the corner, crossing none, which gained three of each; and two planes
// that cut a corner off a box within micrometres, whose tiny triangle no
// ray could place ("0x223fe Could not add face to region"); and a third
// such plane, 4.4e-7 beside the corner, whose sliver's loop runs clockwise
// in its surface's parameters: no point inside it was found, and the model
// refused it ("a face in a region").
TEST(Differential, SolidsOfTheSmallestFailingCases) {
  const std::vector<std::vector<Point3d>> tetrahedra = {
      {Point3d(499991.74912801333, 5999909.5145543069, 92.82342871459241),
       Point3d(499992.29884179233, 5999910.2937246691, 92.820745119776518),
       Point3d(499992.14265453879, 5999909.4660928724, 90.717299674247826),
       Point3d(499991.89383433684, 5999909.2063757312, 90.790450821155801)},
      {Point3d(499655.8322102658, 6000921.034488027, -45.006463539133904),
       Point3d(499655.80872550729, 6000920.9477590192, -45.064495662249385),
       Point3d(499655.74354487204, 6000921.0530351717, -45.017102103038582),
       Point3d(499655.843360094, 6000920.9918200029, -45.029389075621602)},
      {Point3d(499368.95173117204, 5999874.0560836317, 86.456915231659735),
       Point3d(499368.87817629264, 5999874.0551897455, 86.440501646594313),
       Point3d(499368.96078749554, 5999874.0558548979, 86.459246169697735),
       Point3d(499368.8656428972, 5999874.024566113, 86.367119080722148)},
  };
  const int faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
  for (std::size_t t = 0; t < tetrahedra.size(); ++t) {
    int order[4] = {0, 1, 2, 3};
    do {
      SCOPED_TRACE("tetrahedron " + std::to_string(t) + ", faces in the order " +
                   std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]) +
                   std::to_string(order[3]));
      nmt::Model model;
      model.init();
      Tasks tasks;
      for (int k = 0; k < 4; ++k) {
        const int* f = faces[order[k]];
        addPolygon(model, {tetrahedra[t][f[0]], tetrahedra[t][f[1]], tetrahedra[t][f[2]]}, k + 1,
                   tasks);
      }
      EXPECT_EQ(tasks.failures, 0) << tasks.first;
      EXPECT_TRUE(topotest::topologyHolds(*model.topModel()));
      EXPECT_EQ(countsText(topotest::countTopology(*model.topModel())),
                "2 regions, 4 faces, 6 edges, 4 vertices");
    } while (std::next_permutation(order, order + 4));
  }

  struct BoxCase {
    double size;
    std::vector<Point3d> square;
    const char* counts;
  };
  const BoxCase boxes[] = {
      {139.84940924880038,
       {Point3d(357.08952419587416, 147.05048119668763, 344.70784644919411),
        Point3d(357.08952419587416, -108.22771662304811, -153.04586573558015),
        Point3d(-199.27142714786424, -160.0216528888898, -126.48280375478642),
        Point3d(-199.27142714786424, 95.256544930845934, 371.2709084299878)},
       "3 regions, 12 faces, 24 edges, 16 vertices"},
      {617.68392054664707,
       {Point3d(1470.6760373179484, 123.83388661259863, -1064.5916654978603),
        Point3d(1470.6760373179484, 1527.5091360599099, 968.68908376404431),
        Point3d(-977.87837972201748, 1255.6678379696841, 1156.3547084178917),
        Point3d(-977.87837972201748, -148.00741147762704, -876.92604084401285)},
       "2 regions, 7 faces, 16 edges, 12 vertices"},
      {342.57691958846942,
       {Point3d(790.53802400534835, -567.93160673295392, 457.0209126273777),
        Point3d(790.53802400534835, 288.75627800770394, -612.47850368577372),
        Point3d(-553.34444915173356, 497.77817263813722, -445.04828161728449),
        Point3d(-553.34444915173356, -358.90971210252064, 624.45113469586693)},
       "3 regions, 11 faces, 22 edges, 15 vertices"},
      {912.34139888582683,
       {Point3d(1322.4551453382601, 2409.9467800344191, 2078.6021650003968),
        Point3d(21.127540204997899, 2409.9467800344191, -1330.8575743209647),
        Point3d(-1615.7543620118363, -791.32679009317064, -706.09008370328615),
        Point3d(-314.42675687857417, -791.32679009317064, 2703.3696556180757)},
       "3 regions, 11 faces, 22 edges, 15 vertices"},
      {148.00637513485552,
       {Point3d(372.92234844059954, 343.81019320607089, 230.35886618603772),
        Point3d(372.92234844059954, -49.062800181917943, -212.52374168574866),
        Point3d(-218.86428687132718, -36.483222184102793, -223.68285332327329),
        Point3d(-218.86428687132718, 356.38977120388603, 219.19975454851308)},
       "3 regions, 11 faces, 22 edges, 15 vertices"},
  };
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const BoxCase& b : boxes) {
    SCOPED_TRACE("a box of side " + show(b.size));
    std::vector<Point3d> corners;
    for (int k = 0; k < 8; ++k)
      corners.emplace_back((k & 1) ? b.size : 0, (k & 2) ? b.size : 0, (k & 4) ? b.size : 0);
    nmt::Model model;
    model.init();
    Tasks tasks;
    for (const auto& q : quads)
      addPolygon(model, {corners[q[0]], corners[q[1]], corners[q[2]], corners[q[3]]}, 1, tasks);
    addPolygon(model, b.square, 2, tasks);
    EXPECT_EQ(tasks.failures, 0) << tasks.first;
    EXPECT_TRUE(topotest::topologyHolds(*model.topModel()));
    EXPECT_EQ(countsText(topotest::countTopology(*model.topModel())), b.counts);
  }
}

}  // namespace solidmerge_cases
}  // namespace differential
