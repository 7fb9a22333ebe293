// Region finding on closed models built by the operators: the region of a
// point inside, outside, between and on faces, the single-region wrappers,
// the outer-region test, points inside regions and shells, and the rays
// that cannot give an answer.

#include "nmt/RegionFinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "geom/PlanarSurface.h"
#include "nmt/PointLocation.h"
#include "nmt/PolyhedronBuild.h"
#include "support/FailingAllocationControl.h"
#include "support/LogCapture.h"
#include "themath/Tolerance.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace regionfinding_cases {

using namespace nmt;

// A Model with its faces indexed once the polyhedra are built.
struct ModelFixture {
  Model model;
  ModelFixture() { model.init(); }
  querytest::BuiltPolyhedron add(const querytest::Polyhedron& p, TopRegion* region = nullptr) {
    querytest::BuiltPolyhedron built = querytest::buildPolyhedron(
        *model.topModel(), region == nullptr ? model.outerRegion().get() : region, p);
    model.rebuildIndexes();
    return built;
  }
  RegionId outer() const { return model.outerRegion(); }
};

querytest::Polyhedron cube(double lo, double hi) {
  return querytest::box(Point3d(lo, lo, lo), Point3d(hi, hi, hi));
}

size_t count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// A box in a box: the regions of points inside the small one, between the
// two and outside both, with and without random rays, at the origin and at
// map coordinates.
TEST(RegionFindingTest, PointsFindTheRegionOfNestedBoxes) {
  for (const double shift : {0.0, 5e5, 6e6}) {
    SCOPED_TRACE(shift);
    ModelFixture f;
    auto moved = [shift](querytest::Polyhedron p) {
      for (Point3d& q : p.points) q = Point3d(q.x + shift, q.y + shift, q.z);
      return p;
    };
    const auto big = f.add(moved(cube(-2, 2)));
    ASSERT_EQ(big.closed.size(), 1u);
    const auto small = f.add(moved(cube(-1, 1)), big.closed[0]);
    ASSERT_EQ(small.closed.size(), 1u);
    struct Case {
      Point3d p;
      TopRegion* region;
    };
    const Case cases[] = {
        {Point3d(0.1, 0.2, 0.3), small.closed[0]},   {Point3d(1.5, 0.2, -0.3), big.closed[0]},
        {Point3d(0.2, -1.9, 1.7), big.closed[0]},    {Point3d(3, 0, 0), f.outer().get()},
        {Point3d(-2.1, -2.1, 2.1), f.outer().get()}, {Point3d(100, 50, -70), f.outer().get()}};
    for (const Case& c : cases) {
      const Point3d p(c.p.x + shift, c.p.y + shift, c.p.z);
      for (const bool random : {true, false}) {
        EXPECT_EQ(findRegions(f.model, p, random, false), std::vector<RegionId>{c.region})
            << c.p.x << " " << c.p.y << " " << c.p.z << " random " << random;
      }
    }
  }
}

// Points all over a box in a box, each queried twice in orders that start
// from opposite corners: a query away from every face may answer from what
// an earlier ray found near it, and must still answer its own region.
TEST(RegionFindingTest, EveryPointOfALatticeOverNestedBoxesFindsItsRegion) {
  for (const double shift : {0.0, 6e6}) {
    SCOPED_TRACE(shift);
    ModelFixture f;
    auto moved = [shift](querytest::Polyhedron p) {
      for (Point3d& q : p.points) q = Point3d(q.x + shift, q.y, q.z);
      return p;
    };
    const auto big = f.add(moved(cube(-2, 2)));
    const auto small = f.add(moved(cube(-1, 1)), big.closed.at(0));
    const RegionId regions[] = {small.closed.at(0), big.closed[0], f.outer()};
    // A lattice whose points lie at least 0.05 from every face.
    constexpr int kSteps = 26;
    auto at = [](int i) { return -2.45 + 0.2 * i; };
    for (const bool backwards : {false, true}) {
      for (int n = 0; n < kSteps * kSteps * kSteps; ++n) {
        const int k = backwards ? kSteps * kSteps * kSteps - 1 - n : n;
        const double x = at(k % kSteps);
        const double y = at(k / kSteps % kSteps);
        const double z = at(k / (kSteps * kSteps));
        const double reach = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
        const RegionId expected = regions[reach < 1 ? 0 : reach < 2 ? 1 : 2];
        ASSERT_EQ(findRegions(f.model, Point3d(x + shift, y, z), true, false),
                  std::vector<RegionId>{expected})
            << x << " " << y << " " << z << (backwards ? " backwards" : "");
      }
    }
  }
}

