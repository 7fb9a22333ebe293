#include "nmt/EntityKeeper.h"
#include "nmt/TopCursors.h"
#include "nmt/Topology.h"

#include <vector>

namespace nmt {

namespace {

// Before link goes: a mate still paired with it no longer names it.
void forgetMate(Link* link) {
  if (link->mate != nullptr && link->mate->mate == link) link->mate->mate = nullptr;
}

}  // namespace

int TopModel::joinEdges(TopEdge* edge, TopVertex* keep) {
  sheetsKept = false;
  if (edge == nullptr || edge->firstUse == nullptr || keep == nullptr) return 1;
  const bool keepAtStart = keep == edge->startVertex();
  if (!keepAtStart && keep != edge->endVertex()) return 1;
  TopVertex* r = keepAtStart ? edge->endVertex() : edge->startVertex();
  if (r == keep) return 1;
  std::vector<Link*> ends;
  for (auto c = TopRingCursor::aroundEdge(*edge); c.valid(); c.nextAroundEdge())
    ends.push_back(keepAtStart ? c.current()->link1 : c.current()->link2);

  if (ends.size() == 1 && ends[0]->loop == nullptr) {
    Link* f = ends[0];
    Link* g = f->loopNext;
    Disk* h = f->disk;
    VertexUse* l = h->vertexUse;
    Disk* gd = g->disk;
    VertexUse* m = gd->vertexUse;
    EdgeUse* o = f->edgeUse;
    Shell* t = l->shell;
    // The other disks of r's use join l, and r's other uses join keep: their
    // list nodes first, so that nothing fails once the model changes.
    std::vector<Disk*> disks;
    for (Disk* disk : m->disks) {
      if (disk != gd) disks.push_back(disk);
    }
    std::vector<TopList<Disk>::Spare> diskNodes(disks.size());
    for (size_t i = 0; i < disks.size(); ++i) {
      if (!l->disks.contains(disks[i])) diskNodes[i].make();
    }
    std::vector<VertexUse*> uses;
    for (VertexUse* use : r->uses) {
      if (use != m) uses.push_back(use);
    }
    std::vector<TopList<VertexUse>::Spare> useNodes(uses.size());
    for (auto& node : useNodes) node.make();
    removeEdge(edge);
    removeVertex(r);
    t->removeEdgeUse(o);
    t->removeVertexUse(m);
    l->removeDisk(h);
    m->removeDisk(gd);
    // A disk or use is in one list at a time: each leaves the list of the
    // record that goes before it joins the one that stays.
    m->disks.clear();
    for (size_t i = 0; i < disks.size(); ++i) l->addDisk(disks[i], diskNodes[i]);
    r->removeUse(m);
    r->uses.clear();
    for (size_t i = 0; i < uses.size(); ++i) keep->addUse(uses[i], useNodes[i]);
    dropEntity(*this, r);
    dropEntity(*this, edge);
    delete m;
    delete o;
    delete h;
    delete gd;
    delete f;
    delete g;
    return 0;
  }

  // The faces along the edge drop it from their indexes. The edge that
  // reaches keep in its place keeps its corners, and with them its entries.
  std::vector<TopFace*> faces;
  for (const Link* g : ends) {
    if (topFaceOfUse(g) != nullptr) faces.push_back(topFaceOfUse(g));
  }
  KeyedRTree<TopEdge*>::Room indexRoom;
  for (TopFace* face : faces) indexRoom.add(face->edgeIndex, face->edgeIndex.boxOf(edge) ? 1 : 0);
  for (Link* g : ends) {
    Link* h = g->diskNext->loopNext;
    const bool gAlone = g->diskNext == g;
    const bool hAlone = h->diskNext == h;
    Link* m = (gAlone || hAlone) ? g : h;
    Link* l = m == g ? h : g;
    // A mate that an end before took with it (the tip of an edge inside a
    // face, where the corners of the face's two sides go together) is left
    // as none: that corner goes too.
    if (m->mate != nullptr) pairMates(g->diskNext, m->mate);
    if (l->mate != nullptr) pairMates(h->diskNext, l->mate);
    if (gAlone && hAlone) {
      g->loop->setFirstLink(g);
    } else {
      Link* v = h;
      if (gAlone) {
        v = h;
      } else if (hAlone) {
        v = g;
      } else {
        g->loop->setFirstLink(g->loopNext);
      }
      v->loop->setFirstLink(v->loopNext);
    }
    Disk* kd = g->disk;
    Link* nv = (gAlone ? h : g)->diskNext;
    Disk* w = h->disk;
    VertexUse* b = w->vertexUse;
    Shell* c = b->shell;
    EdgeUse* d = h->edgeUse;
    c->removeEdgeUse(d);
    c->removeVertexUse(b);
    edge->forgetUse(d);
    r->removeUse(b);
    b->removeDisk(w);
    if (gAlone && hAlone) {
      loopSplice(g, h);
      g->edgeUse = nullptr;
      nv = g;
    } else {
      Link* e = nullptr;
      Link* f = nullptr;
      if (gAlone) {
        e = h->diskNext;
        f = h;
      } else if (hAlone) {
        e = g->diskNext;
        f = g;
      } else {
        e = g->diskNext;
        edgeSplice(g, h->diskNext);
        f = h;
      }
      edgeSplice(f, e);
      forgetMate(g);
      delete g;
    }
    forgetMate(h);
    delete h;
    kd->adoptRing(nv, nullptr);
    delete d;
    delete w;
    delete b;
  }
  for (TopFace* face : faces) face->removeEdge(edge);
  removeEdge(edge);
  removeVertex(r);
  dropEntity(*this, edge);
  dropEntity(*this, r);
  return 0;
}

}  // namespace nmt
