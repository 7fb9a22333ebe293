// The coincidence and crossing tests between edges and faces: straight and
// bent curves that do and do not coincide, faces lying on faces, edge
// images that leave their face, and crossings kept only inside a face and
// off its boundary.

#include "nmt/EntityIntersections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geom/LinearCurve3d.h"
#include "geom/SegmentedCurve3d.h"
#include "geom/Surface.h"
#include "nmt/PolyhedronBuild.h"
#include "nmt/QueryFixture.h"
#include "themath/Tolerance.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace entityintersections_cases {

using namespace nmt;
using querytest::TopFixture;

// Entities built in one model; the tests only read them.
struct Scene : TopFixture {
  // A wire edge whose curve runs through points (a segment for two, else a
  // polyline), its tail at the first.
  EdgeId wire(const std::vector<Point3d>& points) {
    // Two fresh vertices are made on each call, so two wires whose ends lie at the same point
    // still share no vertex. The list needs at least two points, since the first and last become
    // the ends.
    TopVertex* start = nullptr;
    TopVertex* end = nullptr;
    model->makeVertexInRegion(outer, start);
    model->makeVertexInRegion(outer, end);
    start->setPosition(points.front());
    end->setPosition(points.back());
    TopEdge* edge = nullptr;
    // The use given first becomes the head.
    model->m_e(outer, end->uses.front(), start->uses.front(), edge);
    // The number of points picks the kind of curve: three points on one straight line still give a
    // polyline, not a segment. The cases of curvesCoincide below depend on that difference.
    if (points.size() == 2)
      edge->curve = db_SmartPtr<Curve3d>(new LinearCurve3d(points[0], points[1]));
    else
      edge->curve = db_SmartPtr<Curve3d>(new SegmentedCurve3d(points.data(), points.size(), false));
    return edge;
  }

  // One planar face through the points (counter-clockwise seen from the
  // side its normal points to).
  FaceId face(const std::vector<Point3d>& points) {
    // The polygon lists the point indices 0, 1, 2 and so on in the order given, so that order
    // alone fixes which way the normal points. With a single polygon, the front face is the only
    // one built.
    querytest::Polygon polygon;
    for (size_t k = 0; k < points.size(); ++k) polygon.push_back(static_cast<int>(k));
    return querytest::buildPolyhedron(*model, outer, {points, {polygon}}).faces.front();
  }
};

// With x0 < x1 and y0 < y1 the corners run counter-clockwise seen from above, so the normal points
// to +z.
std::vector<Point3d> square(double x0, double y0, double x1, double y1, double z) {
  return {Point3d(x0, y0, z), Point3d(x1, y0, z), Point3d(x1, y1, z), Point3d(x0, y1, z)};
}

// A U in z = 0: the bar 0 ≤ y ≤ 1 and the arms 0 ≤ x ≤ 1 and 2 ≤ x ≤ 3 up
// to y = 3, with the notch 1 < x < 2, 1 < y ≤ 3 between them.
std::vector<Point3d> uShape() {
  // The outline turns inwards at (2, 1) and (1, 1). A point in the notch, such as (1.5, 2), is
  // therefore within the bounding box and in the plane but outside the face, which a test of box
  // or plane alone would not notice.
  return {Point3d(0, 0, 0), Point3d(3, 0, 0), Point3d(3, 3, 0), Point3d(2, 3, 0),
          Point3d(2, 1, 0), Point3d(1, 1, 0), Point3d(1, 3, 0), Point3d(0, 3, 0)};
}

