// The operators when memory runs out: each runs with its nth allocation
// failing, for n = 1, 2, ... until it runs without meeting the failure.
// Every failed run must throw std::bad_alloc with the model exactly as it
// was (every record, pointer and list order), no record left alive and the
// invariant checker clean. Records and list nodes come from the object heap
// in the release and ci builds, where the other allocations (vectors, hash
// maps, index nodes) fail in turn, and from operator new under the address
// sanitizer, where every allocation of an operator is failed in turn.

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "EulerOpsSupport.h"
#include "nmt/EntityKeeper.h"
#include "nmt/KeyedRTree.h"
#include "nmt/UseSet.h"
#include "nmt/detail/KillSteps.h"
#include "nmt/detail/WalkScratch.h"
#include "support/FailingAllocation.h"

using namespace nmt;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace outofmemory_cases {
using namespace eulertest;
using eulertest::Model;
using eulertest::RecordKind;

// Counts the events told, without allocating (a listener that allocates
// could itself meet the failure after the operator has finished).
struct EventCount : TopModelListener {
  int told = 0;
  void vertexAdded(TopVertex*) override { ++told; }
  void vertexRemoved(TopVertex*) override { ++told; }
  void edgeAdded(TopEdge*) override { ++told; }
  void edgeRemoved(TopEdge*) override { ++told; }
  void faceAdded(TopFace*) override { ++told; }
  void faceRemoved(TopFace*) override { ++told; }
  void regionAdded(TopRegion*) override { ++told; }
  void regionRemoved(TopRegion*) override { ++told; }
};

struct Case {
  const char* what;
  // Builds the model the operator works on and answers the operator.
  std::function<std::function<int()>(Model&)> prepare;
};

// Four vertices, six wire edges e[i][j] and the faces a case adds, on the
// case's model.
struct Frame {
  Model& m;
  TopVertex* v[4];
  TopEdge* e[4][4] = {};

  explicit Frame(Model& model) : m(model) {
    for (auto& vertex : v) vertex = m.vertex();
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 4; ++j) e[i][j] = e[j][i] = m.wire(v[i], v[j]);
    }
  }
  TopFace* face(int a, int b, int c) { return m.face(v[a], {e[a][b], e[b][c], e[c][a]}); }
};

void failEachAllocationInTurn(const Case& c) {
  SCOPED_TRACE(c.what);
  Model m;
  const std::function<int()> op = c.prepare(m);
  ASSERT_TRUE(topotest::topologyHolds(*m.model));
  m->listeners.removeFirst(&m.recorder);
  EventCount events;
  m->addListener(&events);
  for (long n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    const std::vector<std::string> was = structure(*m.model);
    const std::vector<int32_t> live = liveRecords();
    events.told = 0;
    // Each run starts with no room kept from the last, so that each one
    // meets the allocations in the same order.
    releaseOperatorRoom();
    int answer = -1;
    const failalloc::FailedRun run = failalloc::runFailingAt(n, [&] { answer = op(); });
    if (!run.failed || !run.threw) {
      // The operator met no failure, or did without what it could not get.
      EXPECT_EQ(answer, 0);
      EXPECT_TRUE(topotest::topologyHolds(*m.model));
      return;
    }
    ASSERT_EQ(structure(*m.model), was);
    ASSERT_EQ(liveRecords(), live) << "records made before the failure were left alive";
    ASSERT_EQ(events.told, 0) << "a listener was told of a change undone";
    ASSERT_TRUE(topotest::topologyHolds(*m.model));
  }
}

