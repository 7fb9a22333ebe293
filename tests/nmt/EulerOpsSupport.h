#pragma once

// Shared pieces of the face, kill and move operator tests: a model made by
// create and freed by deleteAll, an event recorder, a snapshot of every
// record's identifier for "nothing changed" checks, and the tetrahedron.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "geom/LinearCurve2d.h"
#include "geom/PlanarSurface.h"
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

// The kinds of record of a snapshot, each with the counter of its kind.
struct RecordKind {
  const char* name;
  std::vector<int32_t> Snapshot::*ids;
  const KindCounter* counter;
};
inline const std::vector<RecordKind>& recordKinds() {
  static const std::vector<RecordKind> kinds{
      {"regions", &Snapshot::regions, &TopRegion::counter},
      {"shells", &Snapshot::shells, &Shell::counter},
      {"faces", &Snapshot::faces, &TopFace::counter},
      {"faceUses", &Snapshot::faceUses, &FaceUse::counter},
      {"loops", &Snapshot::loops, &Loop::counter},
      {"edges", &Snapshot::edges, &TopEdge::counter},
      {"edgeUses", &Snapshot::edgeUses, &EdgeUse::counter},
      {"vertices", &Snapshot::vertices, &TopVertex::counter},
      {"vertexUses", &Snapshot::vertexUses, &VertexUse::counter},
      {"disks", &Snapshot::disks, &Disk::counter},
      {"links", &Snapshot::links, &Link::counter}};
  return kinds;
}

// Names the counts and the kinds whose identifiers differ between two
// snapshots; empty when they agree.
inline std::string differences(const Snapshot& a, const Snapshot& b) {
  std::string out;
  if (!(a.counts == b.counts)) out += " counts";
  for (const RecordKind& kind : recordKinds()) {
    if (a.*kind.ids != b.*kind.ids) out += std::string(" ") + kind.name;
  }
  return out;
}

// Every record reached from the model's lists through list and ring links
// (never around edges, so that a model whose mates were damaged on purpose
// can be described too), each with every pointer it holds named by the
// identifier of the record pointed at, and each face's edge index. Equal
// descriptions mean the same records wired the same way.
inline std::vector<std::string> structure(const TopModel& model) {
  std::vector<std::string> out;
  auto id = [](const auto* r) { return r == nullptr ? std::string("-") : std::to_string(r->id); };
  auto ids = [&id](std::string line, const auto& records) {
    for (const auto* r : records) line += " " + id(r);
    return line;
  };
  auto sortedIds = [](std::string line, const auto& set) {
    std::vector<int32_t> members;
    for (const auto* use : set) members.push_back(use->id);
    std::sort(members.begin(), members.end());
    for (int32_t member : members) line += " " + std::to_string(member);
    return line;
  };
  out.push_back(ids("regions", model.regions) + ids(" faces", model.faces) +
                ids(" edges", model.edges) + ids(" vertices", model.vertices) + " outer " +
                id(model.outerRegion));
  std::vector<const Link*> links;
  for (const TopRegion* r : model.regions) {
    out.push_back(ids("region " + id(r) + " shells", r->shells));
    for (const Shell* shell : r->shells) {
      out.push_back(sortedIds(sortedIds(sortedIds("shell " + id(shell) + " region " +
                                                      id(shell->region) + " vertex uses",
                                                  shell->vertexUses) +
                                            " edge uses",
                                        shell->edgeUses) +
                                  " face uses",
                              shell->faceUses));
      for (const EdgeUse* u : shell->edgeUses) {
        out.push_back("edge use " + id(u) + " shell " + id(u->shell) + " edge " + id(u->edge) +
                      " links " + id(u->link1) + " " + id(u->link2));
      }
    }
  }
  for (TopFace* f : model.faces) {
    std::vector<TopEdge*> indexed;
    f->edgeIndex.search([](const auto&) { return themath::SearchEnums::Intersects; }, indexed);
    std::sort(indexed.begin(), indexed.end(), [](auto* a, auto* b) { return a->id < b->id; });
    std::string index;
    for (TopEdge* e : indexed) {
      const auto* box = f->edgeIndex.boxOf(e);
      index += " " + id(e) + "@" + std::to_string(box->minX) + "," + std::to_string(box->minY) +
               "," + std::to_string(box->maxX) + "," + std::to_string(box->maxY);
    }
    out.push_back("face " + id(f) + " uses " + id(f->front) + " " + id(f->back) + " index" + index);
    for (const FaceUse* u : {f->front, f->back}) {
      if (u == nullptr) continue;
      out.push_back(
          ids("face use " + id(u) + " shell " + id(u->shell) + " face " + id(u->face) + " loops",
              u->loops));
      for (const Loop* loop : u->loops) {
        out.push_back("loop " + id(loop) + " face use " + id(loop->faceUse) + " first " +
                      id(loop->firstLink));
        for (auto c = TopRingCursor::alongLoop(*loop); c.valid(); c.nextAlongLoop())
          links.push_back(c.link());
      }
    }
  }
  for (const TopEdge* e : model.edges) out.push_back("edge " + id(e) + " first " + id(e->firstUse));
  for (const TopVertex* v : model.vertices) {
    out.push_back(ids("vertex " + id(v) + " uses", v->uses));
    for (const VertexUse* u : v->uses) {
      out.push_back(ids(
          "vertex use " + id(u) + " shell " + id(u->shell) + " vertex " + id(u->vertex) + " disks",
          u->disks));
      for (const Disk* d : u->disks) {
        out.push_back("disk " + id(d) + " vertex use " + id(d->vertexUse) + " first " +
                      id(d->firstLink));
        for (auto c = TopRingCursor::aroundDisk(*d); c.valid(); c.nextAroundDisk())
          links.push_back(c.link());
      }
    }
  }
  std::sort(links.begin(), links.end(), [](auto* a, auto* b) { return a->id < b->id; });
  links.erase(std::unique(links.begin(), links.end()), links.end());
  for (const Link* l : links) {
    out.push_back("link " + id(l) + " disk " + id(l->disk) + " loop " + id(l->loop) + " edge use " +
                  id(l->edgeUse) + " next " + id(l->diskNext) + " " + id(l->loopNext) + " mate " +
                  id(l->mate));
  }
  return out;
}

