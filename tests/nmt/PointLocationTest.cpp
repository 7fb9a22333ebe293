// Point location on one face: the side of a surface a direction points to,
// points in and on a face's trim, near its boundary, and a point well
// inside it.

#include "nmt/PointLocation.h"

#include <gtest/gtest.h>

#include <vector>

#include "geom/TriangulatedSurface.h"
#include "nmt/PolyhedronBuild.h"
#include "nmt/QueryFixture.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace pointlocation_cases {

using namespace nmt;
using querytest::TopFixture;

// The unit square in the plane z = 0, its first use above (the plane's
// normal is +z), built as the one face of an open model.
struct SquareFace : TopFixture {
  TopFace* face = nullptr;
  SquareFace() {
    const querytest::Polyhedron square{
        {Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(1, 1, 0), Point3d(0, 1, 0)}, {{0, 1, 2, 3}}};
    face = querytest::buildPolyhedron(*model, outer, square).faces[0];
  }
  Point2d uvOf(const Point3d& p) const {
    Point2d uv;
    double d = 0;
    face->getSurface()->project(p, uv, d);
    return uv;
  }
};

TEST(PointLocationTest, SideOfAPlaneFollowsTheNormal) {
  SquareFace sq;
  const Vector n = sq.face->getSurface()->normal(Point2d(0, 0));
  const Point2d uv = sq.uvOf(Point3d(0.5, 0.5, 0));
  EXPECT_EQ(faceSide(n, uv, sq.face), kNormalSide);
  EXPECT_EQ(faceSide(-n, uv, sq.face), kAgainstNormal);
  EXPECT_EQ(faceSide(n * 1e-3 + Vector(1, 0, 0), uv, sq.face), kNormalSide);
  EXPECT_EQ(faceSide(n * -1e-3 + Vector(1, 0, 0), uv, sq.face), kAgainstNormal);
}

// A roof of four triangles whose ridge runs along y at z = 1, slopes of 45°
// down to z = 0 at x = ±1; normals up. On the ridge the normal is ambiguous,
// so the side follows from the cut of the plane through the direction.
TEST(PointLocationTest, SideOfAMeshOnItsRidgeFollowsTheSlopes) {
  const Point3d positions[] = {Point3d(-1, 0, 0), Point3d(0, 0, 1), Point3d(1, 0, 0),
                               Point3d(-1, 1, 0), Point3d(0, 1, 1), Point3d(1, 1, 0)};
  const Point2d params[] = {Point2d(-1, 0), Point2d(0, 0), Point2d(1, 0),
                            Point2d(-1, 1), Point2d(0, 1), Point2d(1, 1)};
  const std::uint64_t indices[] = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4};
  TriangulatedSurface roof(positions, params, 6, indices, 12);
  ASSERT_GT(roof.normal(Point2d(0.5, 0.5)).z, 0);
  const Point2d ridge(0, 0.5);
  struct Case {
    Vector direction;
    int side;
  };
  const Case cases[] = {
      {Vector(0, 0, 1), kNormalSide},     {Vector(0, 0, -1), kAgainstNormal},
      {Vector(1, 0, 0.1), kNormalSide},   {Vector(1, 0, -2), kAgainstNormal},
      {Vector(-1, 0, 0.1), kNormalSide},  {Vector(-1, 0, -2), kAgainstNormal},
      {Vector(0.3, 0.2, 1), kNormalSide},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(surfaceSide(c.direction, ridge, roof), c.side)
        << c.direction.x << " " << c.direction.y << " " << c.direction.z;
  }
}

TEST(PointLocationTest, PointsInOnAndNearTheSquare) {
  SquareFace sq;
  struct Case {
    Point3d p;
    bool inside;
    bool onBoundary;
    bool nearBoundary;
  };
  const Case cases[] = {
      {Point3d(0.5, 0.5, 0), true, false, false},
      {Point3d(0.999, 0.5, 0), true, false, false},
      {Point3d(1 + 1e-3, 0.5, 0), false, false, false},
      {Point3d(1 + 1e-10, 0.5, 0), true, true, true},
      {Point3d(0.5, -1e-10, 0), true, true, true},
      {Point3d(2, 2, 0), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << " " << c.p.y);
    const Point2d uv = sq.uvOf(c.p);
    bool onBoundary = !c.onBoundary;
    const std::optional<bool> in = classifyPointInFace(uv, sq.face, &onBoundary);
    ASSERT_TRUE(in.has_value());
    EXPECT_EQ(*in, c.inside);
    if (c.inside) {
      EXPECT_EQ(onBoundary, c.onBoundary);
    }
    EXPECT_EQ(nearFaceBoundary(uv, sq.face), c.nearBoundary);
    EXPECT_EQ(classifyPointInLoop(uv, sq.face->front->loops.front(), sq.face).value_or(!c.inside),
              c.inside);
    EXPECT_EQ(pointOnFace(c.p, sq.face), c.inside);
    // Off the plane by more than the point tolerance: on no face.
    EXPECT_FALSE(pointOnFace(c.p + Vector(0, 0, 1e-6), sq.face));
  }
}

TEST(PointLocationTest, InteriorPointLiesOnTheFaceAwayFromItsBoundaryAndItsLoneVertices) {
  SquareFace sq;
  const std::optional<Point3d> p = faceInteriorPoint(sq.face);
  ASSERT_TRUE(p.has_value());
  bool onBoundary = true;
  EXPECT_TRUE(pointOnFace(*p, sq.face, &onBoundary));
  EXPECT_FALSE(onBoundary);
  EXPECT_FALSE(nearFaceBoundary(sq.uvOf(*p), sq.face));

  // A vertex lying alone on the face right there moves the answer off it
  // (along the search's ray, past the vertex).
  TopVertex* lone = nullptr;
  ASSERT_EQ(sq.model->makeVertexOnFace(sq.face, lone), 0);
  lone->setPosition(*p);
  const std::optional<Point3d> q = faceInteriorPoint(sq.face);
  ASSERT_TRUE(q.has_value());
  EXPECT_GE(q->distance(*p), getPointTolerance());
  EXPECT_TRUE(pointOnFace(*q, sq.face));
}

TEST(PointLocationTest, InteriorPointOfAFaceWithoutGeometryIsNone) {
  SquareFace sq;
  // No boundary curves on the face: nothing to start from.
  for (TopEdge* e : sq.model->edges) {
    e->setCurve2d(sq.face, 0, db_SmartPtr<Curve2d>());
    e->setCurve2d(sq.face, 1, db_SmartPtr<Curve2d>());
  }
  EXPECT_FALSE(faceInteriorPoint(sq.face).has_value());
  sq.face->setSurface(db_SmartPtr<Surface>());
  EXPECT_FALSE(faceInteriorPoint(sq.face).has_value());
  EXPECT_EQ(faceSide(Vector(0, 0, 1), Point2d(0, 0), sq.face), kSideUndecided);
  EXPECT_FALSE(pointOnFace(Point3d(0.5, 0.5, 0), sq.face));
}

TEST(PointLocationTest, FirstVertexPositionsOfShellAndLoop) {
  SquareFace sq;
  const Loop* loop = sq.face->front->loops.front();
  EXPECT_EQ(loopFirstVertexPosition(loop).distance(topVertexOfUse(loop->firstLink)->position), 0);
  const std::optional<Point3d> p = shellFirstVertexPosition(sq.face->front->shell);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->z, 0);
  Shell empty;
  EXPECT_FALSE(shellFirstVertexPosition(&empty).has_value());
}

}  // namespace pointlocation_cases