TEST(OutOfMemory, OperatorsThatMakeVerticesAndEdgesChangeNothingWhenAnAllocationFails) {
  const Case cases[] = {
      {"a vertex in a region",
       [](Model& m) -> std::function<int()> {
         m.vertex();
         return [&m] {
           TopVertex* v = nullptr;
           return m->makeVertexInRegion(m.outer, v);
         };
       }},
      {"a vertex on a face",
       [](Model& m) -> std::function<int()> {
         TopVertex* a = m.vertex();
         TopVertex* b = m.vertex();
         TopVertex* c = m.vertex();
         TopFace* f = m.face(a, {m.wire(a, b), m.wire(b, c), m.wire(c, a)});
         return [&m, f] {
           TopVertex* v = nullptr;
           return m->makeVertexOnFace(f, v);
         };
       }},
      {"a wire edge joining two shells",
       [](Model& m) -> std::function<int()> {
         TopVertex* a = m.vertex();
         TopVertex* b = m.vertex();
         TopVertex* c = m.vertex();
         m.wire(a, b);
         return [&m, b, c] {
           TopEdge* e = nullptr;
           return m->m_e(m.outer, b->uses.front(), c->uses.front(), e);
         };
       }},
      {"a wire edge inside one shell, from a vertex on a face",
       [](Model& m) -> std::function<int()> {
         TopVertex* a = m.vertex();
         TopVertex* b = m.vertex();
         TopVertex* c = m.vertex();
         m.face(a, {m.wire(a, b), m.wire(b, c), m.wire(c, a)});
         return [&m, a, c] {
           TopEdge* e = nullptr;
           return m->m_e(m.outer, a->uses.front(), c->uses.front(), e);
         };
       }},
      {"a wire edge from a vertex to itself",
       [](Model& m) -> std::function<int()> {
         TopVertex* a = m.vertex();
         TopVertex* b = m.vertex();
         m.wire(a, b);
         return [&m, a] {
           TopEdge* e = nullptr;
           return m->m_e(m.outer, a->uses.front(), a->uses.front(), e);
         };
       }},
      {"a wire edge split",
       [](Model& m) -> std::function<int()> {
         TopVertex* a = m.vertex();
         TopVertex* b = m.vertex();
         TopEdge* e = m.wire(a, b);
         m.wire(b, m.vertex());
         return [&m, e, b] {
           TopEdge* ne = nullptr;
           TopVertex* nv = nullptr;
           return m->splitEdge(e, b, ne, nv);
         };
       }},
      {"an edge between two faces split",
       [](Model& m) -> std::function<int()> {
         TopVertex* v[4];
         for (TopVertex*& vertex : v) vertex = m.vertex();
         TopEdge* e01 = m.wire(v[0], v[1]);
         m.face(v[0], {e01, m.wire(v[1], v[2]), m.wire(v[2], v[0])});
         m.face(v[0], {e01, m.wire(v[1], v[3]), m.wire(v[3], v[0])});
         return [&m, e01, v1 = v[1]] {
           TopEdge* ne = nullptr;
           TopVertex* nv = nullptr;
           return m->splitEdge(e01, v1, ne, nv);
         };
       }},
  };
  for (const Case& c : cases) failEachAllocationInTurn(c);
}

// Operators that free records or move one between lists: a removal never
// fails, and a move appends before it removes.
TEST(OutOfMemory, RemovalsAndShellMovesChangeNothingWhenAnAllocationFails) {
  const Case cases[] = {
      {"an isolated vertex killed",
       [](Model& m) -> std::function<int()> {
         m.vertex();
         TopVertex* v = m.vertex();
         return [&m, v] { return m->k_v(v); };
       }},
      {"a vertex on a face killed",
       [](Model& m) -> std::function<int()> {
         TopVertex* a = m.vertex();
         TopVertex* b = m.vertex();
         TopVertex* c = m.vertex();
         TopFace* f = m.face(a, {m.wire(a, b), m.wire(b, c), m.wire(c, a)});
         TopVertex* v = nullptr;
         m->makeVertexOnFace(f, v);
         return [&m, v] { return m->k_v(v); };
       }},
      {"a shell moved to another region",
       [](Model& m) -> std::function<int()> {
         auto* other = new TopRegion;
         m->addRegion(other);
         // Enough shells that taking one out of the region builds its
         // list's index.
         for (int i = 0; i < 40; ++i) m.vertex();
         auto at = m.outer->shells.begin();
         for (int i = 0; i < 20; ++i) ++at;
         return [&m, shell = *at, other] { return m->moveShell(shell, other); };
       }},
  };
  for (const Case& c : cases) failEachAllocationInTurn(c);
}

