// Placing new vertices, edges and faces in regions by what they are joined
// to: whether a curve keeps clear of every face (the only thing that lets a
// region pass along it), the region of a vertex that lies on no face, a
// face whose corners lie beyond a wall from its interior, and, on whole
// merges into a closed box holding a surface of many patches, that every
// vertex, edge and face ends in the region a ray finds for it, inside the
// box, across its wall and with the outer region excluded.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FaceTaskSupport.h"
#include "geom/LinearCurve3d.h"
#include "geom/SegmentedCurve3d.h"
#include "nmt/MergeFaceFixture.h"
#include "nmt/MergeTask.h"
#include "nmt/PointLocation.h"
#include "nmt/PolyhedronBuild.h"
#include "nmt/RegionFinding.h"
#include "nmt/TopCursors.h"
#include "nmt/detail/MergeSteps.h"
#include "support/LogCapture.h"
#include "support/SurfacesInModel.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace mergeplacement_cases {

using namespace nmt;
using meshpair::TriMesh;

constexpr double kPatchAngle = 20 * 3.14159265358979323846 / 180;
constexpr double kOutlineAngle = 30 * 3.14159265358979323846 / 180;

// A wavy terrain of n × n cells from origin, steep enough that 20° patches
// are a few triangles each.
TriMesh terrain(int n, const Point3d& origin) {
  return meshpair::gridMesh(n, n, [&](int i, int j) {
    return Point3d(origin.x + i, origin.y + j,
                   origin.z + 2.0 * std::sin(0.8 * i) * std::cos(0.6 * j));
  });
}

struct Scene {
  std::unique_ptr<Model> model = std::make_unique<Model>();
  meshpair::AddedMesh surface;

  // The box [lo, hi] closed off in the outer region.
  Scene(const Point3d& lo, const Point3d& hi) {
    model->init();
    querytest::buildPolyhedron(*model->topModel(), model->outerRegion().get(),
                               querytest::box(lo, hi));
    model->rebuildIndexes();
  }
  RegionId inner(const Point3d& inside) const {
    const std::vector<RegionId> r = findRegions(*model, inside, true, false);
    return r.size() == 1 ? r.front() : RegionId();
  }
};

// The region a ray finds at p, null unless exactly one.
RegionId rayRegion(const Model& model, const Point3d& p) {
  const std::vector<RegionId> r = findRegions(model, p, true, false);
  return r.size() == 1 ? r.front() : RegionId();
}

TopRegion* regionOfUse(const TopFace& face, int side) {
  const FaceUse* use = face.use(side);
  return use == nullptr || use->shell == nullptr ? nullptr : use->shell->region;
}

// Every face has on each side the region a ray finds just off its interior
// on that side; every vertex on no face and every wire edge lies in the
// region a ray finds at it.
::testing::AssertionResult regionsAsRaysFindThem(const Model& model) {
  const TopModel& top = *model.topModel();
  for (auto f = overFaces(top); f.more(); f.next()) {
    const FaceId face(f.item());
    const std::optional<Point3d> p = faceInteriorPoint(face);
    Point2d uv;
    double distance = 0;
    Vector n;
    if (!p || !face->surface->project(*p, uv, distance) || !face->surface->tryNormal(uv, n))
      return ::testing::AssertionFailure() << "face " << face->id << " has no interior normal";
    n.normalize();
    const RegionId front = rayRegion(model, *p + n * 1e-4);
    const RegionId back = rayRegion(model, *p + n * -1e-4);
    if (front.get() != regionOfUse(*face, kNormalSide) ||
        back.get() != regionOfUse(*face, kAgainstNormal))
      return ::testing::AssertionFailure() << "face " << face->id << " lies in other regions";
  }
  for (auto v = overVertices(top); v.more(); v.next()) {
    const VertexId vertex(v.item());
    const RegionId open = detail::openRegion(*vertex);
    if (open && findRegionOfVertex(model, vertex, true) != open)
      return ::testing::AssertionFailure() << "vertex " << vertex->id << " lies in another region";
  }
  for (auto e = overEdges(top); e.more(); e.next()) {
    const EdgeId edge(e.item());
    if (!edge->isWire() || edge->firstUse == nullptr || edge->firstUse->shell == nullptr) continue;
    if (findRegionOfEdge(model, edge, true).get() != edge->firstUse->shell->region)
      return ::testing::AssertionFailure() << "edge " << edge->id << " lies in another region";
  }
  return ::testing::AssertionSuccess();
}

