#pragma once

// Shared pieces of the face, kill and move operator tests: a model made by
// create and freed by deleteAll, an event recorder, a snapshot of every
// record's identifier for "nothing changed" checks, and the tetrahedron.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nmt/TopCursors.h"
#include "nmt/Topology.h"
#include "support/OperatorMeshBuild.h"
#include "support/TopologyChecker.h"

namespace eulertest {

using namespace nmt;

class Recorder : public TopModelListener {
 public:
  std::vector<std::string> events;
  void vertexAdded(TopVertex* v) override { note("vertexAdded", v->id); }
  void vertexRemoved(TopVertex* v) override { note("vertexRemoved", v->id); }
  void edgeAdded(TopEdge* e) override { note("edgeAdded", e->id); }
  void edgeRemoved(TopEdge* e) override { note("edgeRemoved", e->id); }
  void faceAdded(TopFace* f) override { note("faceAdded", f->id); }
  void faceRemoved(TopFace* f) override { note("faceRemoved", f->id); }
  void regionAdded(TopRegion* r) override { note("regionAdded", r->id); }
  void regionRemoved(TopRegion* r) override { note("regionRemoved", r->id); }
  std::vector<std::string> take() { return std::exchange(events, {}); }

 private:
  void note(const char* what, int32_t id) {
    events.push_back(std::string(what) + " " + std::to_string(id));
  }
};

inline std::string ev(const char* what, int32_t id) {
  return std::string(what) + " " + std::to_string(id);
}

struct DeleteAll {
  void operator()(TopModel* model) const { TopModel::deleteAll(model); }
};

// Every record's identifier, reached from the model's lists, with the
// structural counts: equal snapshots mean the same records in the same roles.
struct Snapshot {
  topotest::TopologyCounts counts;
  std::vector<int32_t> regions, shells, faces, faceUses, loops, edges, edgeUses, vertices,
      vertexUses, disks, links;
  bool operator==(const Snapshot&) const = default;
};

inline Snapshot snapshot(const TopModel& model) {
  Snapshot s;
  s.counts = topotest::countTopology(model);
  for (TopRegion* r : model.regions) {
    s.regions.push_back(r->id);
    for (Shell* shell : r->shells) s.shells.push_back(shell->id);
  }
  for (TopFace* f : model.faces) {
    s.faces.push_back(f->id);
    for (FaceUse* u : {f->front, f->back}) {
      s.faceUses.push_back(u->id);
      for (Loop* loop : u->loops) s.loops.push_back(loop->id);
    }
  }
  for (TopEdge* e : model.edges) {
    s.edges.push_back(e->id);
    for (auto c = TopRingCursor::aroundEdge(*e); c.valid(); c.nextAroundEdge())
      s.edgeUses.push_back(c.current()->id);
  }
  for (TopVertex* v : model.vertices) {
    s.vertices.push_back(v->id);
    for (VertexUse* u : v->uses) {
      s.vertexUses.push_back(u->id);
      for (Disk* d : u->disks) {
        s.disks.push_back(d->id);
        for (auto c = TopRingCursor::aroundDisk(*d); c.valid(); c.nextAroundDisk())
          s.links.push_back(c.link()->id);
      }
    }
  }
  for (auto* list :
       {&s.shells, &s.faceUses, &s.loops, &s.edgeUses, &s.vertexUses, &s.disks, &s.links})
    std::sort(list->begin(), list->end());
  return s;
}

// Names the lists in which two snapshots differ. With entitiesOnly, the
// identifiers of shells, edge uses, vertex uses and disks are not compared
// (only their counts): a kill that splits a shell or a ring makes a new
// record where the make had merged two, so those need not come back.
inline std::string differences(const Snapshot& a, const Snapshot& b, bool entitiesOnly = false) {
  std::string out;
  if (!(a.counts == b.counts)) out += " counts";
#define EULERTEST_DIFF(list) \
  if (a.list != b.list) out += " " #list;
  EULERTEST_DIFF(regions)
  EULERTEST_DIFF(faces)
  EULERTEST_DIFF(faceUses)
  EULERTEST_DIFF(loops)
  EULERTEST_DIFF(edges)
  EULERTEST_DIFF(vertices)
  EULERTEST_DIFF(links)
  if (!entitiesOnly) {
    EULERTEST_DIFF(shells)
    EULERTEST_DIFF(edgeUses)
    EULERTEST_DIFF(vertexUses)
    EULERTEST_DIFF(disks)
  }
#undef EULERTEST_DIFF
  return out;
}

// Records alive of every counted kind, to see that deleteAll and the kill
// operators free what the make operators made.
inline std::vector<int32_t> liveRecords() {
  return {TopRegion::counter.live, Shell::counter.live,   FaceUse::counter.live,
          Loop::counter.live,      EdgeUse::counter.live, VertexUse::counter.live,
          Disk::counter.live,      Link::counter.live,    TopVertex::counter.live,
          TopEdge::counter.live,   TopFace::counter.live};
}

struct Model {
  std::unique_ptr<TopModel, DeleteAll> model;
  TopRegion* outer = nullptr;
  Recorder recorder;