// Operators that splice rings of records already in the model: each makes
// its records, list nodes and room before its first change.
TEST(OutOfMemory, SplicingOperatorsChangeNothingWhenAnAllocationFails) {
  const Case cases[] = {
      {"a loop moved to the end of its face use",
       [](Model& m) -> std::function<int()> {
         Frame t(m);
         TopFace* f = t.face(0, 1, 2);
         TopVertex* on = nullptr;
         m->makeVertexOnFace(f, on);
         return [&m, f] { return m->moveLoop(f->front->loops.front(), f->front); };
       }},
      {"a hanging disk moved onto its vertex's other use",
       [](Model& m) -> std::function<int()> {
         Frame t(m);
         t.face(0, 1, 2);
         t.face(0, 1, 3);
         t.face(0, 2, 3);
         VertexUse* target = t.v[0]->uses.front();
         VertexUse* from = *std::next(t.v[0]->uses.begin());
         return
             [&m, disk = from->disks.front(), target] { return m->moveHangingDisk(disk, target); };
       }},
      {"a split wire edge joined again",
       [](Model& m) -> std::function<int()> {
         TopVertex* a = m.vertex();
         TopVertex* b = m.vertex();
         TopEdge* e = m.wire(a, b);
         m.wire(b, m.vertex());
         TopEdge* ne = nullptr;
         TopVertex* nv = nullptr;
         m->splitEdge(e, b, ne, nv);
         return [&m, ne, b] { return m->joinEdges(ne, b); };
       }},
      {"a split edge between two faces joined again",
       [](Model& m) -> std::function<int()> {
         Frame t(m);
         t.face(0, 1, 2);
         t.face(0, 1, 3);
         TopEdge* ne = nullptr;
         TopVertex* nv = nullptr;
         m->splitEdge(t.e[0][1], t.v[0], ne, nv);
         // With curves, so that the join takes the edge out of both faces'
         // indexes.
         m.giveCurves(ne);
         return [&m, ne, keep = t.v[0]] { return m->joinEdges(ne, keep); };
       }},
      {"an edge across a face joining a vertex-only loop to its boundary",
       [](Model& m) -> std::function<int()> {
         TopVertex* a = m.vertex();
         TopVertex* b = m.vertex();
         TopVertex* c = m.vertex();
         TopFace* f = m.face(a, {m.wire(a, b), m.wire(b, c), m.wire(c, a)});
         TopVertex* on = nullptr;
         m->makeVertexOnFace(f, on);
         return [&m, a, on, f] {
           TopEdge* e = nullptr;
           TopFace* made = nullptr;
           return m->mm_e(a, cornerEdge(f, a), on, nullptr, f, e, made);
         };
       }},
      {"an edge across a face splitting it",
       [](Model& m) -> std::function<int()> {
         TopVertex* v[4];
         for (TopVertex*& vertex : v) vertex = m.vertex();
         std::vector<TopEdge*> ring;
         for (int i = 0; i < 4; ++i) ring.push_back(m.wire(v[i], v[(i + 1) % 4]));
         TopFace* f = m.face(v[0], ring);
         return [&m, v0 = v[0], v2 = v[2], f] {
           TopEdge* e = nullptr;
           TopFace* made = nullptr;
           return m->mm_e(v0, cornerEdge(f, v0), v2, cornerEdge(f, v2), f, e, made);
         };
       }},
      {"a lone wire edge killed, its ends falling apart",
       [](Model& m) -> std::function<int()> {
         TopEdge* e = m.wire(m.vertex(), m.vertex());
         return [&m, e] { return m->k_e(e, nullptr, nullptr); };
       }},
      {"the last wire edge to a vertex killed, the vertex left alone",
       [](Model& m) -> std::function<int()> {
         TopVertex* a = m.vertex();
         TopVertex* b = m.vertex();
         m.wire(a, b);
         TopEdge* e = m.wire(b, m.vertex());
         return [&m, e] { return m->k_e(e, nullptr, nullptr); };
       }},
      {"a wire edge of a ring killed, its ends still joined",
       [](Model& m) -> std::function<int()> {
         TopVertex* a = m.vertex();
         TopVertex* b = m.vertex();
         TopVertex* c = m.vertex();
         TopEdge* e = m.wire(a, b);
         m.wire(b, c);
         m.wire(c, a);
         return [&m, e] { return m->k_e(e, nullptr, nullptr); };
       }},
      {"a wire edge from a vertex to itself killed",
       [](Model& m) -> std::function<int()> {
         TopVertex* a = m.vertex();
         m.wire(a, m.vertex());
         TopEdge* e = m.wire(a, a);
         return [&m, e] { return m->k_e(e, nullptr, nullptr); };
       }},
      {"an edge between two faces killed, one face going",
       [](Model& m) -> std::function<int()> {
         Frame t(m);
         TopFace* kept = t.face(0, 1, 2);
         t.face(0, 2, 3);
         return [&m, e = t.e[0][2], kept] { return m->k_e(e, nullptr, kept); };
       }},
      {"a bridge from a face's boundary to a vertex on it killed",
       [](Model& m) -> std::function<int()> {
         TopVertex* a = m.vertex();
         TopVertex* b = m.vertex();
         TopVertex* c = m.vertex();
         TopFace* f = m.face(a, {m.wire(a, b), m.wire(b, c), m.wire(c, a)});
         TopVertex* on = nullptr;
         m->makeVertexOnFace(f, on);
         TopEdge* bridge = nullptr;
         TopFace* none = nullptr;
         m->mm_e(a, cornerEdge(f, a), on, nullptr, f, bridge, none);
         // With curves, so that the kill takes the bridge out of the face's
         // index.
         m.giveCurves(bridge);
         return [&m, bridge] { return m->k_e(bridge, nullptr, nullptr); };
       }},
  };
  for (const Case& c : cases) failEachAllocationInTurn(c);
}

// The uses m_f walks for a ring of edges from start, each edge's first use,
// every side 0.
std::function<int()> makeFaceOp(Model& m, TopVertex* start, const std::vector<TopEdge*>& edges) {
  std::vector<EdgeUse*> ring;
  for (TopEdge* e : edges) ring.push_back(e->firstUse);
  return [&m, start, ring] {
    TopFace* f = nullptr;
    TopRegion* r = nullptr;
    std::vector<Disk*> hanging;
    return m->m_f(start, ring, std::vector<int>(ring.size(), 0), f, r, hanging);
  };
}