bool insideBox(const Point3d& p, const Point3d& lo, const Point3d& hi) {
  const double tol = 1e-7;
  return p.x > lo.x - tol && p.y > lo.y - tol && p.z > lo.z - tol && p.x < hi.x + tol &&
         p.y < hi.y + tol && p.z < hi.z + tol;
}

// A source model holding one chain of straight wire edges through points.
std::unique_ptr<Model> wireChain(const std::vector<Point3d>& points) {
  auto source = std::make_unique<Model>();
  source->init();
  const RegionId r = source->outerRegion();
  VertexId previous = facetest::vertexAt(*source, r, points.front());
  for (std::size_t i = 1; i < points.size(); ++i) {
    const VertexId next = facetest::vertexAt(*source, r, points[i]);
    facetest::wireEdge(*source, r, previous, next);
    previous = next;
  }
  return source;
}

TEST(MergePlacementTest, CurvesClearOfFacesAndVerticesOnNoFace) {
  // A box with a patched terrain inside, at the origin and at map
  // coordinates.
  for (const Point3d& at : {Point3d(0, 0, 0), Point3d(512345.25, 6712345.5, 0)}) {
    SCOPED_TRACE(at.x);
    const Point3d lo = at + Vector(-1, -1, -5);
    const Point3d hi = at + Vector(9, 9, 5);
    Scene scene(lo, hi);
    scene.surface =
        meshpair::addPatches(*scene.model, terrain(8, at), 2, kPatchAngle, kOutlineAngle);
    ASSERT_EQ(scene.surface.failures, 0) << scene.surface.firstFailure;
    const Model& model = *scene.model;
    // The terrain's height at a corner of its grid.
    auto ground = [&](int i, int j) {
      return at + Vector(i, j, 2.0 * std::sin(0.8 * i) * std::cos(0.6 * j));
    };
    struct Case {
      const char* name;
      std::vector<Point3d> points;
      bool clear;
    };
    const Case cases[] = {
        {"high above the terrain", {at + Vector(1, 1, 4), at + Vector(7, 6, 4.5)}, true},
        {"through the terrain", {at + Vector(3, 3, 4), at + Vector(3.2, 3.1, -4)}, false},
        {"through the box's top", {at + Vector(3, 3, 4), at + Vector(3, 3, 6)}, false},
        {"along the top, a millimetre below it",
         {at + Vector(0, 0, 4.999), at + Vector(8, 8, 4.999)},
         true},
        {"ending on a corner of the terrain",
         {ground(4, 4) + Vector(0, 0, 1), ground(4, 4)},
         false},
        {"ending a micrometre above the terrain",
         {ground(4, 4) + Vector(0, 0, 1), ground(4, 4) + Vector(0, 0, 1e-6)},
         true},
        {"ending a nanometre above the terrain",
         {ground(4, 4) + Vector(0, 0, 1), ground(4, 4) + Vector(0, 0, 1e-9)},
         false},
        {"a polyline above, then dipping through the terrain",
         {at + Vector(1, 1, 4), at + Vector(4, 4, 4), at + Vector(4.5, 4.2, -4)},
         false},
        {"a polyline wholly above",
         {at + Vector(1, 1, 4), at + Vector(4, 4, 3.5), at + Vector(6, 2, 4.2)},
         true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.points.size() == 2) {
        const LinearCurve3d line(c.points[0], c.points[1]);
        EXPECT_EQ(detail::curveClearOfFaces(model, line), c.clear);
      }
      const SegmentedCurve3d polyline(c.points.data(), c.points.size(), false);
      EXPECT_EQ(detail::curveClearOfFaces(model, polyline), c.clear);
    }

    // A vertex of the box lies on faces; one alone inside it or on a wire
    // edge does not.
    const RegionId inner = scene.inner(at + Vector(1, 1, 4));
    ASSERT_TRUE(inner);
    std::vector<VertexId> found;
    scene.model->findVertices(Model::Box(lo.x, lo.y, lo.z, lo.x, lo.y, lo.z), found);
    ASSERT_FALSE(found.empty());
    EXPECT_FALSE(detail::openRegion(*found.front()));
    const VertexId a = facetest::vertexAt(*scene.model, inner, at + Vector(2, 2, 4));
    EXPECT_EQ(detail::openRegion(*a), inner);
    const VertexId b = facetest::vertexAt(*scene.model, inner, at + Vector(3, 2, 4));
    facetest::wireEdge(*scene.model, inner, a, b);
    EXPECT_EQ(detail::openRegion(*a), inner);
    const VertexId outside =
        facetest::vertexAt(*scene.model, scene.model->outerRegion(), at + Vector(20, 20, 0));
    EXPECT_EQ(detail::openRegion(*outside), scene.model->outerRegion());
  }
}

