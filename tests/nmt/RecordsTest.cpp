/*
 * Checks the records a topology model is built from: how they are numbered and counted, how
 * identifier lists are shared and merged, how an edge stores its parameter curves, and how links
 * are joined into rings. Most cases make loose records on the stack and join them by hand, while
 * one has the support builders make a small model and follows its pointers from vertices and edges
 * to loops, faces and regions. The identifier counters are static and shared by the whole process.
 * Tests therefore compare against a value read at their start, put back what they change, or run
 * in a process of their own.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "geom/LinearCurve2d.h"
#include "geom/PlanarSurface.h"
#include "nmt/Topology.h"
#include "support/TopologyBuilder.h"
#include "support/TopologyChecker.h"

using namespace nmt;
using topotest::ModelPtr;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace records_cases {

// Makes one record of each kind and ends the process: 0 when each got 2.
void makeOneOfEachKindAndExit() {
  // Each kind is declared exactly once, so an identifier other than 2 means that the kind was used
  // more often beforehand, or that making one of the other records here used one up.
  TopModel model;
  TopRegion region;
  Shell shell;
  FaceUse faceUse;
  Loop loop;
  EdgeUse edgeUse;
  VertexUse vertexUse;
  Disk disk;
  Link link;
  TopVertex vertex;
  TopEdge edge;
  TopFace face;
  const std::vector<int32_t> ids{model.id,     region.id, shell.id, faceUse.id, loop.id, edgeUse.id,
                                 vertexUse.id, disk.id,   link.id,  vertex.id,  edge.id, face.id};
  bool allTwo = true;
  for (int32_t id : ids) allTwo = allTwo && id == 2;
  // Identifiers count what was ever made, live counts what exists now: the start-up record is gone
  // again, so live is 1 while the identifier is already 2.
  const bool liveOne = Link::counter.live == 1 && TopFace::counter.live == 1;
  // _exit ends the process without running destructors or exit handlers, so the exit code carries
  // the result of these checks alone.
  _exit(allTwo && liveOne ? 0 : 1);
}

// Start-up registration made and destroyed one record of each kind, so the
// first record of each kind made afterwards gets the identifier 2. The check
// runs in a process of its own, before anything else made records.
TEST(TopologyIdsDeathTest, FirstRecordOfEachKindInAFreshProcessGetsTwo) {
  // The threadsafe style starts the test program again for the child process. A child that was
  // merely forked would inherit counters already raised by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(makeOneOfEachKindAndExit(), ::testing::ExitedWithCode(0), "");
}

TEST(TopologyIds, IdsGrowPerKindAndLiveCountsFollowRecords) {
  // Other records may be alive in the same process, so the test compares differences from this
  // baseline, not absolute counts.
  const int32_t live = Disk::counter.live;
  auto* a = new Disk;
  auto* b = new Disk;
  // A record of another kind, which must change neither the live count nor the next identifier of
  // Disk.
  Link link;
  EXPECT_EQ(b->id, a->id + 1);
  EXPECT_EQ(Disk::counter.live, live + 2);
  const int32_t last = b->id;
  delete a;
  delete b;
  EXPECT_EQ(Disk::counter.live, live);
  Disk after;
  EXPECT_EQ(after.id, last + 1) << "identifiers are never given twice";
}

TEST(TopologyIds, ACounterAtItsLargestValueRefusesToWrap) {
  // The counter is shared with every later test, so its value is kept and put back. EXPECT_THROW
  // does not leave the test when it fails, so the restore is reached either way.
  const int32_t saved = EdgeUse::counter.lastId;
  EdgeUse::counter.lastId = KindCounter::kLargestId;
  EXPECT_THROW(EdgeUse use, std::overflow_error);
  EdgeUse::counter.lastId = saved;
}

TEST(TopObjIds, AddAppendsMissingIdsOnceAndUnionSharesWhenNothingIsNew) {
  TopObj obj;
  const int first[] = {4, 7};
  obj.setIds(RefArray<int>::copyOf(first, 2));
  // 7 and 4 are already in the list, 9 is new but given twice, and 11 is new: the result is 4, 7,
  // 9, 11, with new identifiers appended in the order they are first met.
  const int more[] = {7, 9, 9, 4, 11};
  obj.addIds(RefArray<int>::copyOf(more, 5));
  EXPECT_EQ(std::vector<int>(obj.ids.begin(), obj.ids.end()), (std::vector<int>{4, 7, 9, 11}));

  const RefArray<int> a = RefArray<int>::copyOf(first, 2);
  const int sub[] = {7};
  EXPECT_TRUE(TopObj::unionIds(a, RefArray<int>::copyOf(sub, 1)).sharesBlockWith(a));
  // 5 is new and 4 is not, so the union needs an array of its own: 4, 7, 5, neither sorted nor
  // with 5 repeated.
  const int other[] = {5, 4, 5};
  const RefArray<int> u = TopObj::unionIds(a, RefArray<int>::copyOf(other, 3));
  EXPECT_FALSE(u.sharesBlockWith(a));
  EXPECT_EQ(std::vector<int>(u.begin(), u.end()), (std::vector<int>{4, 7, 5}));
}

TEST(TopObjIds, CopiesShareTheArrayAndAnEmptyListReadsAsEmpty) {
  TopObj none;
  EXPECT_TRUE(none.ids.empty());
  EXPECT_EQ(none.ids.begin(), none.ids.end());
  EXPECT_TRUE(static_cast<const RefArray<int>&>(none.ids).empty());

  const int values[] = {3, 1, 2};
  const RefArray<int> array = RefArray<int>::copyOf(values, 3);
  TopObj a;
  a.setIds(array);
  TopObj b;
  b.ids = a.ids;
  EXPECT_TRUE(b.ids.array().sharesBlockWith(array));
  EXPECT_EQ(std::vector<int>(b.ids.begin(), b.ids.end()), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(b.ids[2], 2);

  // Replacing or emptying one list leaves the other's.
  a.setIds(RefArray<int>::copyOf(values, 1));
  // values + 2 points at the identifier 2, which b already holds, so b stays 3, 1, 2 while a has
  // become just 3.
  b.addIds(RefArray<int>::copyOf(values + 2, 1));
  EXPECT_EQ(std::vector<int>(a.ids.begin(), a.ids.end()), (std::vector<int>{3}));
  a.setIds({});
  EXPECT_EQ(a.ids.size(), 0u);
  EXPECT_EQ(std::vector<int>(b.ids.begin(), b.ids.end()), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(std::vector<int>(array.begin(), array.end()), (std::vector<int>{3, 1, 2}));
}

TEST(EdgePCurves, SidesMatchByEqualityOrTwoAndSurfacesByIdentity) {
  TopFace face, twin;
  face.setSurface(
      db_SmartPtr<Surface>(new PlanarSurface(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0))));
  // Same geometry, another object: never matches.
  twin.setSurface(
      db_SmartPtr<Surface>(new PlanarSurface(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0))));
  // Makes a new object at each call, so comparing pointers tells which stored curve came back
  // although all have the same geometry.
  auto curve = [] { return db_SmartPtr<Curve2d>(new LinearCurve2d(Point2d(0, 0), Point2d(1, 0))); };
  struct Case {
    int stored, asked;
    bool sameSurface, found;
  };
  // On the same surface object a curve is found when the sides are equal or either one is 2:
  // stored 0 asked 1 fails, stored 0 asked 2 succeeds. On the twin's surface even equal sides find
  // nothing.
  const Case cases[] = {{0, 0, true, true},   {0, 1, true, false}, {1, 2, true, true},
                        {2, 0, true, true},   {2, 1, true, true},  {0, 2, true, true},
                        {0, 0, false, false}, {2, 2, false, false}};
  for (const Case& c : cases) {
    TopEdge edge;
    const db_SmartPtr<Curve2d> stored = curve();
    edge.setCurve2d(&face, c.stored, stored);
    const TopFace& asked = c.sameSurface ? face : twin;
    EXPECT_EQ(edge.getCurve2d(&asked, c.asked).get() == stored.get(), c.found)
        << "stored side " << c.stored << ", asked side " << c.asked;
  }

  TopEdge edge;
  edge.setCurve2d(&face, 0, db_SmartPtr<Curve2d>());
  EXPECT_TRUE(edge.pcurves.empty()) << "an empty curve without a match changes nothing";
  const db_SmartPtr<Curve2d> first = curve(), second = curve();
  edge.setCurve2d(&face, 0, first);
  // The same face and side replaces the stored curve, so the list keeps one entry.
  edge.setCurve2d(&face, 0, second);
  ASSERT_EQ(edge.pcurves.size(), 1u);
  EXPECT_EQ(edge.getCurve2d(&face, 0).get(), second.get());
  // An empty curve removes what it matches, and side 2 also matches the curve stored for side 0.
  edge.setCurve2d(&face, 2, db_SmartPtr<Curve2d>());
  EXPECT_TRUE(edge.pcurves.empty());
}

TEST(TopologyRelations, ABuiltModelHoldsItsInvariantsAndAnswersItsRelations) {
  ModelPtr model(topotest::newModel());
  TopRegion& outer = *model->outerRegion;
  TopFace* face =
      topotest::addPolygonFace(*model, outer, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  TopVertex* inner = topotest::addVertexOnFace(*model, *face, {0.5, 0.5, 0});
  TopVertex* a = topotest::addIsolatedVertex(*model, outer, {5, 0, 0});
  TopVertex* b = topotest::addIsolatedVertex(*model, outer, {6, 0, 0});
  TopEdge* wire = topotest::addWireEdge(*model, *a, *b);
  ASSERT_TRUE(topotest::topologyHolds(*model));
  // The polygon gives 4 vertices and 4 edges, the vertex on the face 1 and the wire 2 vertices and
  // 1 edge. Both sides of the face have a boundary loop and a loop for the inner vertex, making 4
  // loops. Links are 4 on each side of the boundary, 1 in each vertex loop and 1 at each wire end:
  // 8 + 2 + 2 = 12.
  EXPECT_EQ(topotest::countTopology(*model), (topotest::TopologyCounts{.regions = 1,
                                                                       .shells = 2,
                                                                       .faces = 1,
                                                                       .loops = 4,
                                                                       .edges = 5,
                                                                       .vertices = 7,
                                                                       .vertexUses = 8,
                                                                       .edgeUses = 5,
                                                                       .faceUses = 2,
                                                                       .disks = 8,
                                                                       .links = 12}));

  EXPECT_TRUE(wire->isWire());
  EXPECT_EQ(wire->startVertex(), a);
  EXPECT_EQ(wire->endVertex(), b);
  EXPECT_TRUE(wire->firstUse->link1->isLoneEnd());
  // The face was added before the wire, so the first edge is one of the polygon's sides.
  TopEdge* side = model->edges.front();
  EXPECT_FALSE(side->isWire());

  Loop* vertexLoop = inner->uses.front()->disks.front()->firstLink->loop;
  EXPECT_TRUE(vertexLoop->isVertexOnly());
  EXPECT_EQ(vertexLoop->linkCount(), 1);
  EXPECT_EQ(vertexLoop->vertexUse(), inner->uses.front());
  EXPECT_EQ(vertexLoop->mateLoop()->faceUse, face->back);
  EXPECT_EQ(face->front->loopCount(), 2);
  EXPECT_TRUE(face->back->isSide1());
  EXPECT_FALSE(face->front->isSide1());

  // The corners of a polygon's vertex share one disk with their mates.
  Disk* disk = a->uses.front()->disks.front();
  // The wire's end has a link without a mate, which must not count as a foreign one.
  EXPECT_FALSE(disk->hasForeignMate());
  Disk* corner = model->vertices.front()->uses.front()->disks.front();
  EXPECT_TRUE(corner->contains(corner->firstLink->mate));
  EXPECT_FALSE(corner->hasForeignMate());
  EXPECT_EQ(side->firstUse->linkAt(side->endVertex()), side->firstUse->link2);
  EXPECT_EQ(side->firstUse->linkAt(b), nullptr);

  std::vector<EdgeUse*> inRegion;
  side->usesInRegion(&outer, inRegion);
  // Both sides of the face lie in the outer region, yet the edge's single use is reported once.
  EXPECT_EQ(inRegion, std::vector<EdgeUse*>{side->firstUse});
  TopRegion elsewhere;
  inRegion.clear();
  side->usesInRegion(&elsewhere, inRegion);
  EXPECT_TRUE(inRegion.empty());

  // forgetUse: another use than the first changes nothing; the first use of
  // a wire edge (its first link has no mate) leaves the edge without one.
  EdgeUse* first = side->firstUse;
  side->forgetUse(wire->firstUse);
  EXPECT_EQ(side->firstUse, first);
  EdgeUse* wireUse = wire->firstUse;
  wire->forgetUse(wireUse);
  EXPECT_EQ(wire->firstUse, nullptr);
  // Puts the use back, because the check below covers the whole model and the wire needs its first
  // use again.
  wire->setFirstUse(wireUse);
  EXPECT_TRUE(topotest::topologyHolds(*model));
}

TEST(TopologyRelations, AdoptRingTakesEveryMemberAndCollectsTheDisksItEmptied) {
  Disk d1, d2, d3;
  Link a, b, c;
  d1.setFirstLink(&a);
  d2.setFirstLink(&b);
  // c belongs to d2 without being its first link, so the ring holds two links from d2, and d2 must
  // still be collected once.
  c.disk = &d2;
  diskSplice(&b, &c);
  diskSplice(&a, &b);  // one ring a, c, b
  std::vector<Disk*> collected;
  d3.adoptRing(&a, &collected);
  for (Link* l : {&a, &b, &c}) EXPECT_EQ(l->disk, &d3);
  EXPECT_TRUE(d3.contains(&c));
  EXPECT_EQ(collected, (std::vector<Disk*>{&d1, &d2}));
}

TEST(TopologyRelations, SplicesJoinAndCutRings) {
  Link a, b, c, d;
  loopSplice(&a, &b);
  EXPECT_EQ(a.loopNext, &b);
  EXPECT_EQ(b.loopNext, &a);
  // A splice exchanges the two next pointers, so the same call that joined two rings cuts them
  // apart when repeated.
  loopSplice(&a, &b);  // cut again
  EXPECT_EQ(a.loopNext, &a);
  EXPECT_EQ(b.loopNext, &b);
  diskSplice(&c, &d);
  EXPECT_EQ(c.diskNext, &d);
  EXPECT_EQ(d.diskNext, &c);
  pairMates(&a, &c);
  EXPECT_EQ(c.mate, &a);

  // edgeSplice joins two loops and the disks at the corners that follow.
  Link p, q, r, s;
  loopSplice(&p, &q);
  loopSplice(&r, &s);
  // Before the call the rings are p, q and r, s. Exchanging the successors of p and r leaves one
  // ring p, s, r, q.
  edgeSplice(&p, &r);
  EXPECT_EQ(p.loopNext, &s);
  EXPECT_EQ(r.loopNext, &q);
  EXPECT_EQ(p.diskNext, &r);
}

}  // namespace records_cases