// A ring of count wire edges around count new vertices; answers the
// vertices.
std::vector<TopVertex*> wireRing(Model& m, int count, std::vector<TopEdge*>& edges) {
  std::vector<TopVertex*> v;
  for (int i = 0; i < count; ++i) v.push_back(m.vertex());
  for (int i = 0; i < count; ++i) edges.push_back(m.wire(v[i], v[(i + 1) % count]));
  return v;
}

// m_f makes every record, list node and room it may need before its first
// splice: its counts are bounds taken from the ring. The rows pass through
// the walk's short and long forms (more than sixteen corners), disks left
// without a corner of the face, and the search and shell that a face
// closing off a volume makes.
TEST(OutOfMemory, MakingAFaceChangesNothingWhenAnAllocationFails) {
  const Case cases[] = {
      {"a face over three wire edges",
       [](Model& m) {
         std::vector<TopEdge*> edges;
         std::vector<TopVertex*> v = wireRing(m, 3, edges);
         return makeFaceOp(m, v[0], edges);
       }},
      {"a face over twenty wire edges",
       [](Model& m) {
         std::vector<TopEdge*> edges;
         std::vector<TopVertex*> v = wireRing(m, 20, edges);
         return makeFaceOp(m, v[0], edges);
       }},
      {"a face beside another on a shared edge, a wire edge hanging at a corner",
       [](Model& m) {
         Frame t(m);
         t.face(0, 1, 2);
         m.wire(t.v[3], m.vertex());
         return makeFaceOp(m, t.v[0], {t.e[0][1], t.e[1][3], t.e[3][0]});
       }},
      {"the last face of a tetrahedron, closing off its inside",
       [](Model& m) {
         Frame t(m);
         t.face(0, 1, 2);
         t.face(0, 1, 3);
         t.face(0, 2, 3);
         return makeFaceOp(m, t.v[1], {t.e[1][2], t.e[2][3], t.e[3][1]});
       }},
      {"a second face over twenty edges of a face, closing off the space between them",
       [](Model& m) {
         std::vector<TopEdge*> edges;
         std::vector<TopVertex*> v = wireRing(m, 20, edges);
         m.face(v[0], edges);
         return makeFaceOp(m, v[0], edges);
       }},
  };
  for (const Case& c : cases) failEachAllocationInTurn(c);
}

// k_f of a face without holes makes its disks, nodes and shell room before
// its first change, and k_e of an edge that bounds one face alone makes the
// room of the wire edge's kill before k_f runs.
TEST(OutOfMemory, KillingAFaceWithoutHolesChangesNothingWhenAnAllocationFails) {
  const Case cases[] = {
      {"a face inside one shell killed",
       [](Model& m) -> std::function<int()> {
         Frame t(m);
         t.face(0, 1, 2);
         TopFace* f = t.face(0, 1, 3);
         return [&m, f] { return m->k_f(f, 0); };
       }},
      {"the last face of a tetrahedron killed, the region it closed off going",
       [](Model& m) -> std::function<int()> {
         Frame t(m);
         t.face(0, 1, 2);
         t.face(0, 1, 3);
         t.face(0, 2, 3);
         TopFace* f = t.face(1, 2, 3);
         return [&m, f] { return m->k_f(f, 1); };
       }},
      {"the last face of a tetrahedron killed, the outer region going",
       [](Model& m) -> std::function<int()> {
         Frame t(m);
         t.face(0, 1, 2);
         t.face(0, 1, 3);
         t.face(0, 2, 3);
         TopFace* f = t.face(1, 2, 3);
         return [&m, f] { return m->k_f(f, 0); };
       }},
      {"an edge bounding one face alone killed, with the face",
       [](Model& m) -> std::function<int()> {
         Frame t(m);
         t.face(0, 1, 2);
         return [&m, e = t.e[0][1]] { return m->k_e(e, nullptr, nullptr); };
       }},
  };
  for (const Case& c : cases) failEachAllocationInTurn(c);
}

// A square face with a vertex on it for each of holes, the first n of
// them joined by wire edges across the face into one hole with edges when
// joined is set; answers the face.
TopFace* holedSquare(Model& m, int holes, std::vector<TopVertex*>& inside, bool joined = false) {
  TopVertex* v[4];
  for (TopVertex*& vertex : v) vertex = m.vertex();
  std::vector<TopEdge*> ring;
  for (int i = 0; i < 4; ++i) ring.push_back(m.wire(v[i], v[(i + 1) % 4]));
  TopFace* f = m.face(v[0], ring);
  inside.resize(static_cast<size_t>(holes));
  for (TopVertex*& on : inside) m->makeVertexOnFace(f, on);
  if (joined) {
    TopEdge* across = nullptr;
    TopFace* none = nullptr;
    m->mm_e(inside[0], nullptr, inside[1], nullptr, f, across, none);
    m.giveCurves(across);
  }
  return f;
}

