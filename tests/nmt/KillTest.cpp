#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "EulerOpsSupport.h"

using namespace nmt;
using topotest::topologyHolds;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace kill_cases {
using namespace eulertest;
using eulertest::Model;

// A square a-b-c-d with one face.
struct Square {
  Model m;
  TopVertex* v[4];
  TopEdge* e[4];
  TopFace* face;
  Square() {
    for (auto& vertex : v) vertex = m.vertex();
    for (int i = 0; i < 4; ++i) e[i] = m.wire(v[i], v[(i + 1) % 4]);
    face = m.face(v[0], {e[0], e[1], e[2], e[3]});
    m.recorder.take();
  }
};

// The square with three vertex-only holes and one hole with an edge (the
// wire edge of the face between two more vertices on it). Its side-0 loops:
// the outer one, then the holes in that order.
struct HoledSquare : Square {
  std::vector<TopVertex*> inside = std::vector<TopVertex*>(5);
  TopEdge* across = nullptr;
  HoledSquare() {
    for (auto& v : inside) EXPECT_EQ(m->makeVertexOnFace(face, v), 0);
    TopFace* none = nullptr;
    EXPECT_EQ(m->mm_e(inside[3], nullptr, inside[4], nullptr, face, across, none), 0);
    m.giveCurves(across);
    EXPECT_TRUE(topologyHolds(*m.model));
    EXPECT_EQ(face->front->loopCount(), 5);
    m.recorder.take();
  }
  // The first corner of side-0 loop i.
  Link* corner(int i) const {
    auto it = face->front->loops.begin();
    while (i-- > 0) ++it;
    return (*it)->firstLink;
  }
};

// A corner's mate damaged for the length of one operator call and mended
// afterwards. No sound model has such a corner; an operator handed one must
// refuse before it changes anything.
struct DamagedMate {
  Link* corner;
  Link* sound;
  DamagedMate(Link* damaged, Link* mate) : corner(damaged), sound(damaged->mate) {
    damaged->mate = mate;
  }
  ~DamagedMate() { corner->mate = sound; }
};

// Runs call with corner's mate damaged and expects it refused with every
// record, pointer, edge index, identifier counter and listener as they
// were, and the model sound once the mate is mended.
void expectRefusedUnchanged(Model& m, Link* corner, Link* mate, const std::function<int()>& call) {
  const std::vector<std::string> before = structure(*m.model);
  const std::vector<int32_t> ids = lastIds();
  const std::vector<int32_t> live = liveRecords();
  {
    const DamagedMate damage(corner, mate);
    const std::vector<std::string> damaged = structure(*m.model);
    EXPECT_EQ(call(), 1);
    EXPECT_EQ(structure(*m.model), damaged);
  }
  EXPECT_TRUE(topologyHolds(*m.model));
  EXPECT_EQ(structure(*m.model), before);
  EXPECT_EQ(lastIds(), ids);
  EXPECT_EQ(liveRecords(), live);
  EXPECT_TRUE(m.recorder.events.empty());
}

class CloseTetrahedron : public ::testing::TestWithParam<int> {};

TEST_P(CloseTetrahedron, KillingTheClosingFaceMergesTheRegions) {
  const int keepSide0 = GetParam();
  Tetrahedron t;
  Model& m = t.m;
  t.face(0, 1, 2);
  t.face(0, 1, 3);
  t.face(0, 2, 3);
  const topotest::TopologyCounts open = topotest::countTopology(*m.model);
  TopRegion* inner = nullptr;
  TopFace* last = t.face(1, 2, 3, &inner);
  ASSERT_NE(inner, nullptr);
  m.recorder.take();
  const int32_t lastId = last->id;

  TopRegion* gone = keepSide0 != 0 ? inner : m.outer;
  TopRegion* kept = keepSide0 != 0 ? m.outer : inner;
  const int32_t goneId = gone->id;
  TopRegion* outer = m.outer;
  std::vector<int32_t> goneShells;
  for (Shell* shell : gone->shells) goneShells.push_back(shell->id);

  // A listener looking at the removed region during the event sees it as it
  // was, its shells still in it.
  struct ShellsAtRemoval : TopModelListener {
    std::vector<int32_t> shells;
    void regionRemoved(TopRegion* r) override {
      for (Shell* shell : r->shells) shells.push_back(shell->id);
    }
  } witness;
  m->addListener(&witness);
  ASSERT_EQ(m->k_f(last, keepSide0), 0);
  m->listeners.removeFirst(&witness);
  ASSERT_TRUE(topologyHolds(*m.model));
  EXPECT_EQ(m.recorder.take(),
            (std::vector<std::string>{ev("regionRemoved", goneId), ev("faceRemoved", lastId)}));
  EXPECT_EQ(witness.shells, goneShells);
  ASSERT_EQ(m->regions.count(), 1);
  EXPECT_EQ(m->regions.front(), kept);
  EXPECT_EQ(m->outerRegion, keepSide0 != 0 ? outer : nullptr);
  ASSERT_EQ(kept->shells.count(), 1);
  EXPECT_EQ(useCounts(kept->shells.front()), (UseCounts{5, 9, 6}));
  EXPECT_EQ(t.v[0]->uses.count(), 2);
  EXPECT_EQ(topotest::countTopology(*m.model), open);
}

INSTANTIATE_TEST_SUITE_P(BothSides, CloseTetrahedron, ::testing::Values(1, 0));

TEST(KillEdge, WireEdgeLeavesTwoIsolatedVerticesInTwoShells) {
  Model m;
  TopVertex* a = m.vertex();
  TopVertex* b = m.vertex();
  TopEdge* e = m.wire(a, b);
  m.recorder.take();
  const int32_t id = e->id;
  ASSERT_EQ(m->k_e(e, nullptr, nullptr), 0);
  ASSERT_TRUE(topologyHolds(*m.model));
  EXPECT_EQ(m.recorder.take(), std::vector<std::string>{ev("edgeRemoved", id)});
  EXPECT_EQ(m.outer->shells.count(), 2);
  EXPECT_NE(a->uses.front()->shell, b->uses.front()->shell);
  EXPECT_TRUE(a->uses.front()->disks.front()->firstLink->isLoneEnd());
  EXPECT_TRUE(b->uses.front()->disks.front()->firstLink->isLoneEnd());
}

TEST(KillEdge, EdgeBetweenTwoFacesRemovesTheFaceThatIsNotKept) {
  Model m;
  TopVertex* v[4];
  for (auto& vertex : v) vertex = m.vertex();
  TopEdge* ab = m.wire(v[0], v[1]);
  TopEdge* bc = m.wire(v[1], v[2]);
  TopEdge* ca = m.wire(v[2], v[0]);
  TopEdge* cd = m.wire(v[2], v[3]);
  TopEdge* da = m.wire(v[3], v[0]);
  TopFace* f1 = m.face(v[0], {ab, bc, ca});
  TopFace* f2 = m.face(v[0], {ca, cd, da});
  ASSERT_TRUE(topologyHolds(*m.model));
  m.recorder.take();
  const int32_t caId = ca->id;
  const int32_t f2Id = f2->id;
  ASSERT_EQ(m->k_e(ca, nullptr, f1), 0);
  ASSERT_TRUE(topologyHolds(*m.model));
  EXPECT_EQ(m.recorder.take(),
            (std::vector<std::string>{ev("faceRemoved", f2Id), ev("edgeRemoved", caId)}));
  ASSERT_EQ(m->faces.count(), 1);
  EXPECT_EQ(m->faces.front(), f1);
  ASSERT_EQ(f1->front->loopCount(), 1);
  EXPECT_EQ(f1->front->loops.front()->linkCount(), 4);
  EXPECT_EQ(f1->back->loops.front()->linkCount(), 4);
}

TEST(KillEdge, EdgeBoundingOneFaceKillsTheFaceFirst) {
  Model m;
  TopVertex* a = m.vertex();
  TopVertex* b = m.vertex();
  TopVertex* c = m.vertex();
  TopEdge* ab = m.wire(a, b);
  TopEdge* bc = m.wire(b, c);
  TopEdge* ca = m.wire(c, a);
  TopFace* f = m.face(a, {ab, bc, ca});
  m.recorder.take();
  const int32_t fId = f->id;
  const int32_t abId = ab->id;
  ASSERT_EQ(m->k_e(ab, nullptr, nullptr), 0);
  ASSERT_TRUE(topologyHolds(*m.model));
  EXPECT_EQ(m.recorder.take(),
            (std::vector<std::string>{ev("faceRemoved", fId), ev("edgeRemoved", abId)}));
  EXPECT_TRUE(m->faces.empty());
  EXPECT_EQ(m->edges.count(), 2);
  EXPECT_TRUE(bc->isWire());
  EXPECT_TRUE(ca->isWire());
  EXPECT_EQ(m.outer->shells.count(), 1) << "b and a stay joined through c";
}

TEST(SplitFace, SplitsBetweenTwoCornersOfOneLoopAndJoinsBackWithKillEdge) {
  Square s;
  Model& m = s.m;
  const Snapshot before = snapshot(*m.model);
  TopEdge* edge = nullptr;
  TopFace* made = nullptr;
  ASSERT_EQ(m->mm_e(s.v[0], cornerEdge(s.face, s.v[0]), s.v[2], cornerEdge(s.face, s.v[2]), s.face,
                    edge, made),
            0);
  ASSERT_TRUE(topologyHolds(*m.model));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->surface.get(), s.face->surface.get()) << "the split-off part lies on the surface";
  EXPECT_EQ(m.recorder.take(),
            (std::vector<std::string>{ev("faceAdded", made->id), ev("edgeAdded", edge->id)}));
  for (TopFace* f : {s.face, made}) {
    for (int side = 0; side < 2; ++side) {
      ASSERT_EQ(f->use(side)->loopCount(), 1);
      EXPECT_EQ(f->use(side)->loops.front()->linkCount(), 3);
    }
  }
  const int32_t madeId = made->id;
  const int32_t edgeId = edge->id;
  ASSERT_EQ(m->k_e(edge, nullptr, s.face), 0);
  ASSERT_TRUE(topologyHolds(*m.model));
  EXPECT_EQ(m.recorder.take(),
            (std::vector<std::string>{ev("faceRemoved", madeId), ev("edgeRemoved", edgeId)}));
  EXPECT_EQ(snapshot(*m.model).counts, before.counts);
}