// A point tolerance grown after the queries: a point within the new
// tolerance of a face (0.7 below the small box's top, which the first ray
// leaves behind it) lies on the face, also where the first queries found
// it away from every face.
TEST(RegionFindingTest, APointToleranceGrownAfterTheQueriesPutsNearPointsOnTheFaces) {
  ModelFixture f;
  const auto big = f.add(cube(-2, 2));
  const auto small = f.add(cube(-1, 1), big.closed.at(0));
  const Point3d p(0.1, -0.2, 0.3);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(findRegions(f.model, p, true, false), std::vector<RegionId>{small.closed[0]});
  PointToleranceScope wide(0.9);
  const std::vector<RegionId> regions = findRegions(f.model, p, true, false);
  EXPECT_NE(std::find(regions.begin(), regions.end(), RegionId(big.closed[0])), regions.end());
}

// An L-shaped prism: its top and bottom are hexagons that are not convex,
// so a ray through the notch crosses their planes inside their boxes but
// outside the faces.
TEST(RegionFindingTest, PointsFindTheRegionOfAPrismOverAnL) {
  querytest::Polyhedron prism;
  const double corners[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  for (const double z : {0.0, 1.0}) {
    for (const auto& c : corners) prism.points.emplace_back(c[0], c[1], z);
  }
  prism.faces = {{5, 4, 3, 2, 1, 0}, {6, 7, 8, 9, 10, 11}};
  for (int k = 0; k < 6; ++k) prism.faces.push_back({k, (k + 1) % 6, 6 + (k + 1) % 6, 6 + k});
  ModelFixture f;
  const auto built = f.add(prism);
  ASSERT_EQ(built.closed.size(), 1u);
  struct Case {
    Point3d p;
    TopRegion* region;
  };
  const Case cases[] = {
      {Point3d(0.5, 0.5, 0.5), built.closed[0]}, {Point3d(1.5, 0.5, 0.3), built.closed[0]},
      {Point3d(0.5, 1.5, 0.7), built.closed[0]}, {Point3d(1.5, 1.5, 0.5), f.outer().get()},
      {Point3d(1.2, 1.1, 0.9), f.outer().get()}, {Point3d(1.5, 1.5, 1.5), f.outer().get()}};
  for (const Case& c : cases) {
    for (const bool random : {true, false}) {
      EXPECT_EQ(findRegions(f.model, c.p, random, false), std::vector<RegionId>{c.region})
          << c.p.x << " " << c.p.y << " " << c.p.z << " random " << random;
    }
  }
}

TEST(RegionFindingTest, PointOnAFaceFindsBothRegionsAndTheWrappersRefuseIt) {
  ModelFixture f;
  const auto box = f.add(cube(0, 1));
  TopRegion* inner = box.closed[0];
  TopFace* bottom = box.faces[0];  // z = 0
  const std::vector<RegionId> expected{bottom->use(0)->shell->region,
                                       bottom->use(1)->shell->region};
  ASSERT_EQ(std::count(expected.begin(), expected.end(), RegionId(inner)), 1);
  for (const bool tolerant : {true, false}) {
    EXPECT_EQ(findRegions(f.model, Point3d(0.3, 0.6, 0), true, tolerant), expected);
  }
  // A hair off the face is on it for the tolerant form; beyond the point
  // tolerance a point is on its own side for both.
  EXPECT_EQ(findRegions(f.model, Point3d(0.3, 0.6, 1e-9), true, true), expected);
  for (const bool tolerant : {true, false}) {
    EXPECT_EQ(findRegions(f.model, Point3d(0.3, 0.6, 1e-6), true, tolerant),
              std::vector<RegionId>{inner});
    EXPECT_EQ(findRegions(f.model, Point3d(0.3, 0.6, -1e-6), true, tolerant),
              std::vector<RegionId>{f.outer()});
  }

  LogCapture capture;
  EXPECT_FALSE(findRegionOfFace(f.model, bottom, true));
  EXPECT_FALSE(findRegionOfEdge(f.model, f.model.topModel()->edges.front(), true));
  EXPECT_FALSE(findRegionOfVertex(f.model, box.vertices[0], true));
  EXPECT_EQ(count(capture.messages(), "Point is on an existing face."), 3u);

  // A vertex alone inside the box.
  VertexId lone;
  ASSERT_EQ(f.model.makeVertexInRegion(inner, lone), 0);
  lone->setPosition(Point3d(0.5, 0.4, 0.3));
  f.model.vertexChanged(lone, Model::Added);
  EXPECT_EQ(findRegionOfVertex(f.model, lone, true), RegionId(inner));
  EXPECT_EQ(findRegionOfVertex(f.model, lone, false), RegionId(inner));
}

// "On a face" is pointOnFace's rule whatever the ray: within the point
// tolerance of the face's plane, projecting inside the face within the
// tolerance. Points a little beside a box's edge or corner, within the
// tolerance of a plane but projecting outside its face, lie on no face,
// though a glancing ray crosses the plane behind them, within the tolerance,
// inside the face; points within the tolerance of a face lie on it, though a
// glancing ray leaving them crosses the plane farther behind. Every ray
// agrees, through the face index (a fresh model) and through the packed
// faces, at the origin and at map coordinates.
TEST(RegionFindingTest, APointLiesOnAFaceByPointOnFacesRuleWhateverTheRay) {
  struct Case {
    Point3d p;
    bool onFace;
  };
  const Case cases[] = {{Point3d(-0.6e-8, -1.2e-8, 0.5), false},
                        {Point3d(-0.8e-8, -0.8e-8, -0.8e-8), false},
                        {Point3d(0.3, 1 + 0.5e-8, 1 + 1.25e-8), false},
                        {Point3d(0.3, 0.6, 0.9e-8), true},
                        {Point3d(0.3, 0.6, -0.9e-8), true},
                        {Point3d(-0.9e-8, 0.5, 0.5), true},
                        {Point3d(1 + 0.6e-8, 1 + 0.6e-8, 0.2), true}};
  // Directions all round, many of them glancing off the box's planes.
  std::vector<Vector> directions;
  for (int i = 0; i < 24; ++i) {
    for (int j = 0; j < 12; ++j) {
      const double a = 2 * std::numbers::pi * (i + 0.5) / 24;
      const double z = std::cos(std::numbers::pi * (j + 0.5) / 12);
      const double s = std::sqrt(1 - z * z);
      directions.emplace_back(s * std::cos(a), s * std::sin(a), z);
      directions.emplace_back(std::cos(a), std::sin(a), 0.05 * z);
      directions.emplace_back(0.05 * z, std::cos(a), std::sin(a));
    }
  }
  // The rays that fail say so.
  LogCapture capture;
  for (const double shift : {0.0, 6e6}) {
    for (const Case& c : cases) {
      const Point3d p(c.p.x + shift, c.p.y + shift / 12, c.p.z);
      SCOPED_TRACE(testing::Message()
                   << "point " << c.p.x << " " << c.p.y << " " << c.p.z << " shifted " << shift);
      const querytest::Polyhedron cell =
          querytest::box(Point3d(shift, shift / 12, 0), Point3d(shift + 1, shift / 12 + 1, 1));
      auto f = std::make_unique<ModelFixture>();
      const auto box = f->add(cell);
      bool onFace = false;
      for (TopFace* face : box.faces) onFace = onFace || pointOnFace(p, face);
      ASSERT_EQ(onFace, c.onFace);
      const size_t expected = c.onFace ? 2 : 1;
      // A point beside an edge or a corner may get no answer (every ray
      // passes within the tolerance of the edge), never both regions.
      for (const bool random : {true, false}) {
        const size_t got = findRegions(f->model, p, random, false).size();
        EXPECT_TRUE(got == expected || (!c.onFace && got == 0)) << got << " random " << random;
      }
      // Through the face index (a fresh model every three rays, before the
      // faces are packed), then through the packed faces.
      for (const bool packed : {false, true}) {
        int wrong = 0;
        for (size_t k = 0; k < directions.size(); ++k) {
          if (!packed && k % 3 == 0) {
            f = std::make_unique<ModelFixture>();
            f->add(cell);
          }
          std::vector<RegionId> regions;
          if (!f->model.castRay(Line(p, directions[k]), regions, false)) {
            // Only a ray through a face's boundary may fail, never one from
            // a point on a face.
            wrong += c.onFace ? 1 : 0;
            continue;
          }
          if (regions.empty()) regions.push_back(f->outer());
          wrong += regions.size() != expected ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << (packed ? "packed faces" : "face index");
      }
    }
  }
  capture.messages();
}

// Queries keep answering for the model as it is after each edit: first
// through the face index, then through the packed faces made afresh once
// enough rays have been cast.
TEST(RegionFindingTest, AnEditAfterAQueryIsSeenByTheQueriesAfterIt) {
  struct Case {
    const char* edit;
    Point3d p;
  };
  const Case cases[] = {{"faces added and reported", Point3d(3.5, 3.4, 3.3)},
                        {"a face removed", Point3d(0.5, 0.4, 0.3)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    ModelFixture f;
    const auto box = f.add(cube(0, 1));
    RegionId before = c.p.x < 1 ? RegionId(box.closed[0]) : f.outer();
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(findRegions(f.model, c.p, i != 1, false), std::vector<RegionId>{before});
    RegionId after;
    if (c.p.x > 1) {
      // A second box around the point, built without rebuilding the
      // indexes: each new entity reported instead.
      const auto added =
          querytest::buildPolyhedron(*f.model.topModel(), f.outer().get(), cube(3, 4));
      for (TopVertex* v : f.model.topModel()->vertices) f.model.vertexChanged(v, Model::Added);
      for (TopEdge* e : f.model.topModel()->edges) f.model.edgeChanged(e, Model::Added);
      for (TopFace* face : f.model.topModel()->faces) f.model.faceChanged(face, Model::Added);
      after = added.closed.at(0);
    } else {
      // The box opened: its inside joins the outer region.
      ASSERT_EQ(f.model.k_f(box.faces[1], box.closed[0]), 0);
      after = f.outer();
    }
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(findRegions(f.model, c.p, i % 3 != 1, false), std::vector<RegionId>{after})
          << "query " << i;
    }
  }
}

// castRay in its two steps: the plan makes all the room the answer needs,
// so its commit writes what castRay answers with no memory to be had, also
// an answer longer than the caller's vector held; a plan that runs out of
// memory leaves the caller's regions as they were.
TEST(RegionFindingTest, ARayIsPlannedWithItsRoomAndCommittedWithoutMemory) {
  static_assert(noexcept(Model::commitRay(std::declval<const Model::RayAnswer&>(),
                                          std::declval<std::vector<RegionId>&>())),
                "writing a ray's answer must not fail");
  ModelFixture f;
  const auto big = f.add(cube(-2, 2));
  f.add(cube(-1, 1), big.closed[0]);
  const struct {
    const char* what;
    Line ray;
    bool onFaceTolerant;
  } rays[] = {
      {"from inside the small box", Line(Point3d(0.1, 0.2, 0.3), Vector(0.3, 0.1, 1)), false},
      {"from between the boxes", Line(Point3d(1.5, 0.2, -0.3), Vector(-1, 0.2, 0.1)), false},
      {"from outside both", Line(Point3d(3, 0.1, 0.2), Vector(1, 0.3, 0.2)), false},
      {"from a face of the small box", Line(Point3d(1, 0.2, 0.3), Vector(1, 0.1, 0.2)), false},
      {"from near a face, tolerant", Line(Point3d(1 + 1e-12, 0.2, 0.3), Vector(1, 0, 0)), true},
      {"through an edge of the small box", Line(Point3d(0, 0, 0), Vector(1, 1, 0.3)), false},
  };
  for (const auto& c : rays) {
    SCOPED_TRACE(c.what);
    std::vector<RegionId> expected;
    const bool told = f.model.castRay(c.ray, expected, c.onFaceTolerant);

    std::vector<RegionId> regions{f.outer()};
    regions.shrink_to_fit();
    const Model::RayAnswer answer = f.model.planRay(c.ray, regions, c.onFaceTolerant);
    EXPECT_EQ(regions, std::vector<RegionId>{f.outer()}) << "the plan wrote to the caller's list";
    failalloc::failAll();
    Model::commitRay(answer, regions);
    failalloc::allowAll();
    EXPECT_EQ(answer.told, told);
    EXPECT_EQ(regions, expected);

    for (long n = 1;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      std::vector<RegionId> kept{f.outer()};
      kept.shrink_to_fit();
      bool answered = false;
      const failalloc::FailedRun run = failalloc::runFailingAt(
          n, [&] { answered = f.model.castRay(c.ray, kept, c.onFaceTolerant); });
      if (!run.threw) {
        EXPECT_EQ(answered, told);
        EXPECT_EQ(kept, expected);
        break;
      }
      ASSERT_EQ(kept, std::vector<RegionId>{f.outer()});
    }
  }
}

TEST(RegionFindingTest, EmptyModelIsAllOuterRegionWithoutAMessage) {
  ModelFixture f;
  LogCapture capture;
  EXPECT_EQ(findRegions(f.model, Point3d(1, 2, 3), true, false), std::vector<RegionId>{f.outer()});
  EXPECT_EQ(capture.messages(), "");
  EXPECT_EQ(isOuterRegion(f.model, f.outer()), true);
  EXPECT_EQ(findPointInRegion(f.model, f.outer()).has_value(), true);
}

TEST(RegionFindingTest, OuterRegionTest) {
  ModelFixture f;
  const auto box = f.add(cube(-1, 1));
  EXPECT_EQ(isOuterRegion(f.model, f.outer()), true);
  EXPECT_EQ(isOuterRegion(f.model, box.closed[0]), false);
  // A region without shells has no extent.
  auto* bare = new TopRegion();
  f.model.topModel()->addRegion(bare);
  EXPECT_EQ(isOuterRegion(f.model, bare), true);
}

// The outer region's point lies outside the model's box, also for a model
// around the origin (where the centre of the box is inside it); every other
// region's point lies in that region.
TEST(RegionFindingTest, PointInRegionLiesInTheRegion) {
  for (const auto& [lo, hi] : {std::pair{-1.0, 1.0}, std::pair{-3.0, 1.0}, std::pair{2.0, 5.0}}) {
    ModelFixture f;
    const auto big = f.add(cube(lo, hi));
    const double mid = 0.5 * (lo + hi);
    const double r = 0.1 * (hi - lo);
    const auto small = f.add(cube(mid - r, mid + r), big.closed[0]);
    for (TopRegion* region : {f.outer().get(), big.closed[0], small.closed[0]}) {
      const std::optional<Point3d> p = findPointInRegion(f.model, region);
      ASSERT_TRUE(p.has_value());
      EXPECT_EQ(findRegions(f.model, *p, true, false), std::vector<RegionId>{region})
          << lo << " " << hi << " " << p->x << " " << p->y << " " << p->z;
    }
  }
}

TEST(RegionFindingTest, PointInsideShell) {
  ModelFixture f;
  const auto box = f.add(cube(0, 2));
  const Shell* inside = box.closed[0]->shells.front();
  const Shell* outside = f.outer()->shells.front();
  struct Case {
    Point3d p;
    bool inInner;
  };
  for (const Case& c : {Case{Point3d(1, 1, 1), true}, Case{Point3d(0.1, 1.9, 0.2), true},
                        Case{Point3d(3, 1, 1), false}, Case{Point3d(-1, -1, -1), false}}) {
    EXPECT_EQ(pointInsideShell(f.model, c.p, inside), c.inInner) << c.p.x;
    EXPECT_EQ(pointInsideShell(f.model, c.p, outside), !c.inInner) << c.p.x;
  }
  // A shell with no face to aim at cannot tell.
  VertexId a;
  VertexId b;
  f.model.makeVertexInRegion(f.outer(), a);
  f.model.makeVertexInRegion(f.outer(), b);
  EdgeId wire;
  ASSERT_EQ(f.model.m_e(f.outer(), a->uses.front(), b->uses.front(), wire), 0);
  EXPECT_EQ(pointInsideShell(f.model, Point3d(1, 1, 1), wire->firstUse->shell), std::nullopt);
}

// A plane whose side cannot be told: it says it is not planar and its cut
// with any plane gives no direction.
class SidelessPlane : public PlanarSurface {
 public:
  using PlanarSurface::PlanarSurface;
  bool isPlanar() const override { return false; }
  void sideDirections(std::vector<Vector2d>&, const Point2d&, const IPlane&,
                      std::vector<int>*) const override {}
};

TEST(RegionFindingTest, RayOnAFaceWhoseSideCannotBeToldFailsAndAnotherRayAnswers) {
  ModelFixture f;
  const auto box = f.add(cube(0, 1));
  TopFace* bottom = box.faces[0];
  const db_SmartPtr<Surface> old = bottom->getSurface();
  const auto* plane = static_cast<const PlanarSurface*>(old.get());
  const db_SmartPtr<Surface> sideless(
      new SidelessPlane(plane->origin(), plane->axisU(), plane->axisV()));
  bottom->setSurface(sideless);
  // The edges' parameter curves go with the face's new surface.
  for (TopEdge* e : f.model.topModel()->edges) {
    for (PCurve& pc : e->pcurves) {
      if (pc.surface.get() == old.get()) pc.surface = sideless;
    }
  }
  // A changed surface is reported, as every edit of a face's geometry is.
  f.model.faceChanged(bottom, Model::Changed);
  ASSERT_EQ(faceSide(Vector(0, 0, 1), Point2d(0.5, 0.5), bottom), kSideUndecided);

  std::vector<RegionId> regions{f.outer()};
  EXPECT_FALSE(f.model.castRay(Line(Point3d(0.5, 0.5, 0.5), Vector(0, 0, -1)), regions, false));
  EXPECT_TRUE(regions.empty());
  EXPECT_TRUE(f.model.castRay(Line(Point3d(0.5, 0.5, 0.5), Vector(0, 0, 1)), regions, false));
  EXPECT_EQ(regions, std::vector<RegionId>{box.closed[0]});
  // Whichever rays fail, the query answers from one that does not.
  EXPECT_EQ(findRegions(f.model, Point3d(0.5, 0.5, 0.1), false, false),
            std::vector<RegionId>{box.closed[0]});
}

// The ray snapshot keeps boxes in float around the model's centre: models
// reaching beyond its range, and rays starting there, are searched through
// the face index instead. Nested boxes a little beyond it find their
// regions; at scales where the tolerances no longer part the faces (1e100),
// or where the model's diagonal overflows (2.47e173), and from points far
// beyond any model, a query may answer wrongly or not at all, but it reads
// nothing outside the model (which the address sanitizer checks).
TEST(RegionFindingTest, ModelsAndPointsBeyondTheRaySnapshotsRange) {
  for (const double scale : {1.0, 1e31, 1e38, 1e100, 2.47e173}) {
    SCOPED_TRACE(scale);
    ModelFixture f;
    auto scaled = [scale](querytest::Polyhedron p) {
      for (Point3d& q : p.points) q = Point3d(q.x * scale, q.y * scale, q.z * scale);
      return p;
    };
    const auto big = f.add(scaled(cube(-2, 2)));
    ASSERT_EQ(big.closed.size(), 1u);
    const auto small = f.add(scaled(cube(-1, 1)), big.closed[0]);
    ASSERT_EQ(small.closed.size(), 1u);
    const std::pair<Point3d, TopRegion*> cases[] = {
        {Point3d(0.1, 0.2, 0.3), small.closed[0]},
        {Point3d(1.5, 0.2, -0.3), big.closed[0]},
        {Point3d(3, 0, 0), f.outer().get()},
        {Point3d(1e300 / scale, 0, 0), nullptr},
    };
    for (const auto& [at, region] : cases) {
      const Point3d p(at.x * scale, at.y * scale, at.z * scale);
      for (const bool random : {true, false}) {
        LogCapture capture;
        const std::vector<RegionId> found = findRegions(f.model, p, random, false);
        capture.messages();
        if (scale < 1e50 && region != nullptr) {
          EXPECT_EQ(found, std::vector<RegionId>{region}) << at.x << " random " << random;
        }
      }
    }
  }

  // One vertex of a box moved far beyond any map, as a damaged file may put
  // it, with its faces' boxes reaching there.
  ModelFixture f;
  const auto box = f.add(cube(0, 1));
  ASSERT_EQ(box.closed.size(), 1u);
  TopVertex* far = f.model.topModel()->vertices.front();
  far->setPosition(Point3d(2.47e173, 0, 0));
  f.model.rebuildIndexes();
  LogCapture capture;
  for (const Point3d& p : {Point3d(0.5, 0.5, 0.5), Point3d(2, 2, 2), Point3d(1e200, 0, 0)})
    EXPECT_LE(findRegions(f.model, p, false, false).size(), 2u);
  capture.messages();
}

// Two boxes on the very same place: every ray meets two faces first, so no
// ray answers. The query says so, after one aimed ray per face.
TEST(RegionFindingTest, NoRayAnswersGivesNoRegionAfterOneRayPerFace) {
  ModelFixture f;
  const auto first = f.add(cube(0, 1));
  const auto second = f.add(cube(0, 1));
  ASSERT_EQ(first.closed.size() + second.closed.size(), 2u);
  const size_t faces = static_cast<size_t>(f.model.topModel()->faces.count());
  LogCapture capture;
  EXPECT_TRUE(findRegions(f.model, Point3d(0.4, 0.5, 0.6), true, false).empty());
  VertexId lone;
  f.model.makeVertexInRegion(first.closed[0], lone);
  lone->setPosition(Point3d(0.4, 0.5, 0.6));
  EXPECT_FALSE(findRegionOfVertex(f.model, lone, false));
  const std::string log = capture.messages();
  EXPECT_EQ(count(log, "random search vector"), 3u);
  EXPECT_EQ(count(log, "face search vector"), 2 * faces);
  EXPECT_EQ(count(log, "No regions found for point"), 2u);
}

}  // namespace regionfinding_cases