// k_f of a face with holes bridges them, kills the face and then each
// bridge, which may split the shell (a hole's boundary held only by the
// face goes its own way): it makes the bridges' records, the corners'
// disks and every split shell's room before the first bridge. k_e of an
// edge that bounds such a face alone runs through it.
TEST(OutOfMemory, KillingAFaceWithHolesChangesNothingWhenAnAllocationFails) {
  const Case cases[] = {
      {"a face with one hole killed, the hole's vertex left alone",
       [](Model& m) -> std::function<int()> {
         std::vector<TopVertex*> inside;
         TopFace* f = holedSquare(m, 1, inside);
         return [&m, f] { return m->k_f(f, 1); };
       }},
      {"a face with four holes, one with an edge, killed",
       [](Model& m) -> std::function<int()> {
         std::vector<TopVertex*> inside;
         TopFace* f = holedSquare(m, 5, inside, true);
         return [&m, f] { return m->k_f(f, 0); };
       }},
      {"a face killed whose holes hold a wire edge hanging only there, and one tied outside",
       [](Model& m) -> std::function<int()> {
         std::vector<TopVertex*> inside;
         TopFace* f = holedSquare(m, 3, inside);
         // A wire edge from the first hole that nothing else holds, and one
         // from the third to the square's corner: that hole stays joined.
         m.wire(inside[0], m.vertex());
         TopEdge* first = f->front->loops.front()->firstLink->edgeUse->edge;
         m.wire(inside[2], topVertexOfUse(first->firstUse->link1));
         return [&m, f] { return m->k_f(f, 1); };
       }},
      {"the last face of a tetrahedron, with a hole, killed keeping the outer region",
       [](Model& m) -> std::function<int()> {
         Frame t(m);
         t.face(0, 1, 2);
         t.face(0, 1, 3);
         t.face(0, 2, 3);
         TopFace* f = t.face(1, 2, 3);
         TopVertex* on = nullptr;
         m->makeVertexOnFace(f, on);
         return [&m, f] { return m->k_f(f, 0); };
       }},
      {"the last face of a tetrahedron, with two holes, killed keeping the inner region",
       [](Model& m) -> std::function<int()> {
         Frame t(m);
         t.face(0, 1, 2);
         t.face(0, 1, 3);
         t.face(0, 2, 3);
         TopFace* f = t.face(1, 2, 3);
         TopVertex* on = nullptr;
         m->makeVertexOnFace(f, on);
         m->makeVertexOnFace(f, on);
         return [&m, f] { return m->k_f(f, 1); };
       }},
      {"an edge bounding a face with holes alone killed, with the face",
       [](Model& m) -> std::function<int()> {
         std::vector<TopVertex*> inside;
         TopFace* f = holedSquare(m, 3, inside, true);
         TopEdge* e = f->front->loops.front()->firstLink->edgeUse->edge;
         return [&m, e] { return m->k_e(e, nullptr, nullptr); };
       }},
  };
  for (const Case& c : cases) failEachAllocationInTurn(c);
}

// The bridges' edges come from the task's keeper before k_f's first change.
// A run that fails gives them back newest first, so that the run that then
// succeeds gets the very same records and the keeper ends up holding each
// bridge once, retired with the face's kill.
TEST(OutOfMemory, AFailedKillOfAFaceWithHolesGivesItsBridgesBackToTheKeeper) {
  for (long n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    EntityKeeper keeper;
    Model m;
    std::vector<TopVertex*> inside;
    TopFace* f = holedSquare(m, 3, inside);
    m->listeners.removeFirst(&m.recorder);
    bool failed = false;
    {
      EntityKeeper::Session session(*m.model, keeper);
      releaseOperatorRoom();
      const failalloc::FailedRun run =
          failalloc::runFailingAt(n, [&] { EXPECT_EQ(m->k_f(f, 1), 0); });
      failed = run.failed;
      if (run.threw) {
        ASSERT_EQ(m->k_f(f, 1), 0);
      }
    }
    EXPECT_EQ(keeper.retiredCount(), 3u) << "a failed run left bridges the next one did not take";
    EXPECT_TRUE(topotest::topologyHolds(*m.model));
    if (!failed) break;
  }
}

static_assert(noexcept(std::declval<detail::FaceKill&>().commit()),
              "the change of a face's kill must not fail");
static_assert(noexcept(std::declval<detail::EdgeKill&>().commit()),
              "the change of an edge's kill must not fail");

// What a kill case kills: edge (keeping keepFace), or with no edge, face
// (keeping the region of side 0 when keepSide0Region is set).
struct KillArgs {
  TopEdge* edge = nullptr;
  TopFace* keepFace = nullptr;
  TopFace* face = nullptr;
  int keepSide0Region = 0;
};

struct KillCase {
  const char* what;
  std::function<KillArgs(Model&)> prepare;
};