// A new face whose corners were placed outside a closed box but whose
// interior point lies inside it (its wires run through the box's walls
// unsplit): the chords from that point to the corners cross a wall, so the
// corners' region is not passed on, and the ray puts the face in the box,
// where the face task refuses the outside wires.
TEST(MergePlacementTest, ACornersRegionDoesNotPassThroughAFace) {
  mergefacetest::MergeScene m;
  const RegionId box = mergefacetest::closedBox(m.target, 4);
  ASSERT_TRUE(box);
  const std::vector<Point3d> square = mergefacetest::rectZ(-1, 1, 5, 3, 2);
  m.target.wires(square);
  const FaceId f = m.source.polygon(square);
  ASSERT_TRUE(f);
  const std::optional<Point3d> p = faceInteriorPoint(f);
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->x > 0 && p->x < 4);
  detail::MergeRun& run = m.start();
  m.matchByPosition();
  for (const Point3d& corner : square)
    run.placedInRegion.insert(findNearestVertex(m.target.model, corner), true);

  LogCapture capture;
  detail::placeFacesInRegions(run);
  capture.messages();
  EXPECT_TRUE(run.failed());
  EXPECT_FALSE(m.mapped(f));
}

// A surface of many small patches added into a closed box, wholly inside
// it and reaching through its wall, then a wire chain zigzagging through
// the surface and out through the wall: every entity ends where a ray puts
// it, and with the outer region excluded nothing is left outside the box.
TEST(MergePlacementTest, PatchesAndChainsEndInTheRegionsRaysFind) {
  struct Case {
    const char* name;
    Point3d hi;
    bool excludeOuter;
  };
  const Case cases[] = {
      {"wholly inside", Point3d(13, 13, 5), false},
      {"across the wall", Point3d(6.3, 13, 5), false},
      {"across the wall, the outer region excluded", Point3d(6.3, 13, 5), true},
  };
  const Point3d lo(-1, -1, -5);
  const std::vector<Point3d> chain = {{0.5, 0.5, 4},  {2.3, 1.7, -3}, {4.1, 3.2, 3.5},
                                      {5.2, 6.1, -3}, {9.4, 7.3, 3},  {10.8, 9.1, -3.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(lo, c.hi);
    const RegionId excluded = c.excludeOuter ? scene.model->outerRegion() : RegionId();
    scene.surface = meshpair::addPatches(*scene.model, terrain(12, Point3d(0, 0, 0)), 2,
                                         kPatchAngle, kOutlineAngle, excluded);
    ASSERT_EQ(scene.surface.failures, 0) << scene.surface.firstFailure;
    EXPECT_GT(scene.surface.tasks.size(), 20u);
    EXPECT_TRUE(facetest::modelHolds(*scene.model));
    EXPECT_TRUE(regionsAsRaysFindThem(*scene.model));

    MergeTask merge(scene.model.get(), wireChain(chain).release(), excluded);
    ASSERT_EQ(merge.execute(), 0) << (merge.messages().empty() ? "" : merge.messages().front());
    EXPECT_TRUE(facetest::modelHolds(*scene.model));
    EXPECT_TRUE(regionsAsRaysFindThem(*scene.model));
    if (c.excludeOuter) {
      for (auto v = overVertices(*scene.model->topModel()); v.more(); v.next())
        EXPECT_TRUE(insideBox(v.item()->position, lo, c.hi)) << "vertex " << v.item()->id;
    }
    merge.undo();
    EXPECT_TRUE(facetest::modelHolds(*scene.model));
  }
}

}  // namespace mergeplacement_cases