TEST(SplitFace, ToAVertexOnTheFaceJoinsTheLoopsAndKillEdgeSplitsThemAgain) {
  Square s;
  Model& m = s.m;
  TopVertex* inside = nullptr;
  ASSERT_EQ(m->makeVertexOnFace(s.face, inside), 0);
  m.recorder.take();
  const Snapshot before = snapshot(*m.model);
  TopEdge* edge = nullptr;
  TopFace* made = nullptr;
  ASSERT_EQ(m->mm_e(s.v[1], cornerEdge(s.face, s.v[1]), inside, nullptr, s.face, edge, made), 0);
  ASSERT_TRUE(topologyHolds(*m.model));
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(m.recorder.take(), std::vector<std::string>{ev("edgeAdded", edge->id)});
  EXPECT_EQ(s.face->front->loopCount(), 1);
  EXPECT_EQ(s.face->back->loopCount(), 1);
  EXPECT_EQ(s.face->front->loops.front()->linkCount(), 6);

  const int32_t edgeId = edge->id;
  ASSERT_EQ(m->k_e(edge, nullptr, nullptr), 0);
  ASSERT_TRUE(topologyHolds(*m.model));
  EXPECT_EQ(m.recorder.take(), std::vector<std::string>{ev("edgeRemoved", edgeId)});
  EXPECT_EQ(s.face->front->loopCount(), 2);
  EXPECT_EQ(s.face->back->loopCount(), 2);
  EXPECT_EQ(snapshot(*m.model).counts, before.counts);
}