// A snapshot with each record's identifier counted from the last one given
// of its kind before the model was made, so that two models built alike
// compare equal.
Snapshot relativeSnapshot(const TopModel& model, const std::vector<int32_t>& before) {
  Snapshot s = snapshot(model);
  const std::vector<RecordKind>& kinds = recordKinds();
  for (size_t k = 0; k < kinds.size(); ++k) {
    for (int32_t& id : s.*kinds[k].ids) id -= before[k];
  }
  return s;
}

// The kills in their two steps: every allocation is the plan's. The commit
// runs with every allocation failing and leaves the model as the operator
// leaves a model built alike, down to the records made and their order.
TEST(OutOfMemory, TheCommitOfAKillNeedsNoMemory) {
  const KillCase cases[] = {
      {"a lone wire edge, its ends falling apart",
       [](Model& m) { return KillArgs{m.wire(m.vertex(), m.vertex())}; }},
      {"a wire edge of a ring, its ends still joined",
       [](Model& m) {
         TopVertex* a = m.vertex();
         TopVertex* b = m.vertex();
         TopVertex* c = m.vertex();
         TopEdge* e = m.wire(a, b);
         m.wire(b, c);
         m.wire(c, a);
         return KillArgs{e};
       }},
      {"an edge between two faces, one face going",
       [](Model& m) {
         Frame t(m);
         TopFace* kept = t.face(0, 1, 2);
         t.face(0, 2, 3);
         return KillArgs{t.e[0][2], kept};
       }},
      {"a bridge from a face's boundary to a vertex on it",
       [](Model& m) {
         TopVertex* a = m.vertex();
         TopVertex* b = m.vertex();
         TopVertex* c = m.vertex();
         TopFace* f = m.face(a, {m.wire(a, b), m.wire(b, c), m.wire(c, a)});
         TopVertex* on = nullptr;
         m->makeVertexOnFace(f, on);
         TopEdge* bridge = nullptr;
         TopFace* none = nullptr;
         m->mm_e(a, cornerEdge(f, a), on, nullptr, f, bridge, none);
         m.giveCurves(bridge);
         return KillArgs{bridge};
       }},
      {"an edge bounding a face with holes alone, with the face",
       [](Model& m) {
         std::vector<TopVertex*> inside;
         TopFace* f = holedSquare(m, 3, inside, true);
         return KillArgs{f->front->loops.front()->firstLink->edgeUse->edge};
       }},
      {"the last face of a tetrahedron, the region it closed off going",
       [](Model& m) {
         Frame t(m);
         t.face(0, 1, 2);
         t.face(0, 1, 3);
         t.face(0, 2, 3);
         return KillArgs{nullptr, nullptr, t.face(1, 2, 3), 1};
       }},
      {"a face with four holes, one with an edge",
       [](Model& m) {
         std::vector<TopVertex*> inside;
         return KillArgs{nullptr, nullptr, holedSquare(m, 5, inside, true), 0};
       }},
      {"a face whose holes hold a wire edge hanging only there, and one tied outside",
       [](Model& m) {
         std::vector<TopVertex*> inside;
         TopFace* f = holedSquare(m, 3, inside);
         m.wire(inside[0], m.vertex());
         TopEdge* first = f->front->loops.front()->firstLink->edgeUse->edge;
         m.wire(inside[2], topVertexOfUse(first->firstUse->link1));
         return KillArgs{nullptr, nullptr, f, 1};
       }},
      {"the last face of a tetrahedron, with two holes, keeping the inner region",
       [](Model& m) {
         Frame t(m);
         t.face(0, 1, 2);
         t.face(0, 1, 3);
         t.face(0, 2, 3);
         TopFace* f = t.face(1, 2, 3);
         TopVertex* on = nullptr;
         m->makeVertexOnFace(f, on);
         m->makeVertexOnFace(f, on);
         return KillArgs{nullptr, nullptr, f, 1};
       }},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int32_t> beforeOperator = lastIds();
    Model byOperator;
    const KillArgs a = c.prepare(byOperator);
    ASSERT_EQ(a.edge != nullptr ? byOperator->k_e(a.edge, nullptr, a.keepFace)
                                : byOperator->k_f(a.face, a.keepSide0Region),
              0);
    const Snapshot expected = relativeSnapshot(*byOperator.model, beforeOperator);

    const std::vector<int32_t> beforeSteps = lastIds();
    Model bySteps;
    const KillArgs b = c.prepare(bySteps);
    // The recorder allocates; the model's own lists never do.
    bySteps->listeners.removeFirst(&bySteps.recorder);
    const std::vector<int32_t> live = liveRecords();
    if (b.edge != nullptr) {
      ASSERT_FALSE(detail::EdgeKill::refuses(b.edge));
      detail::EdgeKill kill(*bySteps.model, b.edge, b.keepFace);
      failalloc::failAll();
      kill.commit();
      failalloc::allowAll();
    } else {
      ASSERT_FALSE(detail::FaceKill::refuses(b.face));
      detail::FaceKill kill(*bySteps.model, b.face, b.keepSide0Region);
      failalloc::failAll();
      kill.commit();
      failalloc::allowAll();
    }
    EXPECT_TRUE(topotest::topologyHolds(*bySteps.model));
    EXPECT_EQ(differences(relativeSnapshot(*bySteps.model, beforeSteps), expected), "");
    EXPECT_NE(liveRecords(), live) << "the commit changed no record";
  }
}

