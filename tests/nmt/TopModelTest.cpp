/*
 * Checks the model's topology operators: making a vertex in a region or on a face, joining
 * vertices by a wire edge, and splitting an edge. Tests that work on a model start from a fresh
 * Fixture, whose recorder collects the events the model reports. They run operators that answer 0
 * on success and 1 on refusal, then compare events, record counts and the pointers between records
 * with what is expected. topologyHolds is asked again after changes, because right counts alone
 * would not show a wrongly linked record.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "EulerOpsSupport.h"
#include "nmt/TopCursors.h"
#include "nmt/TopMessages.h"
#include "nmt/Topology.h"
#include "support/TopologyBuilder.h"
#include "support/TopologyChecker.h"

using namespace nmt;
using topotest::countTopology;
using topotest::ModelPtr;
using topotest::topologyHolds;

// Named for the file rather than anonymous: the test program is compiled in
// batches of files (a unity build), where anonymous namespaces are shared.
namespace topmodel_cases {

using eulertest::Recorder;

// Gives the recorder's text form of an event, so ev("edgeAdded", 7) is "edgeAdded 7". Events are
// compared as whole strings, so the name and the single space must match exactly.
std::string ev(const char* what, int32_t id) {
  return std::string(what) + " " + std::to_string(id);
}

// A model made by create, with its region as the outer region and a
// recorder registered twice (it must hear each event once).
struct Fixture {
  ModelPtr model;
  TopRegion* outer = nullptr;
  Recorder recorder;

  // create fills in both the model and its region. The recorder is attached last, so nothing done
  // by create or setOuterRegion can appear in its events.
  Fixture() {
    TopModel* made = nullptr;
    EXPECT_EQ(TopModel::create(made, outer), 0);
    model.reset(made);
    model->setOuterRegion(outer);
    model->addListener(&recorder);
    model->addListener(&recorder);
  }
  TopVertex* vertex(const Point3d& at) {
    TopVertex* v = nullptr;
    EXPECT_EQ(model->makeVertexInRegion(outer, v), 0);
    v->setPosition(at);
    return v;
  }
  // Joins the two vertices through the first use of each, which is enough for vertices that have a
  // single use. The edge runs from a to b, and tests rely on that direction.
  TopEdge* wire(TopVertex* a, TopVertex* b) {
    TopEdge* e = nullptr;
    EXPECT_EQ(model->m_e(outer, a->uses.front(), b->uses.front(), e), 0);
    return e;
  }
};

TEST(TopModelCreate, MakesAModelWithOneListedRegionAndReportsNothing) {
  Fixture f;
  EXPECT_EQ(f.model->regions.count(), 1);
  EXPECT_EQ(f.model->regions.front(), f.outer);
  EXPECT_TRUE(f.outer->shells.empty());
  EXPECT_TRUE(f.recorder.events.empty());
  EXPECT_EQ(f.model->listeners.count(), 1) << "a listener registered twice is held once";
  EXPECT_TRUE(topologyHolds(*f.model));
}

TEST(TopModelEvents, EachMakeOperatorReportsExactlyItsEventsInOrder) {
  Fixture f;
  TopVertex* a = f.vertex({0, 0, 0});
  EXPECT_EQ(f.recorder.take(), std::vector<std::string>{ev("vertexAdded", a->id)});
  TopVertex* b = f.vertex({1, 0, 0});
  // Drops the event of b, so that the next take holds only what the wire edge reports.
  f.recorder.take();
  TopEdge* e = f.wire(a, b);
  EXPECT_EQ(f.recorder.take(), std::vector<std::string>{ev("edgeAdded", e->id)});
  ASSERT_TRUE(topologyHolds(*f.model));

  TopEdge* ne = nullptr;
  TopVertex* nv = nullptr;
  ASSERT_EQ(f.model->splitEdge(e, a, ne, nv), 0);
  // The new edge is reported before the new vertex. The comparison is of ordered lists, so
  // swapping the two reports fails here.
  EXPECT_EQ(f.recorder.take(),
            (std::vector<std::string>{ev("edgeAdded", ne->id), ev("vertexAdded", nv->id)}));
  ASSERT_TRUE(topologyHolds(*f.model));

  // There is no take after this helper, so the exact match below also requires that building the
  // face reports nothing to the recorder.
  TopFace* face = topotest::addPolygonFace(*f.model, *f.outer, {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}});
  TopVertex* on = nullptr;
  ASSERT_EQ(f.model->makeVertexOnFace(face, on), 0);
  EXPECT_EQ(f.recorder.take(), std::vector<std::string>{ev("vertexAdded", on->id)});
  EXPECT_TRUE(topologyHolds(*f.model));

  // The list helpers report after the change.
  f.model->removeEdge(ne);
  // Removing only takes the edge off the model's list. The record stays alive, which is why its id
  // can still be read and the same pointer listed again.
  EXPECT_FALSE(f.model->edges.contains(ne));
  f.model->addEdge(ne);
  EXPECT_EQ(f.recorder.take(),
            (std::vector<std::string>{ev("edgeRemoved", ne->id), ev("edgeAdded", ne->id)}));
}

TEST(TopModelMakeVertex, InRegionIsAnIsolatedVertexInAShellOfItsOwn) {
  Fixture f;
  TopVertex* v = f.vertex({1, 2, 3});
  EXPECT_EQ(f.outer->shells.count(), 1);
  ASSERT_EQ(v->uses.count(), 1);
  const VertexUse* use = v->uses.front();
  EXPECT_EQ(use->shell->region, f.outer);
  // With no edge at the vertex, its disk still has a link, and that link is marked as a lone end.
  EXPECT_TRUE(use->disks.front()->firstLink->isLoneEnd());
  EXPECT_TRUE(topologyHolds(*f.model));
}

TEST(TopModelMakeVertex, OnFaceGivesOneVertexOnlyLoopAndVertexUseOnEachSide) {
  Fixture f;
  TopFace* face = topotest::addPolygonFace(*f.model, *f.outer, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
  // Give the back side a shell of its own, so that "each side's shell" is seen.
  auto* backShell = new Shell;
  f.outer->addShell(backShell);
  const auto before = countTopology(*f.model);
  TopVertex* v = nullptr;
  ASSERT_EQ(f.model->makeVertexOnFace(face, v), 0);
  ASSERT_EQ(v->uses.count(), 2);
  // The order matters: the use on the front side comes first, then the one on the back side.
  std::vector<VertexUse*> uses(v->uses.begin(), v->uses.end());
  EXPECT_EQ(uses[0]->shell, face->front->shell);
  EXPECT_EQ(uses[1]->shell, face->back->shell);
  // The new loop is looked for in second place, behind the loop that bounds the triangle.
  const Loop* loop0 = face->front->loops.begin() == face->front->loops.end()
                          ? nullptr
                          : *(++face->front->loops.begin());
  ASSERT_NE(loop0, nullptr);
  EXPECT_TRUE(loop0->isVertexOnly());
  EXPECT_EQ(loop0->mateLoop()->faceUse, face->back);
  auto after = countTopology(*f.model);
  EXPECT_EQ(after.vertices, before.vertices + 1);
  // One vertex-only loop is added on each side of the face, and the two are mates, hence two more
  // loops for one vertex.
  EXPECT_EQ(after.loops, before.loops + 2);
  EXPECT_EQ(after.vertexUses, before.vertexUses + 2);
  // The shell must leave the region's list before it is deleted, or the list would name freed
  // memory when the topology is checked.
  f.outer->removeShell(backShell);
  delete backShell;
  EXPECT_TRUE(topologyHolds(*f.model));
}

TEST(TopModelWireEdge, BetweenShellsKeepsTheLargerShellAndDeletesTheOther) {
  Fixture f;
  TopVertex* a = f.vertex({0, 0, 0});
  TopVertex* b = f.vertex({1, 0, 0});
  TopVertex* c = f.vertex({2, 0, 0});
  f.wire(a, b);  // equal counts: the shell of b survives
  Shell* big = a->uses.front()->shell;
  EXPECT_EQ(big, b->uses.front()->shell);
  // Three lone vertices made three shells, and the first wire merged two of them.
  EXPECT_EQ(f.outer->shells.count(), 2);
  // The counter covers the whole process, so only the difference across the next call means
  // anything.
  const int32_t liveShells = Shell::counter.live;
  TopEdge* e = f.wire(c, b);  // c's shell is smaller and goes
  EXPECT_EQ(Shell::counter.live, liveShells - 1);
  EXPECT_EQ(f.outer->shells.count(), 1);
  EXPECT_EQ(f.outer->shells.front(), big);
  EXPECT_EQ(c->uses.front()->shell, big);
  EXPECT_EQ(big->vertexUses.size(), 3u);
  EXPECT_EQ(big->edgeUses.size(), 2u);
  EXPECT_TRUE(e->isWire());
  EXPECT_TRUE(topologyHolds(*f.model));
}

TEST(TopModelWireEdge, FromAVertexWithEdgesAddsADiskWithOneLink) {
  Fixture f;
  TopVertex* hub = f.vertex({0, 0, 0});
  TopVertex* a = f.vertex({1, 0, 0});
  TopVertex* b = f.vertex({0, 1, 0});
  f.wire(hub, a);
  TopEdge* second = f.wire(hub, b);
  const VertexUse* use = hub->uses.front();
  // One disk per edge end: two wires at hub give two disks, with none left over from when hub was
  // isolated.
  ASSERT_EQ(use->disks.count(), 2);
  const Disk* added = *(++use->disks.begin());
  EXPECT_EQ(added->firstLink->diskNext, added->firstLink) << "the new disk rings one link";
  EXPECT_EQ(added->firstLink->edgeUse, second->firstUse);
  EXPECT_EQ(second->startVertex(), hub);
  EXPECT_EQ(second->endVertex(), b);
  EXPECT_TRUE(topologyHolds(*f.model));
}

TEST(TopModelSplitEdge, AWireEdgeGetsAVertexBetweenItsEnds) {
  Fixture f;
  TopVertex* a = f.vertex({0, 0, 0});
  TopVertex* b = f.vertex({2, 0, 0});
  TopEdge* e = f.wire(a, b);
  TopEdge* ne = nullptr;
  TopVertex* nv = nullptr;
  ASSERT_EQ(f.model->splitEdge(e, b, ne, nv), 0);
  nv->setPosition({1, 0, 0});
  EXPECT_TRUE(topologyHolds(*f.model));
  // The new edge takes over the end named in the call, and the old edge keeps the other. Splitting
  // a-b at b gives ne from b to nv and e from a to nv.
  EXPECT_EQ(ne->startVertex(), b);
  EXPECT_EQ(ne->endVertex(), nv);
  EXPECT_EQ(e->startVertex(), a);
  EXPECT_EQ(e->endVertex(), nv);
  EXPECT_TRUE(ne->isWire());
  EXPECT_TRUE(e->isWire());
  const auto c = countTopology(*f.model);
  EXPECT_EQ(c.shells, 1);
  EXPECT_EQ(c.vertices, 3);
  EXPECT_EQ(c.edges, 2);
  EXPECT_EQ(c.edgeUses, 2);
  EXPECT_EQ(c.vertexUses, 3);
  // One disk each at a and b plus two at nv make four.
  EXPECT_EQ(c.disks, 4) << "the middle vertex has one disk per edge end";
}

// Edges of faces: each use around the edge gets its own vertex use of the
// new vertex, the corners on both sides of each face pair up again.
TEST(TopModelSplitEdge, EdgesOfFacesSplitOnEverySide) {
  struct Case {
    const char* name;
    bool book;
  };
  for (const Case& c : {Case{"triangle edge", false}, Case{"edge shared by two faces", true}}) {
    SCOPED_TRACE(c.name);
    Fixture f;
    TopEdge* e = nullptr;
    if (c.book) {
      e = topotest::addBook(*f.model, *f.outer, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 1});
    } else {
      topotest::addPolygonFace(*f.model, *f.outer, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
      e = f.model->edges.front();
    }
    ASSERT_TRUE(topologyHolds(*f.model));
    const auto before = countTopology(*f.model);
    std::vector<EdgeUse*> uses;
    e->usesInRegion(nullptr, uses);
    TopVertex* end = e->endVertex();
    TopEdge* ne = nullptr;
    TopVertex* nv = nullptr;
    ASSERT_EQ(f.model->splitEdge(e, end, ne, nv), 0);
    EXPECT_TRUE(topologyHolds(*f.model));
    const auto after = countTopology(*f.model);
    // The number of uses is read from the edge before the split, so the same expectations serve
    // both cases.
    const auto n = static_cast<int64_t>(uses.size());
    EXPECT_EQ(after.edges, before.edges + 1);
    EXPECT_EQ(after.vertices, before.vertices + 1);
    EXPECT_EQ(after.edgeUses, before.edgeUses + n);
    EXPECT_EQ(after.vertexUses, before.vertexUses + n);
    // Each use of the edge gains a partner on the new edge, and each partner has two ends. An edge
    // with two uses therefore gains four links.
    EXPECT_EQ(after.links, before.links + 2 * n);
    EXPECT_EQ(nv->uses.count(), n);
    // A triangle with one side split has four corners.
    for (const Loop* loop : f.model->faces.front()->front->loops) EXPECT_EQ(loop->linkCount(), 4);
    std::vector<EdgeUse*> newUses;
    ne->usesInRegion(nullptr, newUses);
    EXPECT_EQ(static_cast<int64_t>(newUses.size()), n);
    // Either direction of the new edge is accepted here; only its pair of ends is fixed.
    EXPECT_TRUE((ne->startVertex() == end && ne->endVertex() == nv) ||
                (ne->startVertex() == nv && ne->endVertex() == end));
  }
}

// Operators that cannot do what they are asked answer 1, report nothing and
// leave every record and identifier counter as it was.
// The operators' process-wide debug message exists from load on, as a
// debug message (logged, never shown) with its fixed text.
TEST(TopModelMessages, IncompatibleArgumentsIsAProcessWideDebugMessage) {
  EXPECT_STREQ(kIncompatibleArguments.text(), "Incompatible arguments in topology operator");
  EXPECT_STREQ(kIncompatibleArguments.kindName(), "Debug");
}

TEST(TopModelFailures, RefusedOperatorsChangeNothing) {
  Fixture f;
  TopVertex* a = f.vertex({0, 0, 0});
  TopVertex* b = f.vertex({1, 0, 0});
  TopEdge* wire = f.wire(a, b);
  TopVertex* lone = f.vertex({5, 5, 5});
  TopFace* face = topotest::addPolygonFace(*f.model, *f.outer, {{3, 0, 0}, {4, 0, 0}, {4, 1, 0}});
  // This region is handed to the model and supplies a vertex that shares no region with lone.
  auto* other = new TopRegion;
  f.model->addRegion(other);
  TopVertex* elsewhere = nullptr;
  ASSERT_EQ(f.model->makeVertexInRegion(other, elsewhere), 0);
  auto* oneSided = new TopFace;  // a face without its back use
  oneSided->setUses(face->front, nullptr);
  // The front use is borrowed from a face of the model, so its face pointer is set back to that
  // face before the topology is checked.
  face->front->face = face;
  // Clears the events of the setup. Nothing is taken during the attempts, so a report from one of
  // them would fail the check at the end of its round.
  f.recorder.take();
  ASSERT_TRUE(topologyHolds(*f.model));

  struct Attempt {
    const char* what;
    std::function<int()> run;
  };
  TopEdge* e = nullptr;
  TopVertex* v = nullptr;
  // The lambdas capture locals by reference and run only in the loop below, while those locals are
  // alive.
  const std::vector<Attempt> attempts{
      {"vertex in no region", [&] { return f.model->makeVertexInRegion(nullptr, v); }},
      {"vertex on no face", [&] { return f.model->makeVertexOnFace(nullptr, v); }},
      {"vertex on a face without its back use",
       [&] { return f.model->makeVertexOnFace(oneSided, v); }},
      {"wire edge from no vertex use",
       [&] { return f.model->m_e(f.outer, nullptr, a->uses.front(), e); }},
      {"wire edge between regions",
       [&] { return f.model->m_e(f.outer, lone->uses.front(), elsewhere->uses.front(), e); }},
      {"wire edge from an isolated vertex to itself",
       [&] { return f.model->m_e(f.outer, lone->uses.front(), lone->uses.front(), e); }},
      {"split at a vertex that is not an end",
       [&] {
         TopVertex* nv = nullptr;
         return f.model->splitEdge(wire, lone, e, nv);
       }},
      {"split of no edge",
       [&] {
         TopVertex* nv = nullptr;
         return f.model->splitEdge(nullptr, a, e, nv);
       }},
  };
  for (const Attempt& attempt : attempts) {
    SCOPED_TRACE(attempt.what);
    const auto before = countTopology(*f.model);
    // These are the last identifiers given, not live counts. An operator that made a record and
    // freed it again before refusing would restore the counts but leave lastId higher.
    const int32_t links = Link::counter.lastId, edges = TopEdge::counter.lastId,
                  vertices = TopVertex::counter.lastId, disks = Disk::counter.lastId;
    EXPECT_EQ(attempt.run(), 1);
    EXPECT_TRUE(topologyHolds(*f.model));
    EXPECT_EQ(countTopology(*f.model), before);
    EXPECT_EQ(Link::counter.lastId, links);
    EXPECT_EQ(TopEdge::counter.lastId, edges);
    EXPECT_EQ(TopVertex::counter.lastId, vertices);
    EXPECT_EQ(Disk::counter.lastId, disks);
    EXPECT_TRUE(f.recorder.events.empty());
  }
  // This face was never added to the model, so the test deletes it itself, once the attempt that
  // uses it has run.
  delete oneSided;
}

}  // namespace topmodel_cases