TEST(EntityIntersectionsTest, CurvesCoincideByKindAndByMidpoint) {
  const double tol = getPointTolerance();
  const std::vector<Point3d> bent{Point3d(0, 0, 0), Point3d(1, 1, 0), Point3d(2, 0, 0)};
  // The shift is at right angles to the plane of the bend, so every point of the copy is exactly
  // dz away from its original.
  auto moved = [&bent](double dz) {
    std::vector<Point3d> p = bent;
    for (Point3d& q : p) q.z += dz;
    return p;
  };
  struct Case {
    const char* name;
    std::vector<Point3d> a, b;
    bool coincide;
  };
  // The first row expects true for segments that lie far apart: for two segments the answer says
  // nothing about where they are. The other rows do depend on geometry; in the last, the ends
  // agree but the middle points (1, 1) and (1, -1) are 2 apart.
  const Case cases[] = {
      {"two segments, whatever their geometry",
       {Point3d(0, 0, 0), Point3d(1, 0, 0)},
       {Point3d(5, 5, 5), Point3d(5, 9, 7)},
       true},
      {"a segment and a straight polyline",
       {Point3d(0, 0, 0), Point3d(2, 0, 0)},
       {Point3d(0, 0, 0), Point3d(0.5, 0, 0), Point3d(2, 0, 0)},
       true},
      {"a segment and a bent polyline", {Point3d(0, 0, 0), Point3d(2, 0, 0)}, bent, false},
      {"a bent polyline and a segment", bent, {Point3d(0, 0, 0), Point3d(2, 0, 0)}, false},
      {"one bent polyline twice", bent, bent, true},
      {"the same bend through other points",
       bent,
       {Point3d(0, 0, 0), Point3d(0.5, 0.5, 0), Point3d(1, 1, 0), Point3d(2, 0, 0)},
       true},
      {"the bend moved by a tenth of the tolerance", bent, moved(tol / 10), true},
      {"the bend moved by ten times the tolerance", bent, moved(10 * tol), false},
      {"two bends that share their ends only",
       bent,
       {Point3d(0, 0, 0), Point3d(1, -1, 0), Point3d(2, 0, 0)},
       false},
  };
  Scene s;
  // Both wires are built anew for each row, so "one bent polyline twice" compares two edges with
  // separate curve objects and cannot succeed by identity.
  for (const Case& c : cases) {
    EXPECT_EQ(curvesCoincide(s.wire(c.a), s.wire(c.b)), c.coincide) << c.name;
  }
}

