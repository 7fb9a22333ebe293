// Two crossing triangulated surfaces added to a model, a face a triangle,
// through AddFaceTask, against CGAL's intersection of the same two meshes
// (Polygon_mesh_processing::surface_intersection, exact constructions).
//
// Each case is a random terrain of 2 to 5 cells a side and a random wall
// across it (see support/CrossingMeshes.h), the terrain added first; one
// comparison puts every case at the origin, the other at map coordinates. The merge must have cut
// both surfaces along their crossing: the edges that border faces of both surfaces make as many
// polylines as CGAL's crossing, are as long as it within the rounding allowance below, and every
// vertex on them lies on both meshes within the point tolerance. Every task answers 0 and the
// model's topology holds at the end.
//
// Band, as a distance: a case where a corner of one mesh lies within four
// times the point tolerance of the other mesh, or two points of the exact
// crossing (its corners: where an edge of one mesh passes through the other)
// lie that close to each other, is left out: the merge joins points within
// the tolerance, so there the crossing it makes may rightly differ from the
// exact one. Otherwise each point of the crossing the merge computes may lie
// off the exact one by the point tolerance and the rounding of the
// coordinates (64 ulps of the largest coordinate over the sine of the angle
// of the two triangles that make it; no wall triangle here is nearer than
// about 30° to a terrain triangle), at both ends of each edge.
//
// Each case is some fifty merges, so a comparison runs a twenty-fifth of
// the usual number of cases (400 in CI; scripts/differential.sh's 10^6 makes
// 4·10^4); all 4·10^4 at map coordinates agree there.

// GCC sees a triangle of CGAL's self-intersection test (which
// surface_intersection instantiates) as maybe uninitialised where it is not.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The kernel's converter answers a failed conversion with a default-made object (its
// coordinates unset) and a false flag; every caller reads the flag and drops the object. Under
// the sanitizers' instrumentation g++'s -Wmaybe-uninitialized reports the copy into the pair: a
// false report inside the library's headers, silenced for them alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/intersection.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>
#pragma GCC diagnostic pop
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "differential/DifferentialSupport.h"
#include "support/CrossingMeshes.h"
#include "support/SurfacesInModel.h"
#include "support/TopologyChecker.h"

namespace differential {
// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace merge_cases {

using K = CGAL::Exact_predicates_exact_constructions_kernel;
using P3 = K::Point_3;
using CgalMesh = CGAL::Surface_mesh<P3>;
namespace pmp = CGAL::Polygon_mesh_processing;
using meshpair::TriMesh;

constexpr double kTol = 1e-8;

// The exact side works in coordinates moved by an exact shift near the
// place (lengths and distances do not change), so its intervals stay narrow.
struct Shift {
  double x = 0, y = 0;
  P3 operator()(const Point3d& p) const { return P3(p.x - x, p.y - y, p.z); }
  Point3d back(const P3& p) const {
    return Point3d(toDouble(p.x()) + x, toDouble(p.y()) + y, toDouble(p.z()));
  }
};

CgalMesh cgalMesh(const TriMesh& m, const Shift& shift) {
  std::vector<P3> points;
  points.reserve(m.points.size());
  for (const Point3d& p : m.points) points.push_back(shift(p));
  std::vector<std::array<std::size_t, 3>> faces;
  for (std::size_t t = 0; t < m.triangles(); ++t)
    faces.push_back({m.indices[3 * t], m.indices[3 * t + 1], m.indices[3 * t + 2]});
  CgalMesh mesh;
  pmp::polygon_soup_to_polygon_mesh(points, faces, mesh);
  return mesh;
}

// The exact crossing: its polylines by the rule the model side counts with,
// its length, and the shortest distance between two of its points.
struct ExactCrossing {
  std::size_t polylines = 0;
  std::size_t segments = 0;
  double length = 0;
  double closest = 1e300;
};

ExactCrossing exactCrossing(const TriMesh& a, const TriMesh& b, const Shift& shift) {
  CgalMesh ma = cgalMesh(a, shift);
  CgalMesh mb = cgalMesh(b, shift);
  std::vector<std::vector<P3>> polylines;
  pmp::surface_intersection(ma, mb, std::back_inserter(polylines));
  ExactCrossing out;
  // Points are numbered by their exact coordinates (polylines that meet
  // share their end points), compared exactly: one point constructed along
  // two ways may have two different approximations.
  auto less = [](const P3& p, const P3& q) { return CGAL::compare_xyz(p, q) == CGAL::SMALLER; };
  std::map<P3, std::size_t, decltype(less)> number(less);
  std::vector<P3> points;
  std::vector<std::pair<std::size_t, std::size_t>> segments;
  auto numberOf = [&](const P3& p) {
    auto [at, added] = number.emplace(p, points.size());
    if (added) points.push_back(p);
    return at->second;
  };
  for (const auto& line : polylines) {
    for (std::size_t i = 1; i < line.size(); ++i) {
      segments.emplace_back(numberOf(line[i - 1]), numberOf(line[i]));
      out.length += sqrtWithin(CGAL::squared_distance(line[i - 1], line[i]), 1e-12);
    }
  }
  out.segments = segments.size();
  out.polylines = meshpair::polylineCount(points.size(), segments);
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t j = i + 1; j < points.size(); ++j) {
      out.closest = std::min(
          out.closest, std::sqrt(CGAL::to_double(CGAL::squared_distance(points[i], points[j]))));
    }
  }
  return out;
}

