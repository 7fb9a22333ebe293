/*
 * Tests the operators that take topology apart or move it: k_v, joinEdges, moveHangingDisk,
 * moveLoop, moveShell and the deletion of a whole model. The tests build a small model, run the
 * operator, and compare the result with a snapshot, structure listing, event list or count of live
 * records, often with topologyHolds as a check in between. A return of 0 means done and 1 means
 * refused. The recorder gathers events from the building steps too, so it is emptied with take()
 * before an operator whose events are compared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EulerOpsSupport.h"

using namespace nmt;
using topotest::topologyHolds;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace removemove_cases {
using namespace eulertest;
using eulertest::Model;

TEST(KillVertex, IsolatedVertexGoesWithItsShellAndUses) {
  Model m;
  m.vertex();
  TopVertex* v = m.vertex();
  m.recorder.take();
  // Copied now because k_v deletes v, while the expected event still needs its id.
  const int32_t id = v->id;
  const std::vector<int32_t> live = liveRecords();
  ASSERT_EQ(m->k_v(v), 0);
  ASSERT_TRUE(topologyHolds(*m.model));
  EXPECT_EQ(m.recorder.take(), std::vector<std::string>{ev("vertexRemoved", id)});
  // Each vertex had come with a shell of its own, so the first vertex's shell is the one left.
  EXPECT_EQ(m.outer->shells.count(), 1);
  std::vector<int32_t> expected = live;
  // One shell, vertex, vertex use, disk and link fewer (the kinds in recordKinds order).
  for (int kind : {1, 7, 8, 9, 10}) --expected[kind];
  EXPECT_EQ(liveRecords(), expected);
}

TEST(KillVertex, VertexOnAFaceTakesItsLoopFromEachSide) {
  Tetrahedron t;
  TopFace* f = t.face(0, 1, 2);
  TopVertex* on = nullptr;
  ASSERT_EQ(t.m->makeVertexOnFace(f, on), 0);
  // The face's boundary and the new vertex's own loop make two; k_v has to bring both front and
  // back down to one again.
  ASSERT_EQ(f->front->loopCount(), 2);
  ASSERT_EQ(t.m->k_v(on), 0);
  ASSERT_TRUE(topologyHolds(*t.m.model));
  EXPECT_EQ(f->front->loopCount(), 1);
  EXPECT_EQ(f->back->loopCount(), 1);
}

TEST(KillVertex, EndOfAWireEdgeIsRefusedUnchanged) {
  Model m;
  TopVertex* a = m.vertex();
  TopVertex* b = m.vertex();
  m.wire(a, b);
  // Drops the building events, so an empty recorder at the end shows that the refused call
  // announced nothing.
  m.recorder.take();
  const Snapshot before = snapshot(*m.model);
  EXPECT_EQ(m->k_v(a), 1);
  EXPECT_TRUE(topologyHolds(*m.model));
  EXPECT_EQ(snapshot(*m.model), before);
  EXPECT_TRUE(m.recorder.events.empty());
}

// splitEdge then joinEdges with the new edge and the split end as keep.
void splitAndJoin(Model& m, TopEdge* edge, TopVertex* end) {
  const Snapshot before = snapshot(*m.model);
  const std::vector<int32_t> live = liveRecords();
  TopEdge* ne = nullptr;
  TopVertex* nv = nullptr;
  ASSERT_EQ(m->splitEdge(edge, end, ne, nv), 0);
  ASSERT_TRUE(topologyHolds(*m.model));
  m.recorder.take();
  // The join deletes both ne and nv, so their ids are read while the records still exist.
  const int32_t neId = ne->id;
  const int32_t nvId = nv->id;
  ASSERT_EQ(m->joinEdges(ne, end), 0);
  ASSERT_TRUE(topologyHolds(*m.model));
  EXPECT_EQ(m.recorder.take(),
            (std::vector<std::string>{ev("edgeRemoved", neId), ev("vertexRemoved", nvId)}));
  // The callers pass either end of the edge, so end may come back as its start or its end vertex.
  EXPECT_TRUE(edge->startVertex() == end || edge->endVertex() == end);
  EXPECT_EQ(snapshot(*m.model), before);
  EXPECT_EQ(liveRecords(), live);
}

TEST(JoinEdges, UndoesSplitEdgeOfAWireEdge) {
  Model m;
  TopVertex* a = m.vertex();
  TopVertex* b = m.vertex();
  TopEdge* e = m.wire(a, b);
  splitAndJoin(m, e, a);
  splitAndJoin(m, e, b);
}

TEST(JoinEdges, UndoesSplitEdgeOfEdgesOfOneAndTwoFaces) {
  Tetrahedron t;
  t.face(0, 1, 2);
  // Edge 1-2 bounds one face here; edge 0-1 bounds two once face 0-1-3 is added, and edge 2-3 is
  // tried on the closed tetrahedron.
  splitAndJoin(t.m, t.e[1][2], t.v[1]);
  t.face(0, 1, 3);
  splitAndJoin(t.m, t.e[0][1], t.v[0]);
  splitAndJoin(t.m, t.e[0][1], t.v[1]);
  t.face(0, 2, 3);
  t.face(1, 2, 3);
  splitAndJoin(t.m, t.e[2][3], t.v[3]);
}

TEST(MoveHangingDisk, MovingTheLastDiskDeletesItsVertexUse) {
  Tetrahedron t;
  t.face(0, 1, 2);
  t.face(0, 1, 3);
  t.face(0, 2, 3);
  // The three faces close the fan around vertex 0, which gives it one use inside the fan and one
  // outside, though face 1-2-3 is still open.
  ASSERT_EQ(t.v[0]->uses.count(), 2);
  VertexUse* target = t.v[0]->uses.front();
  auto second = t.v[0]->uses.begin();
  ++second;
  VertexUse* from = *second;
  ASSERT_EQ(from->disks.count(), 1);
  Disk* disk = from->disks.front();
  // from is gone after the move, so its deletion is shown by the live count and not through the
  // pointer.
  const int32_t liveUses = VertexUse::counter.live;
  ASSERT_EQ(t.m->moveHangingDisk(disk, target), 0);
  ASSERT_TRUE(topologyHolds(*t.m.model));
  EXPECT_EQ(t.v[0]->uses.count(), 1);
  EXPECT_EQ(disk->vertexUse, target);
  EXPECT_EQ(VertexUse::counter.live, liveUses - 1);
  // Onto its own use, or onto a use of another vertex: nothing happens.
  const Snapshot before = snapshot(*t.m.model);
  // Staying on the same use counts as success, while another vertex's use is refused; one snapshot
  // serves both calls, as neither may change the model.
  EXPECT_EQ(t.m->moveHangingDisk(disk, target), 0);
  EXPECT_EQ(t.m->moveHangingDisk(disk, t.v[1]->uses.front()), 1);
  EXPECT_EQ(snapshot(*t.m.model), before);
}

TEST(MoveLoopAndShell, ReparentAndBack) {
  Model m;
  TopVertex* a = m.vertex();
  TopRegion* other = new TopRegion;
  m->addRegion(other);
  Shell* shell = a->uses.front()->shell;
  ASSERT_EQ(m->moveShell(shell, other), 0);
  EXPECT_EQ(shell->region, other);
  // The vertex's shell was the only one in the outer region, so moving it leaves that region
  // empty.
  EXPECT_TRUE(m.outer->shells.empty());
  EXPECT_TRUE(topologyHolds(*m.model));
  ASSERT_EQ(m->moveShell(shell, m.outer), 0);
  EXPECT_EQ(m.outer->shells.count(), 1);

  Tetrahedron t;
  TopFace* f = t.face(0, 1, 2);
  TopFace* g = t.face(0, 1, 3);
  TopVertex* on = nullptr;
  ASSERT_EQ(t.m->makeVertexOnFace(f, on), 0);
  Loop* loop = nullptr;
  for (Loop* l : f->front->loops) {
    if (l->isVertexOnly()) loop = l;
  }
  ASSERT_NE(loop, nullptr);
  // Only the front loop moves and its mate stays on f's back, so the model is checked again only
  // after the loop has returned.
  ASSERT_EQ(t.m->moveLoop(loop, g->front), 0);
  EXPECT_EQ(loop->faceUse, g->front);
  EXPECT_EQ(g->front->loopCount(), 2);
  ASSERT_EQ(t.m->moveLoop(loop, f->front), 0);
  EXPECT_TRUE(topologyHolds(*t.m.model));
}

// A hole with an edge moved to another face, each side to the same side:
// the edge leaves the index of the face it left and joins that of the face
// it reached, and comes back with the loops.
TEST(MoveLoop, TheEdgesOfAMovedLoopFollowItInTheFacesIndexes) {
  Tetrahedron t;
  TopFace* f = t.face(0, 1, 2);
  TopFace* g = t.face(0, 1, 3);
  TopVertex* ends[2];
  for (auto& v : ends) ASSERT_EQ(t.m->makeVertexOnFace(f, v), 0);
  TopEdge* across = nullptr;
  TopFace* none = nullptr;
  // Joins the two lone vertices by an edge, which gives the face a hole that has an edge to index.
  ASSERT_EQ(t.m->mm_e(ends[0], nullptr, ends[1], nullptr, f, across, none), 0);
  t.m.giveCurves(across);
  ASSERT_TRUE(topologyHolds(*t.m.model));
  // Asserted first, so that the null found after the move proves the entry was removed and had not
  // been missing all along.
  ASSERT_NE(f->edgeIndex.boxOf(across), nullptr);
  const std::vector<std::string> before = structure(*t.m.model);
  Loop* hole = findLink(ends[0], across, f->front)->loop;
  Loop* mateHole = hole->mateLoop();
  // Between these two moves the hole's sides lie on different faces, so the check waits until both
  // have arrived.
  ASSERT_EQ(t.m->moveLoop(hole, g->front), 0);
  ASSERT_EQ(t.m->moveLoop(mateHole, g->back), 0);
  EXPECT_TRUE(topologyHolds(*t.m.model));
  EXPECT_EQ(f->edgeIndex.boxOf(across), nullptr);
  EXPECT_NE(g->edgeIndex.boxOf(across), nullptr);
  ASSERT_EQ(t.m->moveLoop(hole, f->front), 0);
  ASSERT_EQ(t.m->moveLoop(mateHole, f->back), 0);
  EXPECT_TRUE(topologyHolds(*t.m.model));
  EXPECT_EQ(structure(*t.m.model), before);
}

TEST(DeleteAll, FreesEveryRecordOnce) {
  const std::vector<int32_t> live = liveRecords();
  {
    // The mix covers a closed tetrahedron, a vertex on a face, a split edge and an isolated
    // vertex, so that deletion meets many kinds of record.
    Tetrahedron t;
    t.face(0, 1, 2);
    t.face(0, 1, 3);
    TopVertex* on = nullptr;
    ASSERT_EQ(t.m->makeVertexOnFace(t.m->faces.front(), on), 0);
    t.face(0, 2, 3);
    t.face(1, 2, 3);
    TopVertex* lone = t.m.vertex();
    TopEdge* ne = nullptr;
    TopVertex* nv = nullptr;
    ASSERT_EQ(t.m->splitEdge(t.e[0][1], t.v[0], ne, nv), 0);
    ASSERT_TRUE(topologyHolds(*t.m.model));
    (void)lone;
    // With no listeners left, the teardown at the end of the block runs unobserved.
    t.m->listeners.clear();
  }
  // A record left behind would make its count higher than before, and one counted out twice would
  // make it lower.
  EXPECT_EQ(liveRecords(), live);
}

}  // namespace removemove_cases
