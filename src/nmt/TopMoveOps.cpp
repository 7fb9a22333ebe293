#include "core/text/Message.h"
#include "nmt/TopCursors.h"
#include "nmt/Topology.h"

#include <algorithm>
#include <vector>

namespace nmt {

int TopModel::k_v(TopVertex* vertex) {
  if (vertex == nullptr || vertex->uses.empty()) return 1;
  VertexUse* u = vertex->uses.front();
  Shell* s = u->shell;
  Disk* d = u->disks.front();
  if (s == nullptr || d == nullptr) return 1;
  Link* l = d->firstLink;
  if (l->edgeUse == nullptr && (l->loop == nullptr || l->loop->faceUse == nullptr)) {
    s->region->removeShell(s);
    s->removeVertexUse(u);
    vertex->removeUse(u);
    u->removeDisk(d);
    removeVertex(vertex);
    delete l;
    delete d;
    delete u;
    delete s;
    delete vertex;
    return 0;
  }
  if (l->edgeUse != nullptr) {
    DebugMessage("Case of k_v not implemented").log();
    return 1;
  }
  // A vertex-only loop on each side of a face.
  if (vertex->uses.count() != 2) return 1;
  auto second = vertex->uses.begin();
  ++second;
  VertexUse* u2 = *second;
  Shell* s2 = u2->shell;
  Disk* d2 = u2->disks.front();
  if (s2 == nullptr || d2 == nullptr || d2->firstLink->loop == nullptr) return 1;
  Link* l2 = d2->firstLink;
  Loop* loop = l->loop;
  Loop* loop2 = l2->loop;
  removeVertex(vertex);
  vertex->removeUse(u);
  s->removeVertexUse(u);
  u->removeDisk(d);
  loop->faceUse->removeLoop(loop);
  vertex->removeUse(u2);
  s2->removeVertexUse(u2);
  u2->removeDisk(d2);
  loop2->faceUse->removeLoop(loop2);
  delete l;
  delete d;
  delete loop;
  delete u;
  delete l2;
  delete d2;
  delete loop2;
  delete u2;
  delete vertex;
  return 0;
}

int TopModel::joinEdges(TopEdge* edge, TopVertex* keep) {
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
    removeEdge(edge);
    removeVertex(r);
    t->removeEdgeUse(o);
    t->removeVertexUse(m);
    l->removeDisk(h);
    m->removeDisk(gd);
    std::vector<Disk*> disks;
    for (Disk* disk : m->disks) disks.push_back(disk);
    for (Disk* disk : disks) l->addDisk(disk);
    r->removeUse(m);
    std::vector<VertexUse*> uses;
    for (VertexUse* use : r->uses) uses.push_back(use);
    for (VertexUse* use : uses) keep->addUse(use);
    delete r;
    delete edge;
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
  for (Link* g : ends) {
    Link* h = g->diskNext->loopNext;
    const bool gAlone = g->diskNext == g;
    const bool hAlone = h->diskNext == h;
    Link* m = (gAlone || hAlone) ? g : h;
    Link* l = m == g ? h : g;
    pairMates(g->diskNext, m->mate);
    pairMates(h->diskNext, l->mate);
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
      delete g;
    }
    delete h;
    kd->adoptRing(nv, nullptr);
    delete d;
    delete w;
    delete b;
  }
  for (TopFace* face : faces) face->removeEdge(edge);
  removeEdge(edge);
  removeVertex(r);
  delete edge;
  delete r;
  return 0;
}

int TopModel::moveHangingDisk(Disk* disk, VertexUse* target) {
  if (disk == nullptr || target == nullptr || disk->vertexUse == nullptr) return 1;
  VertexUse* p = disk->vertexUse;
  if (target == p) return 0;
  // A disk belongs to its vertex: moving it to another vertex's use would
  // leave links that lead to the wrong point.
  if (p->vertex != target->vertex || target->shell == nullptr) return 1;
  p->removeDisk(disk);
  target->addDisk(disk);
  if (p->shell != target->shell) target->shell->collectFrom(disk->firstLink);
  if (p->disks.empty()) {
    if (p->shell != nullptr) p->shell->removeVertexUse(p);
    p->vertex->removeUse(p);
    delete p;
  }
  return 0;
}

int TopModel::moveLoop(Loop* loop, FaceUse* target) {
  if (loop == nullptr || target == nullptr || loop->faceUse == nullptr) return 1;
  FaceUse* source = loop->faceUse;
  source->removeLoop(loop);
  target->addLoop(loop);
  // The loop's edges leave the index of a face whose side 0 it left and
  // join that of a face whose side 0 it joins.
  for (const FaceUse* use : {source, target}) {
    if (use->face != nullptr && use->face->front == use) use->face->syncLoopEdges(loop);
  }
  return 0;
}

int TopModel::moveShell(Shell* shell, TopRegion* target) {
  if (shell == nullptr || target == nullptr || shell->region == nullptr) return 1;
  // The append first: it is the one step that can fail, and then nothing has
  // changed. The removal takes the shell's first entry, so a move within one
  // region puts it last.
  TopRegion* source = shell->region;
  target->addShell(shell);
  source->removeShell(shell);
  return 0;
}

int TopModel::deleteAll(TopModel* model) {
  if (model == nullptr) return 1;
  // Links are reached from faces, edges and vertices alike: gathered once
  // (marked as they are gathered, which costs no lookup in a set of them
  // all) and freed last, after every record that leads to them.
  std::vector<Link*> links;
  auto gather = [&links](Link* l) {
    if (l->walkMark == 1) return;
    links.push_back(l);
    l->walkMark = 1;
  };
  auto gatherDisk = [&gather](Disk* disk) {
    Link* l = disk->firstLink;
    if (l == nullptr) return;
    do {
      gather(l);
      l = l->diskNext;
    } while (l != disk->firstLink);
  };
  for (TopRegion* region : model->regions) {
    for (Shell* shell : region->shells) delete shell;
    delete region;
  }
  for (TopFace* face : model->faces) {
    for (FaceUse* use : {face->front, face->back}) {
      if (use == nullptr) continue;
      for (Loop* loop : use->loops) {
        Link* l = loop->firstLink;
        do {
          gather(l);
          l = l->loopNext;
        } while (l != loop->firstLink);
        delete loop;
      }
      delete use;
    }
    delete face;
  }
  // An edge has few uses: a list guards against a ring that does not close.
  std::vector<EdgeUse*> order;
  for (TopEdge* edge : model->edges) {
    order.clear();
    for (auto c = TopRingCursor::aroundEdge(*edge); c.valid(); c.nextAroundEdge()) {
      EdgeUse* use = c.current();
      if (std::find(order.begin(), order.end(), use) != order.end()) break;
      order.push_back(use);
      gather(use->link1);
      gather(use->link2);
    }
    for (EdgeUse* use : order) delete use;
    delete edge;
  }
  for (TopVertex* vertex : model->vertices) {
    for (VertexUse* use : vertex->uses) {
      for (Disk* disk : use->disks) {
        gatherDisk(disk);
        delete disk;
      }
      delete use;
    }
    delete vertex;
  }
  delete model;
  for (Link* link : links) delete link;
  // The pages the model filled on this thread and left empty go back to the
  // allocator's store, and from there to the system.
  ObjectHeap::collect();
  return 0;
}

}  // namespace nmt