TEST(SplitFace, AVertexNotOnTheFaceChangesNothing) {
  Square s;
  Model& m = s.m;
  TopVertex* away = m.vertex();
  m.recorder.take();
  const Snapshot before = snapshot(*m.model);
  const std::vector<int32_t> live = liveRecords();
  TopEdge* edge = nullptr;
  TopFace* made = nullptr;
  EXPECT_EQ(m->mm_e(s.v[0], cornerEdge(s.face, s.v[0]), away, nullptr, s.face, edge, made), 1);
  EXPECT_EQ(edge, nullptr);
  EXPECT_EQ(made, nullptr);
  EXPECT_TRUE(topologyHolds(*m.model));
  EXPECT_EQ(snapshot(*m.model), before);
  EXPECT_EQ(liveRecords(), live);
  EXPECT_TRUE(m.recorder.events.empty());
}

TEST(KillFace, FaceWithAHoleIsBridgedAndTheBridgeRemovedAgain) {
  Square s;
  Model& m = s.m;
  TopVertex* inside = nullptr;
  ASSERT_EQ(m->makeVertexOnFace(s.face, inside), 0);
  m.recorder.take();
  const int32_t faceId = s.face->id;
  const int32_t nextEdge = TopEdge::counter.lastId + 1;
  ASSERT_EQ(m->k_f(s.face, 1), 0);
  ASSERT_TRUE(topologyHolds(*m.model));
  EXPECT_EQ(m.recorder.take(),
            (std::vector<std::string>{ev("edgeAdded", nextEdge), ev("faceRemoved", faceId),
                                      ev("edgeRemoved", nextEdge)}));
  EXPECT_TRUE(m->faces.empty());
  EXPECT_EQ(m->edges.count(), 4);
  EXPECT_EQ(inside->uses.count(), 1);
  EXPECT_TRUE(inside->uses.front()->disks.front()->firstLink->isLoneEnd());
}

