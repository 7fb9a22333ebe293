/*
 * Checks a triangle mesh that maps 2D parameters to 3D points: links between triangles,
 * evaluation, projection, point location, bounds and reading from a file. The geometry tests build
 * small meshes whose heights follow a simple formula, so expected values can be worked out by
 * hand, and point location is compared with a linear scan. The file tests write either a real
 * surface or a forged list of fields under the same class name, then read it back through the
 * object file functions. The creators must be registered before those reads. A damaged body has to
 * end in db_FileError, while the same body written completely must give a usable surface.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "geom/ExpectGeometry.h"
#include "geom/GeomCreators.h"
#include "geom/ITrimmedSurf.h"
#include "geom/MeshFixtures.h"
#include "geom/PlaneEq.h"
#include "geom/TriangulatedSurface.h"
#include "objdb/CreatorRegistry.h"
#include "objdb/ObjdbCreators.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_FileError.h"
#include "objdb/db_ObjectStream.h"
#include "support/TempDir.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace triangulatedsurface_cases {

using expectgeom::expectPoint;
using expectgeom::expectVector;
using Tri = TriangulatedSurface::Tri;

TEST(TriangulatedSurfaceTest, TwoTrianglesOfASquareAreLinkedAcrossTheDiagonal) {
  auto s = meshfix::square();
  const Tri& a = s->triangles()[0];
  const Tri& b = s->triangles()[1];
  // Edge 2 of the first runs (1,1)→(0,0), edge 0 of the second (0,0)→(1,1).
  EXPECT_EQ(a.adj[2], &b);
  // adj[k] is the neighbour across edge k, which runs from corner k to the next corner, so the
  // shared diagonal has a different edge number in each triangle. An edge on the outline has a
  // null neighbour.
  EXPECT_EQ(b.adj[0], &a);
  EXPECT_EQ(a.adj[0], nullptr);
  EXPECT_EQ(a.adj[1], nullptr);
  EXPECT_EQ(b.adj[1], nullptr);
  EXPECT_EQ(b.adj[2], nullptr);
  // Vertex 0 is an end of the diagonal, so both triangles meet there and its fan lists them in
  // triangle order. Vertex 1 is off the diagonal and belongs to one triangle. The size is asserted
  // because the next lines index the fan.
  ASSERT_EQ(s->vertices()[0].fan.size(), 2u);
  EXPECT_EQ(s->vertices()[0].fan[0], &a);
  EXPECT_EQ(s->vertices()[0].fan[1], &b);
  EXPECT_EQ(s->vertices()[1].fan.size(), 1u);

  // (0.5, 0.5) is the middle of the diagonal: the search must report an edge but leave vertex at
  // -1. Either triangle would be a correct answer, so only non-null is required.
  int edge = -1;
  int vertex = -1;
  const Tri* t = s->findTriangle(Point2d(0.5, 0.5), &edge, &vertex);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(edge, -1);
  EXPECT_EQ(vertex, -1);
  expectPoint(s->evaluate(Point2d(0.5, 0.5)), 0.5, 0.5, 0);
  expectVector(s->normal(Point2d(0.5, 0.5)), 0, 0, 1);
  expectVector(s->normal(Point2d(0, 0)), 0, 0, 1);
  expectPoint(s->evaluate(Point2d(0.25, 0.75)), 0.25, 0.75, 0);
}

TEST(TriangulatedSurfaceTest, OffTheMeshThePlainFormsAnswerZeroAndTheCheckedFormsSaySo) {
  auto s = meshfix::square();
  // Just outside an edge, within the point tolerance: still on the surface.
  Point3d p;
  EXPECT_TRUE(s->tryEvaluate(Point2d(0.5, -0.5e-8), p));
  expectPoint(p, 0.5, 0, 0);

  // Zero from the plain forms is ambiguous, since this square really has a point at the origin.
  // Only the checked forms tell a miss from that point.
  const Point2d outside(0.5, -0.01);
  EXPECT_EQ(s->findTriangle(outside), nullptr);
  expectPoint(s->evaluate(outside), 0, 0, 0);
  expectVector(s->normal(outside), 0, 0, 0);
  expectVector(s->mapDirection(outside, Vector2d(1, 0)), 0, 0, 0);

  // The sevens are markers: a checked form that fails must leave its output argument as it was.
  p = Point3d(7, 7, 7);
  Vector v(7, 7, 7);
  EXPECT_FALSE(s->tryEvaluate(outside, p));
  EXPECT_FALSE(s->tryNormal(outside, v));
  EXPECT_FALSE(s->tryMapDirection(outside, Vector2d(1, 0), v));
  expectPoint(p, 7, 7, 7);
  expectVector(v, 7, 7, 7);

  // At a boundary edge, a direction leaving the mesh has no image either.
  EXPECT_FALSE(s->tryMapDirection(Point2d(0.5, 0), Vector2d(0, -1), v));
  EXPECT_TRUE(s->tryMapDirection(Point2d(0.5, 0), Vector2d(0, 1), v));
}

TEST(TriangulatedSurfaceTest, ProjectFindsOnlyPointsOnTheSurface) {
  auto s = meshfix::grid(4, [](double x, double y) { return 0.25 * x + 0.5 * y; });
  Point2d uv(-1, -1);
  double distance = -1;
  // The surface height at (1.5, 1.5) is 0.375 + 0.75 = 1.125. A point 1e-6 above it is already too
  // far away, and the failed call must not touch uv.
  EXPECT_FALSE(s->project(Point3d(1.5, 1.5, 0.25 * 1.5 + 0.75 + 1e-6), uv, distance));
  EXPECT_EQ(uv.x, -1);

  // The cases cover a triangle's interior, an inner vertex, the middle of a cell (which lies on
  // its diagonal), the outline, and the far corner of the mesh. Evaluating and then projecting
  // must return the starting parameter.
  struct Case {
    Point2d where;
  } cases[] = {{Point2d(1.3, 2.6)},
               {Point2d(2, 2)},
               {Point2d(1.5, 1.5)},
               {Point2d(0, 3.2)},
               {Point2d(4, 4)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.where.x << ", " << c.where.y);
    const Point3d on = s->evaluate(c.where);
    ASSERT_TRUE(s->project(on, uv, distance));
    EXPECT_LT(distance, 1e-8);
    EXPECT_NEAR(uv.x, c.where.x, 1e-9);
    EXPECT_NEAR(uv.y, c.where.y, 1e-9);
  }
}

TEST(TriangulatedSurfaceTest, MapDirectionFollowsEdgesAndTriangles) {
  // The height equals x, so a step in u changes x and z by the same amount and a step in v changes
  // y alone. Cells are one unit wide, which is why an edge along u maps to (1, 0, 1).
  auto s = meshfix::grid(2, [](double x, double) { return x; });
  // Inside: proportional to d.
  expectVector(s->mapDirection(Point2d(0.7, 0.2), Vector2d(0.5, 0)), 0.5, 0, 0.5);
  // Along an edge: the whole edge vector, whatever the length of d.
  expectVector(s->mapDirection(Point2d(0.5, 0), Vector2d(3, 0)), 1, 0, 1);
  // The sign of d still matters along an edge: the opposite direction gives the negated edge
  // vector.
  expectVector(s->mapDirection(Point2d(0.5, 0), Vector2d(-3, 0)), -1, 0, -1);
  // At a vertex along an edge of its fan.
  expectVector(s->mapDirection(Point2d(1, 1), Vector2d(0, 2)), 0, 1, 0);
}

TEST(TriangulatedSurfaceTest, PlanarityComparesNormalsOnly) {
  // Two parallel, separated triangles.
  const Point3d positions[6] = {Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(0, 1, 0),
                                Point3d(5, 5, 3), Point3d(6, 5, 3), Point3d(5, 6, 3)};
  const Point2d params[6] = {Point2d(0, 0), Point2d(1, 0), Point2d(0, 1),
                             Point2d(5, 5), Point2d(6, 5), Point2d(5, 6)};
  const std::uint64_t indices[6] = {0, 1, 2, 3, 4, 5};
  // Both triangles have the normal (0, 0, 1), but they lie in the planes z = 0 and z = 3. A true
  // answer from isPlanar therefore does not mean that one plane holds the whole surface.
  TriangulatedSurface parallel(positions, params, 6, indices, 6);
  EXPECT_TRUE(parallel.isPlanar());
  EXPECT_FALSE(meshfix::grid(2, [](double x, double y) { return x * y; })->isPlanar());
  EXPECT_TRUE(TriangulatedSurface().isPlanar());
  // With six vertices the valid indices are 0 to 5, so 6 is the first bad one. The constructor
  // must throw instead of building a triangle with a corner past the array.
  const std::uint64_t outOfRange[3] = {0, 1, 6};
  EXPECT_THROW(TriangulatedSurface(positions, params, 6, outOfRange, 3), std::out_of_range);
  expectPoint(TriangulatedSurface().sampleParam(), 0, 0);
  // The sample is the centroid of the first triangle, with corners (0, 0), (1, 0) and (1, 1): u =
  // (0 + 1 + 1) / 3 and v = (0 + 0 + 1) / 3. A surface without triangles gives (0, 0).
  expectPoint(meshfix::square()->sampleParam(), 2.0 / 3, 1.0 / 3);
}

TEST(TriangulatedSurfaceTest, PlaneEqEvaluatesTheSignedDistance) {
  EXPECT_EQ(PlaneEq(Point3d(0, 0, 1), Vector(0, 0, 1)).evaluate(Point3d(5, 5, 3)), 2.0);
  // The normal comes from the cross product of the plane's axes, X × Y = Z, so swapping them would
  // flip the sign of the distance. Here the point at z = -1 is 2 below the plane z = 1.
  const PlaneEq fromPlane(Plane(Point3d(0, 0, 1), Vector(1, 0, 0), Vector(0, 1, 0)));
  EXPECT_EQ(fromPlane.evaluate(Point3d(5, 5, -1)), -2.0);
  expectVector(fromPlane.normal(), 0, 0, 1);
}

// Point location through the parameter tree gives the triangle that a scan
// of every triangle finds, on a mesh whose triangles do not overlap.
TEST(TriangulatedSurfaceTest, FindTriangleAgreesWithABruteForceScan) {
  auto s = meshfix::grid(30, [](double x, double y) { return std::sin(x) * std::cos(y); });
  // A fixed seed makes a failure repeatable.
  std::mt19937 random(7);
  // The range reaches half a cell past the mesh on each side, so some of the points miss it and
  // the null answer is compared as well.
  std::uniform_real_distribution<double> coordinate(-0.5, 30.5);
  for (int k = 0; k < 2000; ++k) {
    const Point2d uv(coordinate(random), coordinate(random));
    const Tri* scanned = nullptr;
    for (const Tri& t : s->triangles()) {
      if (TriangulatedSurface::pointInTriangle(t, uv)) {
        scanned = &t;
        break;
      }
    }
    const Tri* found = s->findTriangle(uv);
    // Only hit or miss is compared, not the pointers: a point on a shared edge lies in two
    // triangles, and the tree may find the other one first.
    ASSERT_EQ(found == nullptr, scanned == nullptr) << uv.x << ", " << uv.y;
    if (found != nullptr) {
      EXPECT_TRUE(TriangulatedSurface::pointInTriangle(*found, uv));
      const Point3d p = s->evaluate(uv);
      // Whichever triangle was found, the height must match the scanned one, because neighbours
      // agree along their common edge up to rounding.
      EXPECT_NEAR(p.z, TriangulatedSurface::baryMap(*scanned, uv).z, 1e-12);
    }
  }
}

// The index sorts triangles by the centres of their parameter boxes scaled
// onto a grid: centres far apart, huge, infinite, or spread over an extent
// too small to scale by must neither break the build (the scaled centres are
// converted to integers) nor lose a triangle.
TEST(TriangulatedSurfaceTest, SearchesFindTheTrianglesWhateverTheParameterScale) {
  const double big = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double inf = std::numeric_limits<double>::infinity();
  // Each row breaks some simple arithmetic. With huge values, adding two box ends before halving
  // overflows; from -big to big even the extent is infinite. The reciprocal of 8 * tiny (2^-1071)
  // overflows too. With the huge offset, three centres nearly coincide while the fourth is far
  // off. Infinite ends can produce inf / inf, a NaN that has no integer value.
  struct Case {
    const char* name;
    // A row of four triangles along u, triangle t from (u[t], 0), (u[t + 1], 0), (u[t], 1).
    std::vector<double> u;
  } cases[] = {
      {"unit", {0, 1, 2, 3, 4}},
      {"huge centres", {big / 2, big * 0.625, big * 0.75, big * 0.875, big}},
      {"centres spanning the whole range", {-big, -big / 2, 0, big / 2, big}},
      {"an extent of a few denormals", {0, 2 * tiny, 4 * tiny, 6 * tiny, 8 * tiny}},
      {"tiny steps at a huge offset",
       {1e300, 1e300 + 1e285, 1e300 + 2e285, 1e300 + 3e285, 1.1e300}},
      {"infinite ends", {-inf, 0, 1, 2, inf}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Point3d> positions;
    std::vector<Point2d> params;
    std::vector<std::uint64_t> indices;
    for (int t = 0; t < 4; ++t) {
      // Triangles share no vertices here, so each adds three and the indices simply count from 0
      // to 11. The index is taken before the push, when the size is the new vertex's position.
      // Positions stay finite in every case, as only the parameters are being stressed.
      for (const Point2d& p : {Point2d(c.u[t], 0), Point2d(c.u[t + 1], 0), Point2d(c.u[t], 1)}) {
        indices.push_back(params.size());
        params.push_back(p);
        positions.emplace_back(t, p.y, 0);
      }
    }
    TriangulatedSurface s(positions.data(), params.data(), params.size(), indices.data(),
                          indices.size());
    std::vector<const Tri*> all;
    // The predicate accepts every box, so nothing is pruned and a triangle lost while building the
    // index shows up as a count below 4.
    s.searchTriangles([](const TriangulatedSurface::Box&) { return themath::SearchEnums::Inside; },
                      all);
    EXPECT_EQ(all.size(), 4u);
    for (const Point2d& uv : params) {
      // An infinite u cannot be located by arithmetic, since inf - inf is NaN, so those corners
      // are not used as queries.
      if (!std::isfinite(uv.x)) continue;
      const Tri* scanned = nullptr;
      for (const Tri& t : s.triangles()) {
        if (TriangulatedSurface::pointInTriangle(t, uv)) {
          scanned = &t;
          break;
        }
      }
      // The queries are the triangles' own corners, the places where rounding at a box border
      // would most easily lose a hit. A corner such as (u[1], 0) belongs to two triangles, so
      // again only hit or miss is compared.
      const Tri* found = s.findTriangle(uv);
      EXPECT_EQ(found == nullptr, scanned == nullptr) << uv.x << ", " << uv.y;
    }
  }
}

// A trim known only by its parameter bounds.
class BoundsTrim : public ITrimmedSurf {
 public:
  explicit BoundsTrim(const TriangulatedSurface::Box& box) : box_(box) {}
  // Never calls back, so the bounds in the test below can come only from paramBounds.
  void search(const Test&, const Callback&) override {}
  void forEachLoopCurve(const CurveCallback&) override {}
  // Grows the caller's box instead of replacing it, and returns that same box.
  TriangulatedSurface::Box& paramBounds(TriangulatedSurface::Box& box) override {
    box.expandBox(box_);
    return box;
  }

 private:
  TriangulatedSurface::Box box_;
};

TEST(TriangulatedSurfaceTest, BoundsGrowByTheCornersInsideTheTrim) {
  auto s = meshfix::grid(4, [](double x, double y) { return x + 10 * y; });
  // The trim covers u from 0.5 to 2 and v from 0.5 to 3. Grid corners on its border count as
  // inside, so the heights run from 1 + 10 * 1 = 11 at (1, 1) to 2 + 10 * 3 = 32 at (2, 3).
  BoundsTrim trim(TriangulatedSurface::Box(0.5, 0.5, 0, 2, 3, 0));
  TriangulatedSurface::Box box;
  s->getBounds(box, &trim, false);
  // The corners (1..2, 1..3).
  EXPECT_EQ(box, TriangulatedSurface::Box(1, 1, 11, 2, 3, 32));
  // Without a trim nothing is inside.
  TriangulatedSurface::Box none;
  s->getBounds(none, nullptr, false);
  EXPECT_FALSE(none.isValid());
}

// A body as a damaged file may hold it, written field by field under the
// surface's class key.
class ForgedSurface : public db_Persistent {
 public:
  // Written in this order with no checks, so a test can state counts that don't match what
  // follows. The alternative held picks the stream call: an int, a double, or a string as raw
  // bytes.
  std::vector<std::variant<std::int32_t, double, std::string>> fields;
  // Empty because reading the file back creates a TriangulatedSurface, not this class.
  void read(db_ObjectStream&) override {}
  void write(db_ObjectStream& stream) override {
    for (const auto& f : fields) {
      if (const auto* i = std::get_if<std::int32_t>(&f)) {
        stream.writeInt(*i);
      } else if (const auto* d = std::get_if<double>(&f)) {
        stream.writeDouble(*d);
      } else {
        const auto& bytes = std::get<std::string>(f);
        stream.writeBytes(bytes.data(), bytes.size());
      }
    }
  }
  // This name is stored with the body and makes the reader hand the forged fields to
  // TriangulatedSurface.
  const char* className() const override { return "class TriangulatedSurface"; }
};

class TriangulatedSurfaceFileTest : public testing::TestWithParam<db_FileForm> {
 protected:
  // Runs once before the suite's first test: the reader needs the registered creators to turn a
  // stored class name into an object.
  static void SetUpTestSuite() {
    registerObjdbCreators();
    registerGeomCreators();
  }
  void TearDown() override { std::remove(path_.c_str()); }

  // Writes and reads in the same form, the suite's parameter. The caller owns the object that
  // comes back.
  std::unique_ptr<db_Persistent> roundTrip(db_Persistent* object) {
    writeObjectFile(path_.c_str(), object, GetParam());
    return std::unique_ptr<db_Persistent>(readObjectFile(path_.c_str(), GetParam()));
  }

  // Reads a forged body and expects the read to fail with an error that
  // names the file.
  void expectDamaged(ForgedSurface& forged) {
    writeObjectFile(path_.c_str(), &forged, GetParam());
    // Only db_FileError counts as the expected failure. Any other exception leaves this function
    // and fails the test, so a body that causes, say, an allocation error is not accepted.
    try {
      std::unique_ptr<db_Persistent> back(readObjectFile(path_.c_str(), GetParam()));
      ADD_FAILURE() << "a damaged body was read";
    } catch (const db_FileError& e) {
      EXPECT_NE(std::string(e.what()).find(path_), std::string::npos) << e.what();
    }
  }

  // One file per test in a folder of its own: CTest runs the tests in parallel, and the same
  // test of another build tree may run at the same time.
  TempDir dir_;
  // Must stay declared after dir_, because members are initialised in declaration order and this
  // one uses dir_.
  std::string path_ = dir_.file("geom_trisurf.vdb");
};

TEST_P(TriangulatedSurfaceFileTest, ReadingBackKeepsVerticesTrianglesAndAdjacency) {
  auto s = meshfix::grid(3, [](double x, double y) { return x * 0.5 - y; });
  std::unique_ptr<db_Persistent> back = roundTrip(s.get());
  auto* r = dynamic_cast<TriangulatedSurface*>(back.get());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->vertexCount(), s->vertexCount());
  ASSERT_EQ(r->triangleCount(), s->triangleCount());
  for (std::size_t i = 0; i < s->vertexCount(); ++i) {
    const Point3d& p = s->vertices()[i].position;
    expectPoint(r->vertices()[i].position, p.x, p.y, p.z);
    EXPECT_EQ(r->vertices()[i].param, s->vertices()[i].param);
    EXPECT_EQ(r->vertices()[i].fan.size(), s->vertices()[i].fan.size());
  }
  for (std::size_t t = 0; t < s->triangleCount(); ++t) {
    for (int k = 0; k < 3; ++k) {
      // The two surfaces hold their own vertices and triangles, so pointers can't be compared
      // across them; indexOf turns each into its position first.
      EXPECT_EQ(r->indexOf(r->triangles()[t].v[k]), s->indexOf(s->triangles()[t].v[k]));
      const Tri* a = s->triangles()[t].adj[k];
      const Tri* b = r->triangles()[t].adj[k];
      // Asserted rather than expected, so that the index comparison below never gets one null and
      // one real neighbour.
      ASSERT_EQ(a == nullptr, b == nullptr);
      if (a != nullptr) {
        EXPECT_EQ(r->indexOf(b), s->indexOf(a));
      }
    }
  }
  expectPoint(r->evaluate(Point2d(1.25, 2.5)), 1.25, 2.5, 1.25 * 0.5 - 2.5);
}

TEST_P(TriangulatedSurfaceFileTest, DamagedBodiesFailTheRead) {
  using F = std::variant<std::int32_t, double, std::string>;
  // One vertex at (1,2,3) with parameter (4,5) as five doubles.
  const std::vector<F> vertex = {1.0, 2.0, 3.0, 4.0, 5.0};
  // Builds a body in stored order: a leading 1, the vertex count, five doubles per vertex, then
  // the tail, which normally holds the triangle count and three indices per triangle. The stated
  // count nv is separate from the number of vertices written, so the two can disagree.
  auto body = [&](std::int32_t nv, int verticesWritten, std::vector<F> tail) {
    std::vector<F> f = {std::int32_t{1}, nv};
    for (int i = 0; i < verticesWritten; ++i) f.insert(f.end(), vertex.begin(), vertex.end());
    f.insert(f.end(), tail.begin(), tail.end());
    return f;
  };
  // Three vertices, the last one v, and one triangle.
  auto withVertex = [&](std::vector<F> v) {
    // The count says 3 but only two good vertices are written; v, passed as the tail, becomes the
    // third. The loop then adds a triangle count of 1 and the indices 0, 1, 2, leaving v as the
    // only damage.
    std::vector<F> f = body(3, 2, v);
    for (std::int32_t i : {1, 0, 1, 2}) f.emplace_back(i);
    return f;
  };
  // Positive, so a check for negative counts lets it through, yet far beyond what the body holds.
  // As a triangle count it stands for 3 * 2^30 indices, more than a 32-bit signed integer can
  // hold.
  const std::int32_t big = 1 << 30;
  struct Case {
    const char* name;
    std::vector<F> fields;
  } cases[] = {
      {"vertex count too large", body(big, 1, {std::int32_t{0}})},
      {"negative vertex count", body(-1, 0, {std::int32_t{0}})},
      {"triangle count too large", body(3, 3, {big, std::int32_t{0}})},
      {"negative triangle count", body(3, 3, {std::int32_t{-5}})},
      {"index past the vertices",
       body(3, 3, {std::int32_t{1}, std::int32_t{0}, std::int32_t{1}, std::int32_t{3}})},
      {"negative index",
       body(3, 3, {std::int32_t{1}, std::int32_t{0}, std::int32_t{-1}, std::int32_t{2}})},
      {"no vertex count", {std::int32_t{1}}},
      {"ends in the vertices", body(3, 2, {})},
      {"ends in the triangles", body(3, 3, {std::int32_t{1}, std::int32_t{0}, std::int32_t{1}})},
      {"a NaN position", withVertex({std::nan(""), 2.0, 3.0, 4.0, 5.0})},
      {"an infinite height", withVertex({1.0, 2.0, -HUGE_VAL, 4.0, 5.0})},
      {"an infinite parameter", withVertex({1.0, 2.0, 3.0, 4.0, HUGE_VAL})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgedSurface forged;
    forged.fields = c.fields;
    expectDamaged(forged);
  }

  // The same fields complete make a surface; every shorter prefix of them
  // fails.
  ForgedSurface whole;
  whole.fields = body(3, 3, {std::int32_t{1}, std::int32_t{0}, std::int32_t{1}, std::int32_t{2}});
  // The complete body has 2 + 15 + 4 = 21 fields, so this tries the prefixes of 0 to 20 fields,
  // starting with an empty body.
  for (std::size_t k = 0; k < whole.fields.size(); ++k) {
    SCOPED_TRACE(k);
    ForgedSurface prefix;
    prefix.fields.assign(whole.fields.begin(), whole.fields.begin() + static_cast<long>(k));
    expectDamaged(prefix);
  }
  // The control: it shows that the prefixes failed for being short and not because the forged
  // layout is wrong. All three vertices coincide, so a triangle without area is still accepted.
  std::unique_ptr<db_Persistent> back = roundTrip(&whole);
  auto* s = dynamic_cast<TriangulatedSurface*>(back.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->triangleCount(), 1u);
}

// A body cut short at every byte fails the read with the trailer intact.
TEST(TriangulatedSurfaceFileTruncationTest, EveryTruncatedBinaryBodyFailsTheRead) {
  // This test does not use the fixture above, so it registers the creators itself.
  registerObjdbCreators();
  registerGeomCreators();
  std::string bytes;
  // Appends the value's bytes as they lie in memory. The complete body reading back at the end
  // confirms that this matches the binary form.
  auto put = [&](const auto& value) {
    char raw[sizeof(value)];
    std::memcpy(raw, &value, sizeof(value));
    bytes.append(raw, sizeof(value));
  };
  put(std::int32_t{1});
  put(std::int32_t{3});
  // Each row is a position (x, y, z) followed by its parameter (u, v). Position and parameter
  // agree, so evaluating (0.25, 0.25) must give (0.25, 0.25, 0).
  const double coordinates[3][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};
  for (const auto& v : coordinates) {
    for (double c : v) put(c);
  }
  put(std::int32_t{1});
  for (std::int32_t i : {0, 1, 2}) put(i);

  TempDir dir;
  const std::string path = dir.file("geom_trisurf_truncated.vdb");
  // The cut is made in the body before writing, so writeObjectFile still finishes the file
  // normally and the reader can't rely on reaching the end of the file to notice the damage.
  auto readPrefix = [&](std::size_t length) {
    ForgedSurface forged;
    forged.fields = {bytes.substr(0, length)};
    writeObjectFile(path.c_str(), &forged, db_FileForm::Binary);
    return std::unique_ptr<db_Persistent>(readObjectFile(path.c_str(), db_FileForm::Binary));
  };
  // The body has 4 + 4 + 120 + 4 + 12 = 144 bytes, so lengths 0 to 143 are tried. Unlike the field
  // prefixes above, most of these cuts fall inside a number.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_THROW(readPrefix(length), db_FileError);
  }
  std::unique_ptr<db_Persistent> whole = readPrefix(bytes.size());
  auto* s = dynamic_cast<TriangulatedSurface*>(whole.get());
  ASSERT_NE(s, nullptr);
  expectPoint(s->evaluate(Point2d(0.25, 0.25)), 0.25, 0.25, 0);
  std::remove(path.c_str());
}

// Runs each TEST_P above twice, once per file form, so both readers must reject the same damage.
INSTANTIATE_TEST_SUITE_P(BothForms, TriangulatedSurfaceFileTest,
                         testing::Values(db_FileForm::Binary, db_FileForm::Text));

}  // namespace triangulatedsurface_cases