  Model() {
    TopModel* made = nullptr;
    EXPECT_EQ(TopModel::create(made, outer), 0);
    model.reset(made);
    model->setOuterRegion(outer);
    model->addListener(&recorder);
  }
  TopModel* operator->() const { return model.get(); }
  TopVertex* vertex() {
    TopVertex* v = nullptr;
    EXPECT_EQ(model->makeVertexInRegion(outer, v), 0);
    return v;
  }
  TopEdge* wire(TopVertex* a, TopVertex* b) {
    TopEdge* e = nullptr;
    EXPECT_EQ(model->m_e(outer, a->uses.front(), b->uses.front(), e), 0);
    return e;
  }
  // A face over the walk start, e[0], e[1], ... with every side value 0.
  std::vector<Disk*> hanging;
  TopFace* face(TopVertex* start, const std::vector<TopEdge*>& ring, TopRegion** made = nullptr) {
    std::vector<EdgeUse*> uses;
    for (TopEdge* e : ring) uses.push_back(e->firstUse);
    std::vector<int> sides(ring.size(), 0);
    TopFace* f = nullptr;
    TopRegion* r = nullptr;
    EXPECT_EQ(model->m_f(start, uses, sides, f, r, hanging), 0);
    EXPECT_TRUE(topotest::placeHangingDisks(*model, hanging));
    if (made != nullptr) *made = r;
    return f;
  }
};

// The edge of the side-0 corner of face at vertex (the first one met).
inline TopEdge* cornerEdge(TopFace* face, TopVertex* vertex) {
  for (Loop* loop : face->front->loops) {
    Link* l = loop->firstLink;
    do {
      if (topVertexOfUse(l) == vertex) return topEdgeOfUse(l);
      l = l->loopNext;
    } while (l != loop->firstLink);
  }
  return nullptr;
}

struct UseCounts {
  size_t vertexUses, edgeUses, faceUses;
  bool operator==(const UseCounts&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const UseCounts& c) {
  return out << "{" << c.vertexUses << " vertex uses, " << c.edgeUses << " edge uses, "
             << c.faceUses << " face uses}";
}
inline UseCounts useCounts(const Shell* s) {
  return {s->vertexUses.size(), s->edgeUses.size(), s->faceUses.size()};
}

// Four vertices, six wire edges e[i][j] (i < j), faces added by the tests.
struct Tetrahedron {
  Model m;
  TopVertex* v[4];
  TopEdge* e[4][4] = {};

  Tetrahedron() {
    for (auto& vertex : v) vertex = m.vertex();
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 4; ++j) {
        e[i][j] = m.wire(v[i], v[j]);
        e[j][i] = e[i][j];
      }
    }
  }
  // The face over the triangle a-b-c, walked from a.
  TopFace* face(int a, int b, int c, TopRegion** made = nullptr) {
    return m.face(v[a], {e[a][b], e[b][c], e[c][a]}, made);
  }
};

}  // namespace eulertest