// The distance from p to the nearest triangle of m, from the exact squared
// distance (within 1e-12).
double distanceToMesh(const Point3d& p, const TriMesh& m, const Shift& shift) {
  const P3 q = shift(p);
  double best = 1e300;
  for (std::size_t t = 0; t < m.triangles(); ++t) {
    const K::Triangle_3 tri(shift(m.corner(t, 0)), shift(m.corner(t, 1)), shift(m.corner(t, 2)));
    best = std::min(best, sqrtWithin(CGAL::squared_distance(q, tri), 1e-12));
  }
  return best;
}

// The nearest any corner of one mesh comes to the other mesh.
double closestCorner(const TriMesh& a, const TriMesh& b, const Shift& shift) {
  double best = 1e300;
  for (const Point3d& p : a.points) best = std::min(best, distanceToMesh(p, b, shift));
  for (const Point3d& p : b.points) best = std::min(best, distanceToMesh(p, a, shift));
  return best;
}

std::string describe(long c, const Place& at, const std::string& what) {
  return "case " + std::to_string(c) + (at.map ? " (map)" : " (origin)") + ": " + what;
}

const char* kNearCorner = "a corner within four times the point tolerance of the other mesh";
const char* kNearPoints = "two crossing points within four times the point tolerance";

// A place of the kind asked for: the origin, or map coordinates.
Place placeOf(Random& r, bool map) {
  for (;;) {
    const Place at = r.place();
    if (at.map == map) return at;
  }
}