// What a task's operator made, as a later task's handles name it.
struct Made {
  TopVertex* vertex = nullptr;
  TopEdge* edge = nullptr;
  TopFace* face = nullptr;
  TopRegion* region = nullptr;
};

struct KeptCase {
  const char* what;
  // Builds the model; answers the operator, which fills in what it made,
  // and its inverse, which kills that again.
  std::function<std::pair<std::function<int(Made&)>, std::function<int(const Made&)>>(Model&)>
      prepare;
};

// A task's operator that runs out of memory inside its keeper's session
// leaves no record behind and no place taken in the keeper: the run that
// then succeeds, undone and redone, brings back the very same records, and
// once the model and the keeper are gone nothing of them is left alive.
TEST(OutOfMemory, AKeeperSessionForgetsWhatAFailedOperatorMade) {
  const KeptCase cases[] = {
      {"a vertex in a region",
       [](Model& m) {
         m.vertex();
         return std::pair<std::function<int(Made&)>, std::function<int(const Made&)>>{
             [&m](Made& made) { return m->makeVertexInRegion(m.outer, made.vertex); },
             [&m](const Made& made) { return m->k_v(made.vertex); }};
       }},
      {"a wire edge joining two shells",
       [](Model& m) {
         TopVertex* a = m.vertex();
         TopVertex* b = m.vertex();
         TopVertex* c = m.vertex();
         m.wire(a, b);
         return std::pair<std::function<int(Made&)>, std::function<int(const Made&)>>{
             [&m, b, c](Made& made) {
               return m->m_e(m.outer, b->uses.front(), c->uses.front(), made.edge);
             },
             [&m](const Made& made) { return m->k_e(made.edge, nullptr, nullptr); }};
       }},
      {"a wire edge split",
       [](Model& m) {
         TopVertex* a = m.vertex();
         TopVertex* b = m.vertex();
         TopEdge* e = m.wire(a, b);
         m.wire(b, m.vertex());
         return std::pair<std::function<int(Made&)>, std::function<int(const Made&)>>{
             [&m, e, b](Made& made) { return m->splitEdge(e, b, made.edge, made.vertex); },
             [&m, b](const Made& made) { return m->joinEdges(made.edge, b); }};
       }},
      {"the last face of a tetrahedron, closing off a region",
       [](Model& m) {
         Frame t(m);
         t.face(0, 1, 2);
         t.face(0, 1, 3);
         t.face(0, 2, 3);
         const std::vector<TopEdge*> edges{t.e[1][2], t.e[2][3], t.e[3][1]};
         return std::pair<std::function<int(Made&)>, std::function<int(const Made&)>>{
             [&m, start = t.v[1], edges](Made& made) {
               // The uses as they are at each run: the undo frees those the
               // face took.
               std::vector<EdgeUse*> ring;
               for (TopEdge* e : edges) ring.push_back(e->firstUse);
               std::vector<Disk*> hanging;
               return m->m_f(start, ring, {0, 0, 0}, made.face, made.region, hanging);
             },
             // The new region lies on the face's side 1: side 0's stays.
             [&m](const Made& made) { return m->k_f(made.face, 1); }};
       }},
  };
  for (const KeptCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (long n = 1;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      const std::vector<int32_t> live = liveRecords();
      bool failed = false;
      {
        EntityKeeper keeper;
        Model m;
        auto [op, undo] = c.prepare(m);
        // The recorder allocates: it would fail after the operator is done.
        m->listeners.removeFirst(&m.recorder);
        Made made;
        {
          EntityKeeper::Session session(*m.model, keeper);
          releaseOperatorRoom();
          const failalloc::FailedRun run = failalloc::runFailingAt(n, [&] { op(made); });
          failed = run.failed;
          if (run.threw) {
            made = Made{};
            ASSERT_EQ(op(made), 0);
          }
        }
        const int32_t vertexId = made.vertex != nullptr ? made.vertex->id : 0;
        const int32_t edgeId = made.edge != nullptr ? made.edge->id : 0;
        const int32_t faceId = made.face != nullptr ? made.face->id : 0;
        const int32_t regionId = made.region != nullptr ? made.region->id : 0;
        {
          EntityKeeper::Session session(*m.model, keeper);
          ASSERT_EQ(undo(made), 0);
        }
        Made again;
        {
          EntityKeeper::Session session(*m.model, keeper);
          ASSERT_EQ(op(again), 0);
        }
        EXPECT_EQ(again.vertex, made.vertex) << "the redo made another vertex";
        EXPECT_EQ(again.edge, made.edge) << "the redo made another edge";
        EXPECT_EQ(again.face, made.face) << "the redo made another face";
        EXPECT_EQ(again.region, made.region) << "the redo made another region";
        if (again.face != nullptr) {
          EXPECT_EQ(again.face->id, faceId);
        }
        if (again.region != nullptr) {
          EXPECT_EQ(again.region->id, regionId);
        }
        if (again.vertex != nullptr) {
          EXPECT_EQ(again.vertex->id, vertexId);
        }
        if (again.edge != nullptr) {
          EXPECT_EQ(again.edge->id, edgeId);
        }
        EXPECT_TRUE(topotest::topologyHolds(*m.model));
      }
      ASSERT_EQ(liveRecords(), live) << "a record outlived its model and keeper";
      if (!failed) break;
    }
  }
}