TEST(EntityIntersectionsTest, SurfacesCoincideWhenAPointInsideOneLiesInsideTheOther) {
  const double tol = getPointTolerance();
  Scene s;
  const FaceId big = s.face(square(0, 0, 4, 4, 0));
  const FaceId u = s.face(uShape());
  struct Case {
    const char* name;
    FaceId a, b;
    bool coincide;
  };
  // The notch row lies in the plane of the U and within its bounding box, so only the trim can
  // refuse it. The upright face of the last row meets the large one along a line at z = 0, but its
  // own middle, (1.5, 1, 1), is 1 above the plane.
  const Case cases[] = {
      {"a face on itself", big, big, true},
      {"a small face inside a large one", s.face(square(1, 1, 2, 2, 0)), big, true},
      {"lifted by a tenth of the tolerance", s.face(square(1, 1, 2, 2, tol / 10)), big, true},
      {"lifted by ten times the tolerance", s.face(square(1, 1, 2, 2, 10 * tol)), big, false},
      {"beside the face in its plane", s.face(square(5, 0, 6, 1, 0)), big, false},
      {"inside the notch of a U", s.face(square(1.2, 1.5, 1.8, 2.5, 0)), u, false},
      {"inside an arm of a U", s.face(square(2.2, 1.5, 2.8, 2.5, 0)), u, true},
      {"across the plane",
       s.face({Point3d(1, 1, -1), Point3d(2, 1, -1), Point3d(2, 1, 3), Point3d(1, 1, 3)}), big,
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(surfacesCoincide(c.a, c.b), c.coincide) << c.name;
}

TEST(EntityIntersectionsTest, ProjectEdgeOnFaceKeepsOnlyImagesInsideTheFace) {
  Scene s;
  const FaceId u = s.face(uShape());
  struct Case {
    const char* name;
    Point3d from, to;
    bool kept;
  };
  // The notch row has its ends inside the two arms while its middle, (1.5, 2.5), is off the face,
  // so checking the ends alone would wrongly keep it. The last row would have an image inside the
  // bar; only its height of 1 rules it out.
  const Case cases[] = {
      {"along the bar", Point3d(0.5, 0.5, 0), Point3d(2.5, 0.5, 0), true},
      {"up an arm", Point3d(0.5, 0.5, 0), Point3d(0.5, 2.5, 0), true},
      {"across the notch, both ends on the face", Point3d(0.5, 2.5, 0), Point3d(2.5, 2.5, 0),
       false},
      {"beyond the boundary", Point3d(4, 4, 0), Point3d(5, 5, 0), false},
      {"above the plane", Point3d(0.5, 0.5, 1), Point3d(2.5, 0.5, 1), false},
  };
  const db_SmartPtr<Surface> surface = u->getSurface();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db_SmartPtr<Curve2d> image;
    // A wrong answer ends the test here, before a missing image could be evaluated below.
    ASSERT_EQ(projectEdgeOnFace(s.wire({c.from, c.to}), u, image), c.kept);
    if (!c.kept) {
      EXPECT_TRUE(image.isNull());
      continue;
    }
    ASSERT_FALSE(image.isNull());
    // Parameter 0 must give the start and 1 the end, so an image running backwards along the right
    // line would fail.
    for (const auto& [t, p] : {std::pair{0.0, c.from}, std::pair{1.0, c.to}}) {
      const Point3d q = surface->evaluate(image->evaluate(t));
      EXPECT_NEAR(q.x, p.x, 1e-12);
      EXPECT_NEAR(q.y, p.y, 1e-12);
      EXPECT_NEAR(q.z, p.z, 1e-12);
    }
  }
}

TEST(EntityIntersectionsTest, EdgeEdgeIntersectionsClearTheirListsAndPairTheParameters) {
  Scene s;
  const EdgeId a = s.wire({Point3d(0, 0, 0), Point3d(4, 0, 0)});
  // The lists start with stale entries, and of unequal length, so the sizes below hold only if the
  // call empties both before it adds anything.
  std::vector<double> ta{9, 9};
  std::vector<double> tb{9};
  ASSERT_TRUE(edgeEdgeIntersections(a, s.wire({Point3d(1, -1, 0), Point3d(1, 1, 0)}), ta, tb));
  ASSERT_EQ(ta.size(), 1u);
  ASSERT_EQ(tb.size(), 1u);
  // The crossing is at (1, 0, 0): 1 of 4 along the first edge, hence 0.25, and halfway between y =
  // -1 and y = 1 on the second, hence 0.5.
  EXPECT_NEAR(ta[0], 0.25, 1e-12);
  EXPECT_NEAR(tb[0], 0.5, 1e-12);

  // A zigzag crossing a twice.
  const EdgeId zigzag =
      s.wire({Point3d(0, 1, 0), Point3d(1, -1, 0), Point3d(2, 1, 0), Point3d(3, 1, 0)});
  // The first two legs cross y = 0 at x = 0.5 and x = 1.5, and the third stays at y = 1.
  ASSERT_TRUE(edgeEdgeIntersections(zigzag, a, ta, tb));
  ASSERT_EQ(ta.size(), 2u);
  ASSERT_EQ(tb.size(), 2u);
  // Entry i of both lists must describe the same crossing. The order of the crossings is left
  // open, as the points are compared with each other and not with fixed values.
  for (size_t i = 0; i < 2; ++i) {
    const Point3d p = zigzag->curve->evaluate(ta[i]);
    const Point3d q = a->curve->evaluate(tb[i]);
    EXPECT_NEAR(p.x, q.x, 1e-12);
    EXPECT_NEAR(p.y, 0, 1e-12);
  }

  // Both lists still hold two entries from the call before, so a call that finds nothing must
  // empty them too.
  EXPECT_FALSE(edgeEdgeIntersections(a, s.wire({Point3d(0, 1, 0), Point3d(4, 1, 0)}), ta, tb));
  EXPECT_TRUE(ta.empty());
  EXPECT_TRUE(tb.empty());
}

TEST(EntityIntersectionsTest, EdgeFaceIntersectionsKeepOnlyCrossingsInsideTheFace) {
  Scene s;
  const FaceId u = s.face(uShape());
  struct Case {
    const char* name;
    std::vector<Point3d> curve;
    std::vector<Point3d> kept;
  };
  // Crossings on the boundary, at an edge or a corner, count as none. In the last row the first
  // leg meets the plane at (0.75, 1, 0), inside the U, and the second at (1.25, 2, 0), in the
  // notch, so just one of the two is kept.
  const Case cases[] = {
      {"through the bar", {Point3d(0.5, 0.5, -1), Point3d(0.5, 0.5, 1)}, {Point3d(0.5, 0.5, 0)}},
      {"through the notch", {Point3d(1.5, 2, -1), Point3d(1.5, 2, 1)}, {}},
      {"beside the face", {Point3d(5, 2, -1), Point3d(5, 2, 1)}, {}},
      {"through a boundary edge", {Point3d(3, 1.5, -1), Point3d(3, 1.5, 1)}, {}},
      {"through a corner", {Point3d(0, 0, -1), Point3d(0, 0, 1)}, {}},
      {"down through the bar and up through an arm",
       {Point3d(0.2, 0.2, 1), Point3d(1.4, 0.6, -1), Point3d(2.8, 2.2, 1)},
       {Point3d(0.8, 0.4, 0), Point3d(2.1, 1.4, 0)}},
      {"down through the bar and up through the notch",
       {Point3d(0.5, 0.5, 1), Point3d(1, 1.5, -1), Point3d(1.5, 2.5, 1)},
       {Point3d(0.75, 1, 0)}},
  };
  const db_SmartPtr<Surface> surface = u->getSurface();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EdgeId e = s.wire(c.curve);
    std::vector<double> t{7};
    std::vector<Point2d> uv{Point2d(7, 7)};
    EXPECT_EQ(edgeFaceIntersections(e, u, t, uv), !c.kept.empty());
    ASSERT_EQ(t.size(), c.kept.size());
    ASSERT_EQ(uv.size(), c.kept.size());
    // Unlike the edge-edge test, this one compares by position, so the expected points must be
    // listed in the order the curve reaches them.
    for (size_t i = 0; i < c.kept.size(); ++i) {
      const Point3d onCurve = e->curve->evaluate(t[i]);
      const Point3d onFace = surface->evaluate(uv[i]);
      for (const Point3d& p : {onCurve, onFace}) {
        EXPECT_NEAR(p.x, c.kept[i].x, 1e-9);
        EXPECT_NEAR(p.y, c.kept[i].y, 1e-9);
        EXPECT_NEAR(p.z, c.kept[i].z, 1e-9);
      }
    }
  }
}