void compareCrossings(bool map) {
  const long n = std::max(1L, caseCount() / 25);
  Tally tally(std::string("merge crossing (CGAL surface_intersection) ") +
              (map ? "at map coordinates" : "at the origin"));
  Random r(map ? 38002 : 38001);
  for (long c = 0; c < n; ++c) {
    const Place at = placeOf(r, map);
    const int cells = 2 + r.below(4);
    meshpair::Frame frame{Point3d(at.x, at.y, at.z), r.logUniform(-1, 1)};
    const TriMesh terrain = meshpair::randomTerrain(r, frame, cells);
    const TriMesh wall = meshpair::randomWall(r, frame, cells, 2 + r.below(4));
    if (skipCase(c)) continue;
    const Shift shift{at.map ? 5e5 : 0, at.map ? 6e6 : 0};

    if (closestCorner(terrain, wall, shift) < 4 * kTol) {
      tally.band(kNearCorner);
      continue;
    }
    const ExactCrossing exact = exactCrossing(terrain, wall, shift);
    if (exact.closest < 4 * kTol) {
      tally.band(kNearPoints);
      continue;
    }

    nmt::Model model;
    model.init();
    meshpair::AddedMesh a = meshpair::addTriangles(model, terrain, 1);
    meshpair::AddedMesh b = meshpair::addTriangles(model, wall, 2);
    const meshpair::ModelCrossing ours = meshpair::crossingIn(model, a.surfaces, b.surfaces);

    const double scale = std::max({std::fabs(at.x), std::fabs(at.y), 1.0}) + frame.cell * 10;
    const double pointAllowance = kTol + 64 * kEps * scale * 2;  // a sine of at least 1/2
    const double lengthAllowance =
        2 * static_cast<double>(std::max(ours.edges, exact.segments)) * pointAllowance +
        4 * static_cast<double>(ours.edges + exact.segments + 3) * kEps * exact.length;
    std::string fault;
    if (a.failures + b.failures != 0) {
      fault = std::to_string(a.failures + b.failures) + " tasks did not answer 0, the first " +
              (a.failures != 0 ? "of the terrain's " + a.firstFailure
                               : "of the wall's " + b.firstFailure);
    } else if (auto holds = topotest::topologyHolds(*model.topModel()); !holds) {
      fault = std::string("the topology does not hold: ") + holds.message();
    } else if (ours.polylines != exact.polylines) {
      fault = std::to_string(ours.polylines) + " polylines where CGAL has " +
              std::to_string(exact.polylines);
    } else if (std::fabs(ours.length - exact.length) > lengthAllowance) {
      fault = "length " + show(ours.length) + " where CGAL has " + show(exact.length);
    } else {
      for (const Point3d& p : ours.vertices) {
        const double da = distanceToMesh(p, terrain, shift);
        const double db = distanceToMesh(p, wall, shift);
        if (da > pointAllowance || db > pointAllowance) {
          fault = "a crossing vertex " + show(da) + " from the terrain and " + show(db) +
                  " from the wall";
          break;
        }
      }
    }
    if (fault.empty()) {
      tally.agree();
    } else {
      tally.disagree(describe(c, at, fault));
    }
  }
  tally.report(n);
}

TEST(Differential, MergeCrossingMatchesCorefinementAtTheOrigin) {
  compareCrossings(false);
}

TEST(Differential, MergeCrossingMatchesCorefinementAtMapCoordinates) {
  compareCrossings(true);
}

