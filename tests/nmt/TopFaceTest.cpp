/*
 * Checks the index that holds a parameter-space box for a face's edges, the CurveSearcher that
 * walks it, and the bounding box the face caches. A search passes boxes to one callback, which
 * classifies them, and hands the curves that remain to a second callback together with that
 * answer. Index entries are boxes computed earlier, so the tests that replace an edge's curve
 * refresh the index before they use it. A curved surface joins the two halves: it is asked for
 * bounds with a trim, whose parameter box comes from the edges' curves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NmtFileSupport.h"
#include "geom/LinearCurve2d.h"
#include "geom/Surface.h"
#include "nmt/CurveSearcher.h"
#include "nmt/TopCursors.h"
#include "nmt/Topology.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_FileError.h"
#include "support/TempDir.h"
#include "support/TopologyBuilder.h"
#include "support/TopologyChecker.h"

using namespace nmt;
using topotest::ModelPtr;
using topotest::topologyHolds;
using Box = themath::BoundingBox3<double>;
using Containment = themath::SearchEnums::Containment;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace topface_cases {

// The points run counter-clockwise at radius 10 from (10, 0, z), and the start is not repeated, so
// a polygon through them has n edges. With n = 4 the step is a quarter turn, giving (10, 0), (0,
// 10), (-10, 0) and (0, -10) up to rounding.
std::vector<Point3d> circle(int n, double z = 0) {
  std::vector<Point3d> points;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.14159265358979323846 * i / n;
    points.push_back(Point3d(10 * std::cos(a), 10 * std::sin(a), z));
  }
  return points;
}

// Copies the model's edge list, in its order, so that edges can be picked by position; the
// pointers stay borrowed from the model.
std::vector<TopEdge*> edgesOf(const TopModel& model) {
  return {model.edges.begin(), model.edges.end()};
}

struct Hit {
  Curve2d* curve;
  Containment k;
};

// Gives every box the same answer, so what comes back depends only on the walk and on the loop
// restriction, which a null loop lifts. The counter behind tests is added to and never reset here;
// the caller starts it at zero.
std::vector<Hit> searchAll(TopFace* face, Loop* loop, Containment answer, int* tests = nullptr) {
  std::vector<Hit> hits;
  CurveSearcher searcher(face, loop);
  searcher.search(
      [&](const Box&) {
        if (tests != nullptr) ++*tests;
        return answer;
      },
      [&](Curve2d*& curve, Containment k) {
        hits.push_back({curve, k});
      });
  return hits;
}

TEST(TopFaceEdgeIndex, FollowsAddUpdateAndRemove) {
  ModelPtr model(topotest::newModel());
  TopFace* face = topotest::addPolygonFace(*model, *model->outerRegion,
                                           {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
  // Emptied first, so the four entries counted below can only come from rebuildEdgeIndex and not
  // from building the polygon.
  face->edgeIndex.clear();
  face->rebuildEdgeIndex();
  const std::vector<TopEdge*> edges = edgesOf(*model);
  ASSERT_EQ(face->edgeIndex.size(), 4u);
  ASSERT_NE(face->edgeIndex.boxOf(edges[0]), nullptr);
  EXPECT_EQ(face->edgeIndex.boxOf(edges[0])->maxX, 2);

  face->removeEdge(edges[0]);
  EXPECT_EQ(face->edgeIndex.boxOf(edges[0]), nullptr);
  face->updateEdge(edges[0], 0);
  EXPECT_EQ(face->edgeIndex.boxOf(edges[0]), nullptr) << "update leaves an unindexed edge out";
  // Three entries are left after the removal. The first add brings back the fourth, and the
  // repeated one must replace it rather than make a fifth.
  face->addEdge(edges[0], 0);
  face->addEdge(edges[0], 0);
  EXPECT_EQ(face->edgeIndex.size(), 4u);

  // The new curve spans y from 0 to 7 while the square's other edges stay at 2 or below, so a
  // limit of 6 tells the new box from all the others.
  edges[1]->setCurve2d(face, 2,
                       db_SmartPtr<Curve2d>(new LinearCurve2d(Point2d(2, 0), Point2d(5, 7))));
  face->updateEdge(edges[1], 0);
  ASSERT_NE(face->edgeIndex.boxOf(edges[1]), nullptr);
  EXPECT_EQ(face->edgeIndex.boxOf(edges[1])->maxY, 7);
  int found = 0;
  // Only the updated edge, or a branch entry that encloses it, passes the test. Had the tree kept
  // the old box with its top at 2, every answer would be Outside and found would stay 0.
  CurveSearcher(face, nullptr)
      .search(
          [](const Box& b) { return b.maxY > 6 ? Containment::Intersects : Containment::Outside; },
          [&](Curve2d*& curve, Containment) {
            EXPECT_EQ(curve, edges[1]->getCurve2d(face, 0).get());
            ++found;
          });
  EXPECT_EQ(found, 1) << "the tree holds the new box, not the old one";
  EXPECT_TRUE(topologyHolds(*model));
}

TEST(CurveSearcher, ContainmentAnswersAndHalting) {
  ModelPtr model(topotest::newModel());
  TopFace* face = topotest::addPolygonFace(*model, *model->outerRegion, circle(40));
  face->rebuildEdgeIndex();
  ASSERT_FALSE(face->edgeIndex.root()->isLeaf()) << "forty edges need a branch";

  // Counts the box tests. Each entry of the root is tested once and answered Inside, so whole
  // subtrees are reported without their own boxes being looked at; this only shows when the root
  // is a branch, hence the assertion above.
  int tests = 0;
  const auto inside = searchAll(face, nullptr, Containment::Inside, &tests);
  EXPECT_EQ(inside.size(), 40u);
  EXPECT_EQ(tests, face->edgeIndex.root()->count) << "an inside entry is taken without more tests";
  for (const Hit& h : inside) {
    EXPECT_NE(h.curve, nullptr);
    EXPECT_EQ(h.k, Containment::Inside);
  }
  // Intersects makes no promise about what lies below a branch, so the edges must come with the
  // answer given for their own boxes; Outside, tried last, drops everything.
  const auto crossing = searchAll(face, nullptr, Containment::Intersects);
  EXPECT_EQ(crossing.size(), 40u);
  for (const Hit& h : crossing) EXPECT_EQ(h.k, Containment::Intersects);
  EXPECT_TRUE(searchAll(face, nullptr, Containment::Outside).empty());

  // The halt is an exception that search lets through, so a caller that stops early has to catch
  // it. Thrown on the third of forty curves, it must leave the count at 3.
  int calls = 0;
  CurveSearcher searcher(face, nullptr);
  EXPECT_THROW(searcher.search([](const Box&) { return Containment::Intersects; },
                               [&](Curve2d*&, Containment) {
                                 if (++calls == 3) throw themath::SearchHalt();
                               }),
               themath::SearchHalt);
  EXPECT_EQ(calls, 3);
  // An empty std::function throws bad_function_call when it is called, which happens here because
  // the index has entries to test.
  EXPECT_THROW(searcher.search({}, [](Curve2d*&, Containment) {}), std::bad_function_call);
  EXPECT_TRUE(topologyHolds(*model));
}

// Around an edge shared by two faces, a searcher of one face reports only
// that face's use; one restricted to a loop, only the uses on that loop.
TEST(CurveSearcher, ALoopRestrictsTheUsesReported) {
  ModelPtr model(topotest::newModel());
  TopEdge* shared =
      topotest::addBook(*model, *model->outerRegion, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 1});
  std::vector<TopFace*> faces(model->faces.begin(), model->faces.end());
  for (TopEdge* e : model->edges) {
    const Point3d a = e->startVertex()->position, b = e->endVertex()->position;
    // Gives each edge a curve on both faces by dropping z, so (0, -1, 1) lands on (0, -1). The
    // index is rebuilt only after all the curves are in place.
    for (TopFace* f : faces)
      e->setCurve2d(f, 2,
                    db_SmartPtr<Curve2d>(new LinearCurve2d(Point2d(a.x, a.y), Point2d(b.x, b.y))));
  }
  for (TopFace* f : faces) f->rebuildEdgeIndex();
  TopFace* F = faces[0];
  Loop* ownLoop = F->front->loops.front();
  Loop* otherLoop = faces[1]->front->loops.front();
  // Picks out the shared edge by comparing boxes exactly. That works because the three edges of F
  // have three different boxes in the x-y projection.
  const auto onShared = [&](Loop* loop) {
    int n = 0;
    CurveSearcher(F, loop).search(
        [&](const Box& b) {
          return *F->edgeIndex.boxOf(shared) == b ? Containment::Intersects : Containment::Outside;
        },
        [&](Curve2d*&, Containment) { ++n; });
    return n;
  };
  EXPECT_EQ(onShared(nullptr), 1);
  EXPECT_EQ(onShared(ownLoop), 1);
  EXPECT_EQ(onShared(F->back->loops.front()), 1) << "the mate side's loop names the same uses";
  EXPECT_EQ(onShared(otherLoop), 1) << "the other face's use of the shared edge";
  // The index searched is still that of F; the foreign loop only filters its entries, so the other
  // face's two remaining edges cannot turn up.
  EXPECT_EQ(searchAll(F, otherLoop, Containment::Inside).size(), 1u)
      << "only the shared edge lies on the other face's loop";
  EXPECT_EQ(searchAll(F, ownLoop, Containment::Inside).size(), 3u);
  EXPECT_TRUE(topologyHolds(*model));
}

TEST(CurveSearcher, LoopCurvesInOrderEachLoopClosedByANullCurve) {
  ModelPtr model(topotest::newModel());
  TopFace* face = topotest::addPolygonFace(*model, *model->outerRegion,
                                           {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
  topotest::addVertexOnFace(*model, *face, {1, 1, 0});
  face->rebuildEdgeIndex();
  // The expected sequence is read straight off the ring of links, starting at the loop's first
  // link: four curves and then one null, five entries in all. A second null would mean that the
  // loop holding only a vertex had been reported too.
  std::vector<Curve2d*> expected;
  for (auto c = TopRingCursor::alongLoop(*face->front->loops.front()); c.valid(); c.nextAlongLoop())
    expected.push_back(c.link()->edgeUse->edge->getCurve2d(face, 1).get());
  expected.push_back(nullptr);
  std::vector<Curve2d*> seen;
  CurveSearcher searcher(face, nullptr);
  searcher.forEachLoopCurve([&](Curve2d*& curve, Containment k) {
    EXPECT_EQ(k, Containment::Inside);
    seen.push_back(curve);
  });
  EXPECT_EQ(seen, expected) << "the vertex-only loop adds nothing";
  Box params;
  searcher.paramBounds(params);
  EXPECT_EQ(params.minX, 0);
  EXPECT_EQ(params.maxX, 2);
  EXPECT_EQ(params.maxY, 2);
  EXPECT_TRUE(topologyHolds(*model));
}

TEST(TopFaceBounds, AFaceWithOnlyAVertexLoopHasNoBoundary) {
  // Nothing joins the two sides of such a face: each has a shell of its own.
  ModelPtr model(topotest::newModel());
  auto* frontShell = new Shell;
  auto* backShell = new Shell;
  model->outerRegion->addShell(frontShell);
  model->outerRegion->addShell(backShell);
  auto* face = new TopFace;
  auto* front = new FaceUse;
  auto* back = new FaceUse;
  face->setUses(front, back);
  frontShell->addFaceUse(front, false);
  backShell->addFaceUse(back, false);
  model->faces.append(face);
  TopVertex* v = nullptr;
  // The new vertex comes back through v, and 0 means success; the assertion stops the test before
  // v is used if the call failed.
  ASSERT_EQ(model->makeVertexOnFace(face, v), 0);
  v->setPosition({3, 3, 3});
  EXPECT_TRUE(topologyHolds(*model));
  face->rebuildEdgeIndex();
  EXPECT_EQ(face->edgeIndex.size(), 0u);
  // Starts from a recognisable box instead of an empty one, so that leaving it untouched can be
  // told apart from resetting it.
  Box params(1, 1, 1, 2, 2, 2);
  CurveSearcher searcher(face, nullptr);
  EXPECT_EQ(searcher.paramBounds(params), Box(1, 1, 1, 2, 2, 2));
  int calls = 0;
  searcher.forEachLoopCurve([&](Curve2d*&, Containment) { ++calls; });
  EXPECT_EQ(calls, 0);
  Box box;
  face->getBounds(box, false);
  EXPECT_FALSE(box.isValid()) << "the empty box";
}

TEST(TopFaceBounds, TheCachedBoxStaysUntilInvalidated) {
  ModelPtr model(topotest::newModel());
  TopFace* face =
      topotest::addPolygonFace(*model, *model->outerRegion, {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}});
  Box box;
  face->getBounds(box, false);
  EXPECT_EQ(box, Box(0, 0, 1, 2, 2, 1));
  // Moving a vertex does not drop the face's cached box. The next two calls show the difference:
  // without exact the old minimum x of 0 is returned, with exact it is worked out again as -3.
  model->vertices.front()->setPosition({-3, 0, 1});
  Box stale, exact, fresh;
  face->getBounds(stale, false);
  face->getBounds(exact, true);
  EXPECT_EQ(stale, Box(0, 0, 1, 2, 2, 1));
  EXPECT_EQ(exact, Box(-3, 0, 1, 2, 2, 1));
  face->invalidateBounds();
  face->getBounds(fresh, false);
  EXPECT_EQ(fresh, exact);
  EXPECT_TRUE(topologyHolds(*model));
}

// A curved surface whose bounds are its trim's parameter box, standing in
// for a triangulated surface that bounds the part of itself inside a trim.
class TrimBoundedSurface : public Surface {
 public:
  // Records the exact flag of each getBounds call in order, which also gives the number of calls;
  // mutable because getBounds is const.
  mutable std::vector<bool> exactAsked;

  bool isPlanar() const override { return false; }
  Point2d sampleParam() const override { return Point2d(0, 0); }
  // Needs a non-null trim, and takes its parameter box as the bounds in space. This agrees with
  // evaluate, which maps (u, v) to (u, v, 0).
  Box& getBounds(Box& box, ITrimmedSurf* trim, bool exact) const override {
    exactAsked.push_back(exact);
    return trim->paramBounds(box);
  }
  Point3d evaluate(const Point2d& uv) const override { return Point3d(uv.x, uv.y, 0); }
  bool project(const Point3d&, Point2d&, double&) const override { return false; }
  Vector mapDirection(const Point2d&, const Vector2d&) const override { return Vector(0, 0, 0); }
  Vector normal(const Point2d&) const override { return Vector(0, 0, 1); }
  void sideDirections(std::vector<Vector2d>&, const Point2d&, const IPlane&,
                      std::vector<int>*) const override {}
  Surface* trimmed(ITrimmedSurf&) const override { return nullptr; }
};

TEST(TopFaceBounds, ACurvedSurfaceAddsItsPartInsideTheFacesTrim) {
  ModelPtr model(topotest::newModel());
  TopFace* face = topotest::addPolygonFace(*model, *model->outerRegion,
                                           {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
  // The raw pointer is kept to read exactAsked later; the handle below keeps the surface alive
  // meanwhile.
  auto* surface = new TrimBoundedSurface;
  const db_SmartPtr<Surface> handle(surface);
  const db_SmartPtr<Surface> planar = face->getSurface();
  // The edges' parameter-space curves follow the face onto its new surface.
  for (TopEdge* e : model->edges) {
    // The local handle keeps the curve alive while the edge lets go of it. Each curve is read and
    // cleared with the plane in place and set again with the new surface in place; the plane is
    // then put back so the next edge starts from the same state.
    const db_SmartPtr<Curve2d> curve = e->getCurve2d(face, 2);
    e->setCurve2d(face, 2, db_SmartPtr<Curve2d>());
    face->setSurface(handle);
    e->setCurve2d(face, 2, curve);
    face->setSurface(planar);
  }
  face->setSurface(handle);
  // Stretches one parameter curve to y = 6 while the vertices stay within 2, so a 6 in the face's
  // box can only have come through the trim. It precedes the rebuild so that the index sees it.
  model->edges.front()->setCurve2d(
      face, 2, db_SmartPtr<Curve2d>(new LinearCurve2d(Point2d(0, 0), Point2d(2, 6))));
  face->rebuildEdgeIndex();
  Box exact, cached;
  face->getBounds(exact, true);
  face->getBounds(cached, false);
  face->getBounds(cached, false);
  EXPECT_EQ(exact.maxY, 6) << "the trim's parameter box reached the surface";
  EXPECT_EQ(cached, exact);
  // Three calls reach the surface only twice. The exact result is not kept for later, so the first
  // cached call asks again with false, and the second one is answered from the cache.
  EXPECT_EQ(surface->exactAsked, (std::vector<bool>{true, false})) << "the cache is filled once";
  EXPECT_TRUE(topologyHolds(*model));
}

// A face read from a file has its edge index built after all records are
// read; a damaged loop neither hangs nor crashes that step (the read is
// rejected by the model's check that follows).
TEST(TopFaceFile, ReadingBuildsTheEdgeIndexAndSurvivesABrokenLoop) {
  TempDir dir;
  const std::string path = dir.file("face.obj");
  for (bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "broken loop" : "sound");
    ModelPtr model(topotest::newModel());
    TopFace* face = topotest::addPolygonFace(*model, *model->outerRegion, circle(20, 2));
    Link* first = face->front->loops.front()->firstLink;
    Link* saved = first->loopNext->loopNext;
    // The second link now follows itself: a walk from the first link reaches the second and stays
    // there, so a loop that waits to meet its start again would not end.
    if (broken) first->loopNext->loopNext = first->loopNext;  // the ring never returns
    writeObjectFile(path.c_str(), model.get(), db_FileForm::Binary);
    // Mended right after writing, so only the file holds the damage and the model in memory is
    // whole when it is released.
    if (broken) first->loopNext->loopNext = saved;
    topotest::LeaksIgnored leaks;
    if (broken) {
      EXPECT_THROW(topotest::readModel(path, db_FileForm::Binary), db_FileError);
      continue;
    }
    ModelPtr read(topotest::readModel(path, db_FileForm::Binary));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(topologyHolds(*read));
    EXPECT_EQ(read->faces.front()->edgeIndex.size(), 20u);
    // Reading fills the edge index but computes no bounds; the cached box stays null until someone
    // asks for it.
    EXPECT_EQ(read->faces.front()->cachedBounds, nullptr);
  }
}

}  // namespace topface_cases
