// The region of a point in a model against CGAL's Side_of_triangle_mesh.
//
// Each model is a closed, star-shaped polyhedron of 120 triangles (a
// latitude-longitude sphere with every vertex's radius drawn from 0.6 to 1.4
// of the model's size), built through the topology operators with a plane
// per face, at the origin or at map coordinates (x near 5e5, y near 6e6).
// Half of the points fall anywhere in a box around it; the others lie on
// either side of a face, an edge or a vertex, or beside an edge in the
// face's plane, at a distance drawn from 1e-9 to 1e-3 or (a third of them)
// from 0.8e-8 to 1.6e-8, across the point tolerance. A point's region is
// findRegions with random rays: the inner region, the outer region, or both
// for a point on a face. The exact answer is the bounded side of the same
// triangles.
//
// Band, as a distance: a point within 2e-8 of the triangles (within the
// point tolerance, 1e-8, of a face's plane along the ray, at a point within
// the point tolerance of the face's boundary) plus 32 ulps of its
// coordinates' size (about 3e-8 at map coordinates) may be answered on
// either side, or get no answer (the query cannot tell; counted apart). "On
// a face" is no band: it is a rule of the tolerances, the one pointOnFace
// applies, so a point answered with both regions of a face must lie on one
// by pointOnFace, and a point that lies on one must get both of its regions,
// whatever the rays. Every other point must get exactly its own region.

// The kernel's converter answers a failed conversion with a default-made object (its
// coordinates unset) and a false flag; every caller reads the flag and drops the object. Under
// the sanitizers' instrumentation g++'s -Wmaybe-uninitialized reports the copy into the pair: a
// false report inside the library's headers, silenced for them alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <numbers>
#include <vector>

#include "differential/DifferentialSupport.h"
#include "nmt/Model.h"
#include "nmt/PointLocation.h"
#include "nmt/PolyhedronBuild.h"
#include "nmt/RegionFinding.h"

