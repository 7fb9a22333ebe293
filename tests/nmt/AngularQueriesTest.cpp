// The angular queries on small models built by the operators: tangents of
// straight and bent edges, corner directions and bisectors, the direction a
// disk leaves its vertex, signed loop areas, and the placing of new faces
// and edges where one use is all there is.

#include "nmt/AngularQueries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geom/PlaneEq.h"
#include "geom/SegmentedCurve2d.h"
#include "geom/SegmentedCurve3d.h"
#include "nmt/PolyhedronBuild.h"
#include "nmt/QueryFixture.h"
#include "support/LogCapture.h"

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace angularqueries_cases {

using namespace nmt;
using querytest::TopFixture;

void expectVector(const Vector& v, double x, double y, double z) {
  EXPECT_NEAR(v.x, x, 1e-12);
  EXPECT_NEAR(v.y, y, 1e-12);
  EXPECT_NEAR(v.z, z, 1e-12);
}

// The unit square in z = 0 as one face of an open model.
struct SquareFace : TopFixture {
  TopFace* face = nullptr;
  std::vector<TopVertex*> corners;
  SquareFace() {
    const querytest::Polyhedron square{
        {Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(1, 1, 0), Point3d(0, 1, 0)}, {{0, 1, 2, 3}}};
    const auto built = querytest::buildPolyhedron(*model, outer, square);
    face = built.faces[0];
    corners = built.vertices;
  }
};

// A wire edge from a to b with the given curve points (tail first).
struct Wire : TopFixture {
  TopVertex* a = nullptr;
  TopVertex* b = nullptr;
  TopEdge* edge = nullptr;
  explicit Wire(const std::vector<Point3d>& points) {
    model->makeVertexInRegion(outer, a);
    model->makeVertexInRegion(outer, b);
    model->m_e(outer, a->uses.front(), b->uses.front(), edge);
    edge->curve = db_SmartPtr<Curve3d>(new SegmentedCurve3d(points.data(), points.size(), false));
    tail(edge)->setPosition(points.front());
    head(edge)->setPosition(points.back());
  }
};

TEST(AngularQueriesTest, EdgeTangentOfAStraightEdgeAndAtAPolylineCorner) {
  Wire straight({Point3d(0, 0, 0), Point3d(2, 0, 0)});
  expectVector(edgeTangent(straight.edge, 0, 0.5), 1, 0, 0);
  expectVector(edgeTangent(straight.edge, 1, 0.5), -1, 0, 0);

  // A right angle at the parameter 0.5 (chord-length parameters).
  Wire bent({Point3d(0, 0, 0), Point3d(1, 0, 0), Point3d(1, 1, 0)});
  const double h = std::sqrt(0.5);
  expectVector(edgeTangent(bent.edge, 0, 0.5), h, h, 0);
  expectVector(edgeTangent(bent.edge, 1, 0.5), -h, -h, 0);
  // Away from the corner, the segment's own direction.
  expectVector(edgeTangent(bent.edge, 0, 0.25), 1, 0, 0);
  expectVector(edgeTangent(bent.edge, 0, 0.75), 0, 1, 0);
}

TEST(AngularQueriesTest, DiskDirectionLeavesTheVertexAlongItsWire) {
  Wire w({Point3d(0, 0, 0), Point3d(0, 3, 0)});
  expectVector(diskDirection(tail(w.edge)->uses.front()->disks.front(), tail(w.edge)), 0, 1, 0);
  expectVector(diskDirection(head(w.edge)->uses.front()->disks.front(), head(w.edge)), 0, -1, 0);
}

TEST(AngularQueriesTest, LoopAreaOfTheUnitSquareIsPlusOneCounterClockwiseMinusOneClockwise) {
  SquareFace sq;
  const Loop* front = sq.face->front->loops.front();
  const Loop* back = sq.face->back->loops.front();
  const double a = loopArea(front);
  const double b = loopArea(back);
  EXPECT_NEAR(std::fabs(a), 1, 1e-12);
  EXPECT_NEAR(a, -b, 1e-12);
  // The loop of positive area turns counter-clockwise in the parameter
  // plane: the shoelace sum of its vertices' parameter points agrees.
  for (const Loop* loop : {front, back}) {
    double shoelace = 0;
    const Surface& s = *sq.face->getSurface().get();
    for (auto c = TopRingCursor::alongLoop(*loop); c.valid(); c.nextAlongLoop()) {
      Point2d p;
      Point2d q;
      double d = 0;
      s.project(topVertexOfUse(c.link())->position, p, d);
      s.project(topVertexOfUse(c.link()->loopNext)->position, q, d);
      shoelace += p.x * q.y - q.x * p.y;
    }
    EXPECT_NEAR(loopArea(loop), shoelace / 2, 1e-12);
  }
}

// A parameter curve that is neither straight nor a polyline.
class Arc2d : public LinearCurve2d {
 public:
  using LinearCurve2d::LinearCurve2d;
  bool isLinear() const override { return false; }
  const char* className() const override { return "class Arc2d"; }
};

TEST(AngularQueriesTest, LoopAreaFollowsPolylinesAndLeavesOutOtherCurvesWithAMessage) {
  SquareFace sq;
  const Loop* loop = sq.face->front->loops.front();
  const double area = loopArea(loop);
  EdgesInLoopIter it(loop);
  TopEdge* e = it.current().get();
  const int side = it.orientation();
  const db_SmartPtr<Curve2d> straight = e->getCurve2d(sq.face, side);
  const Point2d from = straight->evaluate(0);
  const Point2d to = straight->evaluate(1);

  // The same edge as a polyline with a bend: the same area, less the
  // triangle the bend cuts off towards the inside.
  const Point2d mid(0.5 * (from.x + to.x), 0.5 * (from.y + to.y));
  const Vector2d along = to - from;
  const Point2d bend(mid.x - 0.25 * along.y, mid.y + 0.25 * along.x);  // to the left
  const Point2d points[] = {from, bend, to};
  const double params[] = {0, 0.5, 1};
  e->setCurve2d(sq.face, side,
                db_SmartPtr<Curve2d>(new SegmentedCurve2d(points, 3, params, false)));
  EXPECT_NEAR(loopArea(loop), area - 0.125 * (area > 0 ? 1 : -1), 1e-12);

  e->setCurve2d(sq.face, side, db_SmartPtr<Curve2d>(new Arc2d(from, to)));
  LogCapture capture;
  loopArea(loop);
  EXPECT_EQ(capture.messages(), "loop_area not implemented for class Arc2d\n");
}

TEST(AngularQueriesTest, CornerDirectionsAndBisectorOfASquareCorner) {
  SquareFace sq;
  // Corners are read on the first use, whose loop runs counter-clockwise in
  // the parameter plane (the second use's runs the other way round).
  {
    const Loop* loop = sq.face->front->loops.front();
    for (auto c = TopRingCursor::alongLoop(*loop); c.valid(); c.nextAlongLoop()) {
      CornerPair pair;
      CornerEdges edges;
      ASSERT_TRUE(cornerDirections(c.link(), pair, &edges));
      // A right angle, the face counter-clockwise from outgoing to incoming.
      EXPECT_NEAR(pair.outgoing.angleTo(pair.incomingBack), M_PI / 2, 1e-12);
      EXPECT_EQ(edges.incoming.get(), c.link()->edgeUse->edge);
      EXPECT_EQ(edges.outgoing.get(), c.link()->loopNext->edgeUse->edge);
      // The bisector points from the corner to the square's centre.
      const Point3d corner = topVertexOfUse(c.link())->position;
      const Vector w = cornerBisector(c.link());
      Vector toCentre = Point3d(0.5, 0.5, 0) - corner;
      toCentre.normalize();
      EXPECT_NEAR(w.dot(toCentre), 1, 1e-12);
    }
  }
  // cornersAtVertex: one corner of the first use at each vertex, and the
  // limit stops the listing.
  for (TopVertex* v : sq.corners) {
    std::vector<CornerPair> pairs;
    std::vector<CornerEdges> edges;
    cornersAtVertex(sq.face, v, pairs, &edges, 4294967295LL);
    EXPECT_EQ(pairs.size(), 1u);
    EXPECT_EQ(edges.size(), 1u);
    cornersAtVertex(sq.face, v, pairs, nullptr, 1);
    EXPECT_EQ(pairs.size(), 1u);
  }
}

TEST(AngularQueriesTest, PlacingWithOneUseOrNoneNeedsNoGeometry) {
  SquareFace sq;
  TopRegion* empty = new TopRegion();
  sq.model->addRegion(empty);
  TopEdge* e = sq.face->front->loops.front()->firstLink->edgeUse->edge;
  PlanarSurface plane(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
  LinearCurve2d pc(Point2d(0, 0), Point2d(1, 0));
  std::vector<EdgeUse*> uses;
  e->usesInRegion(sq.outer, uses);
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(radialUseForNewFace(sq.outer, e, 0, plane, pc), uses.front());
  EXPECT_EQ(radialUseForNewFace(empty, e, 0, plane, pc), nullptr);

  TopVertex* v = sq.corners[0];
  ASSERT_EQ(v->uses.count(), 1);
  EXPECT_EQ(vertexUseTowards(v, sq.outer, Vector(0, 0, 1)), v->uses.front());
  EXPECT_EQ(vertexUseTowards(v, empty, Vector(0, 0, 1)), nullptr);
  EXPECT_EQ(chooseVertexUse({}, Vector(0, 0, 1)), nullptr);
}

// At a corner of a closed box each vertex has a use inside and one outside,
// and the faces' two sides pair corners across them. The disks of one use
// give that use without looking at geometry; both uses' disks are told
// apart by the direction. (Along the box's diagonal the faces lie
// symmetrically about every plane the query cuts with, and it cannot
// decide: such directions are left out.)
TEST(AngularQueriesTest, ChooseVertexUseAtABoxCorner) {
  TopFixture f;
  const auto built = querytest::buildPolyhedron(*f.model, f.outer,
                                                querytest::box(Point3d(0, 0, 0), Point3d(1, 1, 1)));
  ASSERT_EQ(built.closed.size(), 1u);
  TopVertex* v = built.vertices[0];  // the corner at the origin
  ASSERT_EQ(v->uses.count(), 2);
  std::vector<Disk*> all;
  for (VertexUse* use : v->uses) {
    std::vector<Disk*> disks(use->disks.begin(), use->disks.end());
    EXPECT_EQ(chooseVertexUse(disks, Vector(1, 2, 3)), use);
    all.insert(all.end(), disks.begin(), disks.end());
  }
  VertexUse* inside = nullptr;
  VertexUse* outside = nullptr;
  for (VertexUse* use : v->uses) (use->shell->region == f.outer ? outside : inside) = use;
  struct Case {
    Vector dir;
    VertexUse* expected;
  };
  const Case cases[] = {{Vector(1, 1.5, 2), inside},
                        {Vector(1, 2, 3), inside},
                        {Vector(-1, -1.5, -2), outside},
                        {Vector(-1, 2, 3), outside},
                        {Vector(1, -0.5, 2), outside}};
  for (const Case& c : cases) {
    EXPECT_EQ(chooseVertexUse(all, c.dir), c.expected)
        << c.dir.x << " " << c.dir.y << " " << c.dir.z;
    EXPECT_EQ(vertexUseTowards(v, nullptr, c.dir), c.expected);
  }
  EXPECT_EQ(vertexUseTowards(v, f.outer, Vector(1, 1.5, 2)), outside);
}

// Three half-planes (fins) around the z axis at 0°, 120° and 240°, each a
// face of its own on a shared edge: a new face at angle θ goes after the fin
// that comes next turning from it about the edge's tangent.
TEST(AngularQueriesTest, RadialUseForNewFaceFollowsTheAngleAboutTheEdge) {
  TopFixture f;
  querytest::Polyhedron fins;
  fins.points = {Point3d(0, 0, 0), Point3d(0, 0, 1)};
  for (int k = 0; k < 3; ++k) {
    const double a = 2 * M_PI * k / 3;
    fins.points.emplace_back(std::cos(a), std::sin(a), 0);
    fins.points.emplace_back(std::cos(a), std::sin(a), 1);
    const int p = 2 + 2 * k;
    fins.faces.push_back({0, p, p + 1, 1});
  }
  const auto built = querytest::buildPolyhedron(*f.model, f.outer, fins);
  TopEdge* axis = nullptr;
  for (TopEdge* e : f.model->edges) {
    if ((head(e).get() == built.vertices[0] && tail(e).get() == built.vertices[1]) ||
        (head(e).get() == built.vertices[1] && tail(e).get() == built.vertices[0]))
      axis = e;
  }
  ASSERT_NE(axis, nullptr);
  std::vector<EdgeUse*> uses;
  axis->usesInRegion(f.outer, uses);
  ASSERT_EQ(uses.size(), 3u);

  // A new fin at angle θ, its parameter curve of the axis edge running
  // along the edge's curve with the face to its left (side 0).
  auto place = [&](double theta) {
    const Vector out(std::cos(theta), std::sin(theta), 0);
    const Vector up = axis->curve->direction(0.5, 0, true);
    // u along the edge, v = normal × u pointing out: the face lies to the left.
    const Vector normal = out.cross(up) * -1.0;
    Vector v = normal.cross(up);
    PlanarSurface plane(tail(axis)->position, up, v);
    LinearCurve2d pc(Point2d(0, 0), Point2d(1, 0));
    return radialUseForNewFace(f.outer, axis, 0, plane, pc);
  };
  // The answers for new fins in the three gaps differ, and a new fin placed
  // near an existing one shares its answer with the rest of its gap.
  EdgeUse* g1 = place(M_PI / 3);
  EdgeUse* g2 = place(M_PI);
  EdgeUse* g3 = place(5 * M_PI / 3);
  ASSERT_NE(g1, nullptr);
  ASSERT_NE(g2, nullptr);
  ASSERT_NE(g3, nullptr);
  EXPECT_NE(g1, g2);
  EXPECT_NE(g2, g3);
  EXPECT_NE(g1, g3);
  EXPECT_EQ(place(M_PI / 3 - 0.9), g1);
  EXPECT_EQ(place(M_PI / 3 + 0.9), g1);
  EXPECT_EQ(place(M_PI + 0.9), g2);
}

}  // namespace angularqueries_cases