TEST(KillFace, ManyHolesAreBridgedInTurnAndEveryBridgeGoesAgain) {
  Square s;
  Model& m = s.m;
  std::vector<TopVertex*> inside(5);
  for (auto& v : inside) ASSERT_EQ(m->makeVertexOnFace(s.face, v), 0);
  // One hole with an edge: a wire edge of the face between two of them.
  TopEdge* across = nullptr;
  TopFace* none = nullptr;
  ASSERT_EQ(m->mm_e(inside[3], nullptr, inside[4], nullptr, s.face, across, none), 0);
  ASSERT_EQ(none, nullptr);
  ASSERT_TRUE(topologyHolds(*m.model));
  ASSERT_EQ(s.face->front->loopCount(), 5);
  m.recorder.take();
  const int32_t faceId = s.face->id;
  const int32_t first = TopEdge::counter.lastId + 1;
  ASSERT_EQ(m->k_f(s.face, 1), 0);
  ASSERT_TRUE(topologyHolds(*m.model));
  std::vector<std::string> expected;
  for (int i = 0; i < 4; ++i) expected.push_back(ev("edgeAdded", first + i));
  expected.push_back(ev("faceRemoved", faceId));
  for (int i = 0; i < 4; ++i) expected.push_back(ev("edgeRemoved", first + i));
  EXPECT_EQ(m.recorder.take(), expected);
  EXPECT_TRUE(m->faces.empty());
  EXPECT_EQ(m->edges.count(), 5);
  EXPECT_TRUE(across->isWire());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(inside[i]->uses.count(), 1);
    EXPECT_TRUE(inside[i]->uses.front()->disks.front()->firstLink->isLoneEnd());
  }
  // The square's shell, one shell per lone vertex and one for the wire edge.
  EXPECT_EQ(m.outer->shells.count(), 5);
}