// The last identifier given of every counted kind: a refused operator makes
// no record, so it moves none of them.
inline std::vector<int32_t> lastIds() {
  std::vector<int32_t> out;
  for (const RecordKind& kind : recordKinds()) out.push_back(kind.counter->lastId);
  return out;
}

// Records alive of every counted kind, to see that deleteAll and the kill
// operators free what the make operators made.
inline std::vector<int32_t> liveRecords() {
  std::vector<int32_t> out;
  for (const RecordKind& kind : recordKinds()) out.push_back(kind.counter->live);
  return out;
}

struct Model {
  std::unique_ptr<TopModel, DeleteAll> model;
  TopRegion* outer = nullptr;
  Recorder recorder;
  // The one surface of every face the helpers make, on which every edge they
  // make has a curve for each side (each edge and side its own box), so that
  // the faces' edge indexes hold real entries for the operators to keep.
  db_SmartPtr<Surface> plane{new PlanarSurface(Point3d(0, 0, 0), Vector(1, 0, 0), Vector(0, 0, 1))};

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
    if (e != nullptr) giveCurves(e);
    return e;
  }
  // Gives edge its curves on the plane and indexes it on the faces it
  // bounds, as an edit task does for an edge an operator made.
  void giveCurves(TopEdge* edge) {
    for (int side = 0; side < 2; ++side) {
      const double x = edge->id, y = 2 * side;
      edge->pcurves.push_back(
          {plane, side,
           db_SmartPtr<Curve2d>(new LinearCurve2d(Point2d(x, y), Point2d(x + 1, y + 1)))});
    }
    std::vector<EdgeUse*> uses;
    edge->usesInRegion(nullptr, uses);
    for (EdgeUse* use : uses) {
      for (Link* l : {use->link1, use->link2}) {
        if (l->loop != nullptr) topFaceOfUse(l)->syncEdge(edge);
      }
    }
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
    // The surface goes on as the add-face task puts it, and with it the
    // edges' curves on the face.
    f->setSurface(plane);
    f->rebuildEdgeIndex();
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

// The terms of the Euler-Poincare relation of this representation,
//   V - E + F - H = C + R - G,
// with H the holes (loops of the faces' side-0 uses beyond the first), C the
// connected pieces (vertices joined by edges and by the loops of one face),
// R the enclosed volumes (regions beyond the first) and G >= 0 the
// independent cycles that bound no face.
struct Euler {
  int64_t v = 0, e = 0, f = 0, h = 0, c = 0, r = 0;
  int64_t chi() const { return v - e + f - h; }
  int64_t cycles() const { return c + r - chi(); }
};

inline int64_t findRoot(std::vector<int64_t>& parent, int64_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// The terms of model, or of model without the face skip when one is given
// (its vertices and edges stay).
inline Euler euler(const TopModel& model, const TopFace* skip = nullptr) {
  Euler t;
  std::vector<TopVertex*> vertices;
  for (TopVertex* v : model.vertices) vertices.push_back(v);
  std::sort(vertices.begin(), vertices.end());
  auto index = [&](TopVertex* v) {
    return std::lower_bound(vertices.begin(), vertices.end(), v) - vertices.begin();
  };
  std::vector<int64_t> parent(vertices.size());
  std::iota(parent.begin(), parent.end(), 0);
  auto join = [&](TopVertex* a, TopVertex* b) {
    parent[findRoot(parent, index(a))] = findRoot(parent, index(b));
  };
  t.v = static_cast<int64_t>(vertices.size());
  for (TopEdge* e : model.edges) {
    ++t.e;
    join(e->startVertex(), e->endVertex());
  }
  for (TopFace* f : model.faces) {
    if (f == skip) continue;
    ++t.f;
    t.h += f->front->loopCount() - 1;
    TopVertex* first = topVertexOfUse(f->front->loops.front()->firstLink);
    for (Loop* loop : f->front->loops) {
      Link* l = loop->firstLink;
      do {
        join(first, topVertexOfUse(l));
        l = l->loopNext;
      } while (l != loop->firstLink);
    }
  }
  for (int64_t i = 0; i < t.v; ++i) t.c += findRoot(parent, i) == i ? 1 : 0;
  t.r = model.regions.count() - 1;
  return t;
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