// A batch removal from a shell's use set needs scratch; without memory for
// it, the same uses still leave the set, those that stay keep exact slots,
// and the detached uses that joined another set meanwhile (as a move does)
// stay members there.
TEST(OutOfMemory, ABatchRemovalWithoutMemoryTakesOutTheSameUses) {
  struct Use {
    UseSlot setSlot;
  };
  std::vector<Use> pool(200);
  UseSet<Use> set;
  UseSet<Use> other;
  for (Use& use : pool) set.insert(&use);
  std::vector<uint32_t> places;
  for (size_t i = 0; i < pool.size(); i += 3) {
    ASSERT_TRUE(set.detach(&pool[i], places));
    other.insert(&pool[i]);
  }
  failalloc::failAll();
  set.eraseDetached(places);
  failalloc::allowAll();
  EXPECT_EQ(set.size() + other.size(), pool.size());
  for (size_t i = 0; i < pool.size(); ++i) {
    EXPECT_EQ(set.contains(&pool[i]), i % 3 != 0) << i;
    EXPECT_EQ(other.contains(&pool[i]), i % 3 == 0) << i;
  }
}

// Edits of an index made within the room made for them take no memory: the
// operators bring faces' edge indexes in step after their splices. Batches
// of random insertions, moves and removals run with every allocation
// failing, on trees from empty to several levels deep, and the index must
// still answer as a brute-force map.
TEST(OutOfMemory, IndexEditsWithinTheirRoomNeedNoMemory) {
  using Box = themath::BoundingBox3<double>;
  std::mt19937 rng(20261215);
  std::uniform_real_distribution<double> coord(0, 100), size(0, 6);
  std::uniform_int_distribution<int> keyOf(0, 1999), op(0, 9), batchOf(1, 40);
  auto randomBox = [&] {
    const double x = coord(rng), y = coord(rng), z = coord(rng);
    return Box(x, y, z, x + size(rng), y + size(rng), z + size(rng));
  };
  KeyedRTree<int> index;
  std::map<int, Box> brute;
  for (int batch = 0; batch < 400; ++batch) {
    SCOPED_TRACE("batch " + std::to_string(batch));
    // The batch is drawn first: only the index may run while nothing can
    // be allocated.
    struct Edit {
      int key;
      Box box;
      bool remove;
    };
    std::vector<Edit> edits(static_cast<size_t>(batchOf(rng)));
    for (Edit& edit : edits) {
      // Mostly insertions and moves early on, so that the tree grows deep;
      // removals as often as insertions later, so that nodes dissolve and
      // their entries go in again.
      edit = Edit{keyOf(rng), randomBox(), op(rng) >= (batch < 200 ? 8 : 5)};
    }
    KeyedRTree<int>::Room room;
    room.add(index, edits.size());
    bool threw = false;
    failalloc::failAll();
    try {
      for (const Edit& edit : edits) {
        if (edit.remove)
          index.remove(edit.key);
        else
          index.insertOrUpdate(edit.box, edit.key);
      }
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    failalloc::allowAll();
    for (const Edit& edit : edits) {
      if (edit.remove)
        brute.erase(edit.key);
      else
        brute[edit.key] = edit.box;
    }
    ASSERT_FALSE(threw) << "an edit needed memory its room did not hold";
    ASSERT_EQ(index.size(), brute.size());
    for (const auto& [key, box] : brute) {
      const Box* stored = index.boxOf(key);
      ASSERT_TRUE(stored != nullptr && *stored == box) << "key " << key;
    }
    std::vector<int> found;
    index.search([](const Box&) { return themath::SearchEnums::Intersects; }, found);
    ASSERT_EQ(found.size(), brute.size()) << "the tree and the map disagree";
  }
  EXPECT_GE(index.depth(), 3) << "the batches never reached a tree of three levels";
}

}  // namespace outofmemory_cases