TEST(EntityIntersectionsTest, FaceFaceIntersectionOfCrossingPlanesIsTheirCommonLine) {
  Scene s;
  // The floor lies in z = 0 and the wall in y = 1, reaching from z = -1 to 1, so they cross along
  // y = 1, z = 0 for x from 0.5 to 1.5.
  const FaceId floor = s.face(square(0, 0, 2, 2, 0));
  const FaceId wall =
      s.face({Point3d(0.5, 1, -1), Point3d(1.5, 1, -1), Point3d(1.5, 1, 1), Point3d(0.5, 1, 1)});
  std::vector<Point3d> points;
  std::vector<Point2d> uvA;
  std::vector<Point2d> uvB;
  std::vector<Curve3d*> curves;
  std::vector<Curve2d*> curvesA;
  std::vector<Curve2d*> curvesB;
  ASSERT_TRUE(faceFaceIntersection(floor, wall, &points, &uvA, &uvB, &curves, &curvesA, &curvesB));
  ASSERT_FALSE(curves.empty());
  // The three curve lists run in parallel: entry i of each describes the same piece of the
  // intersection, which the loop below relies on when it indexes them together.
  EXPECT_EQ(curvesA.size(), curves.size());
  EXPECT_EQ(curvesB.size(), curves.size());
  const db_SmartPtr<Surface> floorSurface = floor->getSurface();
  const db_SmartPtr<Surface> wallSurface = wall->getSurface();
  for (size_t i = 0; i < curves.size(); ++i) {
    for (const double t : {0.0, 1.0}) {
      const Point3d p = curves[i]->evaluate(t);
      // Only y and z are checked, which places the curve on the common line but leaves open how
      // far along x it runs.
      EXPECT_NEAR(p.y, 1, 1e-9);
      EXPECT_NEAR(p.z, 0, 1e-9);
      // The parameter-plane curves map onto the same line on each face.
      for (const auto& [surface, image] :
           {std::pair{floorSurface.get(), curvesA[i]}, std::pair{wallSurface.get(), curvesB[i]}}) {
        const Point3d q = surface->evaluate(image->evaluate(t));
        EXPECT_NEAR(q.y, 1, 1e-9);
        EXPECT_NEAR(q.z, 0, 1e-9);
      }
    }
  }
  // The curves come back as plain pointers that the caller has to delete, in all three lists.
  for (Curve3d* c : curves) delete c;
  for (Curve2d* c : curvesA) delete c;
  for (Curve2d* c : curvesB) delete c;
}

}  // namespace entityintersections_cases