// Every bridge of k_f joins the side-1 loops of its corners' mates; a hole
// whose first corner has no mate of its own on side 1 cannot be bridged.
// k_f refuses it before the first bridge, wherever in the chain it lies,
// and so does k_e of an edge of that face alone.
TEST(KillFace, AHoleThatCannotBeBridgedIsRefusedBeforeAnyBridge) {
  struct Case {
    const char* what;
    int hole;
    std::function<Link*(const HoledSquare&)> mate;
  };
  const std::vector<Case> cases{
      {"the second loop's corner without a mate", 1, [](auto&) { return nullptr; }},
      {"a corner mated on the outer loop's side 1", 2,
       [](const HoledSquare& h) { return h.corner(0)->mate; }},
      {"the last corner mated on the first hole's side 1", 4,
       [](const HoledSquare& h) { return h.corner(1)->mate; }},
      {"a corner mated on side 0", 3, [](const HoledSquare& h) { return h.corner(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HoledSquare h;
    expectRefusedUnchanged(h.m, h.corner(c.hole), c.mate(h), [&] { return h.m->k_f(h.face, 1); });
    // k_e of an edge of that face alone kills the face first, so it refuses too.
    expectRefusedUnchanged(h.m, h.corner(c.hole), c.mate(h),
                           [&] { return h.m->k_e(h.e[0], nullptr, nullptr); });
    // Mended, the same face goes.
    EXPECT_EQ(h.m->k_f(h.face, 1), 0);
    EXPECT_TRUE(topologyHolds(*h.m.model));
  }
}

// mm_e refuses two corners whose sides disagree (one would split, the
// other join) and a corner whose mate is not on the face's side 1.
TEST(SplitFace, CornersWhoseSidesDisagreeAreRefusedUnchanged) {
  struct Case {
    const char* what;
    int to;  // 0: the square's corner at c, 1: the first hole
    std::function<std::pair<Link*, Link*>(const HoledSquare&)> damage;
  };
  // The side-0 corners at a and c lie on the outer loop.
  auto at = [](const HoledSquare& h, int i) {
    return findLink(h.v[i], cornerEdge(h.face, h.v[i]), h.face->front);
  };
  const std::vector<Case> cases{
      {"side 0 joins, side 1 would split", 1,
       [&](const HoledSquare& h) {
         return std::pair{h.corner(1), at(h, 2)->mate};
       }},
      {"side 0 splits, side 1 would join", 0,
       [&](const HoledSquare& h) {
         return std::pair{at(h, 2), h.corner(1)->mate};
       }},
      {"a corner mated on side 0", 1,
       [](const HoledSquare& h) {
         return std::pair{h.corner(1), h.corner(2)};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HoledSquare h;
    TopVertex* b = c.to == 0 ? h.v[2] : h.inside[0];
    TopEdge* be = c.to == 0 ? cornerEdge(h.face, h.v[2]) : nullptr;
    const auto [corner, mate] = c.damage(h);
    TopEdge* edge = nullptr;
    TopFace* made = nullptr;
    expectRefusedUnchanged(h.m, corner, mate, [&] {
      return h.m->mm_e(h.v[0], cornerEdge(h.face, h.v[0]), b, be, h.face, edge, made);
    });
    EXPECT_EQ(edge, nullptr);
    EXPECT_EQ(made, nullptr);
  }
}

TEST(KillEdge, AnEdgeWithThreeUsesIsRefusedUnchanged) {
  Model m;
  TopVertex* v[5];
  for (auto& vertex : v) vertex = m.vertex();
  TopEdge* ab = m.wire(v[0], v[1]);
  std::vector<TopFace*> faces;
  for (int k = 2; k < 5; ++k) {
    TopEdge* bk = m.wire(v[1], v[k]);
    TopEdge* ka = m.wire(v[k], v[0]);
    faces.push_back(m.face(v[0], {ab, bk, ka}));
    ASSERT_TRUE(topologyHolds(*m.model));
  }
  m.recorder.take();
  const Snapshot before = snapshot(*m.model);
  EXPECT_EQ(m->k_e(ab, nullptr, nullptr), 1);
  EXPECT_TRUE(topologyHolds(*m.model));
  EXPECT_EQ(snapshot(*m.model), before);
  EXPECT_TRUE(m.recorder.events.empty());
}

}  // namespace kill_cases