namespace differential {
// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace region_cases {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<K::Point_3>;
using Primitive = CGAL::AABB_face_graph_triangle_primitive<Mesh>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, Primitive>>;

constexpr int kRings = 6;
constexpr int kSectors = 10;
constexpr long kCasesPerModel = 100;

querytest::Polyhedron makePolyhedron(Random& r, const Place& at, double size) {
  querytest::Polyhedron p = querytest::sphere(Point3d(0, 0, 0), 1.0, kRings, kSectors);
  for (Point3d& q : p.points) {
    const double rho = size * r.uniform(0.6, 1.4);
    q = Point3d(at.x + rho * q.x, at.y + rho * q.y, at.z + rho * q.z);
  }
  return p;
}

Vector unitVector(Random& r) {
  const double z = r.uniform(-1, 1);
  const double a = r.uniform(0, 2 * std::numbers::pi);
  const double s = std::sqrt(1 - z * z);
  return Vector(s * std::cos(a), s * std::sin(a), z);
}

// A point anywhere around the model, or off one of its faces, edges or
// vertices by 1e-9 to 1e-3 or by 0.8e-8 to 1.6e-8 (across the point
// tolerance), or beside an edge in its face's plane.
Point3d makeQuery(Random& r, const Place& at, double size, const querytest::Polyhedron& p) {
  if (r.coin()) {
    return Point3d(at.x + r.uniform(-1.6, 1.6) * size, at.y + r.uniform(-1.6, 1.6) * size,
                   at.z + r.uniform(-1.6, 1.6) * size);
  }
  const double sign = r.coin() ? 1 : -1;
  const double off = sign * (r.below(3) == 0 ? r.uniform(0.8e-8, 1.6e-8) : r.logUniform(-9, -3));
  const auto& tri = p.faces[static_cast<size_t>(r.below(static_cast<int>(p.faces.size())))];
  const Point3d& a = p.points[tri[0]];
  const Point3d& b = p.points[tri[1]];
  const Point3d& c = p.points[tri[2]];
  switch (r.below(4)) {
    case 0: {
      // Off the face, along its normal.
      double u = r.uniform(0, 1);
      double v = r.uniform(0, 1);
      if (u + v > 1) {
        u = 1 - u;
        v = 1 - v;
      }
      Vector n = (b - a).cross(c - a);
      n.normalize();
      return a + (b - a) * u + (c - a) * v + n * off;
    }
    case 1: {
      // Off the edge a-b, in any direction across it.
      Vector e = b - a;
      e.normalize();
      Vector across = unitVector(r).cross(e);
      across.normalize();
      return a + (b - a) * r.uniform(0, 1) + across * off;
    }
    case 2: {
      // Beside the edge a-b in the face's plane, outside the face or inside.
      Vector n = (b - a).cross(c - a);
      Vector across = n.cross(b - a);
      across.normalize();
      return a + (b - a) * r.uniform(0, 1) + across * -off;
    }
    default:
      return a + unitVector(r) * off;
  }
}

TEST(RegionDifferential, RegionOfAPointAgreesWithTheBoundedSideOfTheTriangles) {
  Random r(20261215);
  Tally tally("regionOfPoint");
  const long cases = caseCount();
  for (long done = 0; done < cases;) {
    const Place at = r.place();
    const double size = r.logUniform(-1, 3);
    const querytest::Polyhedron poly = makePolyhedron(r, at, size);

    nmt::Model model;
    model.init();
    const querytest::BuiltPolyhedron built =
        querytest::buildPolyhedron(*model.topModel(), model.outerRegion().get(), poly);
    model.rebuildIndexes();
    ASSERT_EQ(built.closed.size(), 1u);
    const nmt::RegionId inner = built.closed[0];
    const nmt::RegionId outer = model.outerRegion();

    Mesh mesh;
    std::vector<Mesh::Vertex_index> vertices;
    for (const Point3d& q : poly.points)
      vertices.push_back(mesh.add_vertex(K::Point_3(q.x, q.y, q.z)));
    for (const auto& f : poly.faces) mesh.add_face(vertices[f[0]], vertices[f[1]], vertices[f[2]]);
    const CGAL::Side_of_triangle_mesh<Mesh, K> side(mesh);
    Tree tree(faces(mesh).first, faces(mesh).second, mesh);
    tree.accelerate_distance_queries();

    for (long k = 0; k < kCasesPerModel && done < cases; ++k, ++done) {
      const Point3d q = makeQuery(r, at, size, poly);
      const K::Point_3 exactQ(q.x, q.y, q.z);
      const double distance = std::sqrt(tree.squared_distance(exactQ));
      const CGAL::Bounded_side truth = side(exactQ);
      const std::vector<nmt::RegionId> regions = nmt::findRegions(model, q, true, false);

      const double band =
          2e-8 + 32 * kEps * (std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z) + size);
      if (distance <= band) {
        // On a face by pointOnFace's rule: the faces whose boxes come within
        // twice the tolerance are all that can hold the point.
        std::vector<nmt::FaceId> near;
        model.findFaces(
            nmt::Model::Box(q.x - 4e-8, q.y - 4e-8, q.z - 4e-8, q.x + 4e-8, q.y + 4e-8, q.z + 4e-8),
            near);
        bool onFace = false;
        for (const nmt::FaceId& face : near) onFace = onFace || nmt::pointOnFace(q, face);
        const bool answeredOnFace = regions.size() == 2;
        if (answeredOnFace == onFace) {
          tally.band(regions.empty()  ? "within the point tolerance of the triangles, no answer"
                     : answeredOnFace ? "on a face by pointOnFace's rule"
                                      : "within the point tolerance of the triangles");
          continue;
        }
        tally.disagree("point (" + show(q.x) + ", " + show(q.y) + ", " + show(q.z) +
                       ") at distance " + show(distance) + " from a model of size " + show(size) +
                       ": " + std::to_string(regions.size()) + " regions, pointOnFace " +
                       (onFace ? "on a face" : "on no face"));
        continue;
      }
      const bool right =
          regions.size() == 1 && ((truth == CGAL::ON_BOUNDED_SIDE && regions[0] == inner) ||
                                  (truth == CGAL::ON_UNBOUNDED_SIDE && regions[0] == outer));
      if (right) {
        tally.agree();
        continue;
      }
      std::string answer = regions.empty() ? "none" : "";
      for (const nmt::RegionId& region : regions)
        answer += region == inner ? " inner" : region == outer ? " outer" : " other";
      tally.disagree("point (" + show(q.x) + ", " + show(q.y) + ", " + show(q.z) +
                     ") at distance " + show(distance) + " from a model of size " + show(size) +
                     ": " + answer + ", exact " +
                     (truth == CGAL::ON_BOUNDED_SIDE ? "inner"
                      : truth == CGAL::ON_BOUNDARY   ? "on the boundary"
                                                     : "outer"));
    }
  }
  tally.report(cases);
}

}  // namespace region_cases
}  // namespace differential