// The smallest cases of the comparison at map coordinates that the merge
// once failed, each a few triangles of the terrain added first and of the
// wall added after them: every task answers 0 and the topology holds. There
// the crossings of straight edges with planes, with straight curves and
// with each other, computed in rounded coordinates at shallow angles, land
// some 10^-8 to 10^-7 off the vertices they are, beyond the point tolerance.
TEST(Differential, MergeOfTheSmallestFailingCrossings) {
  using Triangle = std::array<Point3d, 3>;
  struct Case {
    const char* what;
    std::vector<Triangle> terrain;
    std::vector<Triangle> wall;
  };
  auto mesh = [](const std::vector<Triangle>& triangles) {
    TriMesh m;
    for (const Triangle& t : triangles) {
      for (const Point3d& p : t) {
        m.indices.push_back(m.points.size());
        m.points.push_back(p);
      }
    }
    return m;
  };
  const Case cases[] = {
      {"a wall triangle across the shared side of two terrain triangles leaves a vertex use "
       "without a disk",
       {{Point3d(499389.66231589159, 6000857.0067186318, 97.069532237471236),
         Point3d(499392.16107455955, 6000856.9775487566, 98.16019719571166),
         Point3d(499392.88054412149, 6000858.8863669597, 97.858722505730086)},
        {Point3d(499389.66231589159, 6000857.0067186318, 97.069532237471236),
         Point3d(499392.88054412149, 6000858.8863669597, 97.858722505730086),
         Point3d(499390.49598611688, 6000859.8362698173, 97.42661826447646)}},
       {{Point3d(499390.78527156217, 6000857.5093297232, 95.769503044995943),
         Point3d(499391.74367985874, 6000858.3105435856, 97.726891384362375),
         Point3d(499390.85238114797, 6000857.7062117476, 97.490893226648893)}}},
      {"the second of two wall triangles that share a side crossing one terrain triangle is "
       "not placed in its region (0x223fe)",
       {{Point3d(499804.56613338919, 6000714.5217787419, 83.829828339422804),
         Point3d(499814.16354181175, 6000713.0595270786, 87.44155242877936),
         Point3d(499813.17695232359, 6000725.5825146371, 86.274131581490309)}},
       {{Point3d(499810.58450464945, 6000714.2927411441, 80.894249808435688),
         Point3d(499826.25915536482, 6000705.5658381982, 86.441388466339063),
         Point3d(499807.15982508851, 6000716.2194088744, 86.481437801698348)},
        {Point3d(499807.15982508851, 6000716.2194088744, 86.481437801698348),
         Point3d(499826.25915536482, 6000705.5658381982, 86.441388466339063),
         Point3d(499825.0368729654, 6000706.7313309433, 90.156439043984818)}}},
      {"one wall triangle across one terrain triangle is not merged (the model refuses the "
       "edge of their crossing across a face)",
       {{Point3d(500004.47373663652, 5999795.6162556419, 62.279908042338697),
         Point3d(500006.77035362279, 5999795.6191456597, 61.927052954958988),
         Point3d(500006.86662026297, 5999797.4640679946, 62.76505003619279)}},
       {{Point3d(500004.82101967221, 5999795.893118185, 60.872159523008179),
         Point3d(500009.54934463114, 5999797.3842418855, 62.388215414009771),
         Point3d(500005.91163546563, 5999796.0774326641, 62.263609904517345)}}},
      {"two wall triangles whose shared side crosses the terrain at a shallow angle, where the "
       "first one's crossing ends: the second is not placed in its region (0x223fe)",
       {{Point3d(499833.51401444845, 6000879.6674636202, -0.114997353017254),
         Point3d(499833.86446996598, 6000879.6145753134, -0.11213825245821143),
         Point3d(499833.97534477705, 6000880.0638443194, -0.0968004814545739)}},
       {{Point3d(499833.6440976446, 6000879.8363974029, -0.47587530972715902),
         Point3d(499833.88197397278, 6000879.664919924, -0.11337358519939472),
         Point3d(499833.62558144372, 6000879.6927016713, -0.11205303649931819)},
        {Point3d(499833.62558144372, 6000879.6927016713, -0.11205303649931819),
         Point3d(499833.88197397278, 6000879.664919924, -0.11337358519939472),
         Point3d(499833.91729333514, 6000879.7181066191, 0.29618949126656191)}}},
      {"the same with the model refusing the edge of the second wall triangle's crossing across "
       "a face",
       {{Point3d(499111.21839477745, 6000137.0439813957, -65.690833735776209),
         Point3d(499111.62422879844, 6000137.0518267453, -65.645425027852681),
         Point3d(499111.58949143445, 6000137.3400432644, -65.875820060091371)}},
       {{Point3d(499111.32479985838, 6000137.1730250334, -65.775567433740264),
         Point3d(499112.10423540371, 6000136.8500706833, -65.805919644414431),
         Point3d(499112.0117006881, 6000137.0496500283, -65.614402097346527)},
        {Point3d(499111.32479985838, 6000137.1730250334, -65.775567433740264),
         Point3d(499112.0117006881, 6000137.0496500283, -65.614402097346527),
         Point3d(499111.45962964639, 6000137.0763052581, -65.605200754427514)}}},
      {"one wall triangle across one terrain triangle at 5 to 6 degrees: the crossing line passes "
       "beside the vertices where each one's edges pierce the other, and the model refuses the "
       "edge between the vertices made beside them",
       {{Point3d(499132.60631054261, 6000131.1497468119, -38.000387512078142),
         Point3d(499140.36154199566, 6000136.8041029824, -40.963540443014111),
         Point3d(499135.09379479679, 6000139.1030675238, -45.925972537719979)}},
       {{Point3d(499125.06320358854, 6000130.1626394195, -41.477829639097472),
         Point3d(499142.04028739798, 6000138.7218833845, -41.148888623474782),
         Point3d(499141.85251194489, 6000135.8850920005, -38.095300288962704)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nmt::Model model;
    model.init();
    const meshpair::AddedMesh a = meshpair::addTriangles(model, mesh(c.terrain), 1);
    const meshpair::AddedMesh b = meshpair::addTriangles(model, mesh(c.wall), 2);
    EXPECT_EQ(a.failures + b.failures, 0) << a.firstFailure << b.firstFailure;
    EXPECT_TRUE(topotest::topologyHolds(*model.topModel()));
  }
}

}  // namespace merge_cases
}  // namespace differential
