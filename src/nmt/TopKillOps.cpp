#include "core/text/Message.h"
#include "nmt/EntityKeeper.h"
#include "nmt/OrderedSet.h"
#include "nmt/TopCursors.h"
#include "nmt/TopOperators.h"
#include "nmt/Topology.h"
#include "nmt/detail/WalkScratch.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nmt {

namespace {

// Takes the links x and y of one edge out of their rings. A link that is
// alone around its disk stays as the corner of a vertex-only loop.
void unsplice(Link* x, Link* y) {
  if (x->loopNext != x) {
    const bool keepX = x->diskNext == x;
    const bool keepY = y->diskNext == y;
    Link* xn = x->diskNext;
    Link* yn = y->diskNext;
    edgeSplice(x, xn);
    edgeSplice(y, yn);
    loopSplice(x, y);
    if (keepX)
      x->edgeUse = nullptr;
    else
      delete x;
    if (keepY)
      y->edgeUse = nullptr;
    else
      delete y;
    return;
  }
  if (y == x->diskNext) {
    diskSplice(x, y);
    y->edgeUse = nullptr;
    delete x;
  } else {
    edgeSplice(y, x->diskNext);
    delete x;
    delete y;
  }
}

// Moves every loop of from into into, in list order, each into the next of
// nodes (made ahead), from next on.
void handLoops(FaceUse* from, FaceUse* into, std::vector<TopList<Loop>::Spare>& nodes,
               size_t& next) {
  while (!from->loops.empty()) {
    Loop* loop = from->loops.front();
    from->removeLoop(loop);
    into->addLoop(loop, nodes[next++]);
  }
}

// Whether k_f can bridge every loop of face's side 0 to the first: each
// loop's first corner has a mate on a side-1 loop that no other loop's
// first corner has its mate on.
bool holesBridgeable(const TopFace& face) {
  std::unordered_set<const Loop*> mateLoops;
  for (const Loop* loop : face.front->loops) {
    const Link* first = loop->firstLink;
    const Link* mate = first != nullptr ? first->mate : nullptr;
    if (mate == nullptr || mate->loop == nullptr || mate->loop->faceUse != face.back ||
        !mateLoops.insert(mate->loop).second)
      return false;
  }
  return true;
}

// The side-0 link of a bridge at its far end: the second link of the
// bridge's use that runs along side 0.
Link* bridgeEnd(const TopEdge* bridge, const FaceUse* side0) {
  for (auto c = TopRingCursor::aroundEdge(*bridge); c.valid(); c.nextAroundEdge()) {
    const EdgeUse* use = c.current();
    if (use->link2->loop != nullptr && use->link2->loop->faceUse == side0) return use->link2;
  }
  return nullptr;
}

// Makes disk the disk of every link of the ring from link, as
// Disk::adoptRing does; the other disks that had one of them as first link
// join met.
void adoptRingInto(Disk* disk, Link* link, OrderedSet<Disk>& met) {
  disk->firstLink = link;
  Link* l = link;
  do {
    Disk* previous = l->disk;
    if (previous != nullptr && previous != disk && previous->firstLink == l) met.insert(previous);
    l->disk = disk;
    l = l->diskNext;
  } while (l != link);
}

}  // namespace

int TopModel::k_e(TopEdge* edge, TopVertex*, TopFace* keepFace) {
  if (edge == nullptr) return 1;
  int uses = 0;
  for (auto c = TopRingCursor::aroundEdge(*edge); c.valid() && uses < 3; c.nextAroundEdge()) ++uses;
  if (uses == 0 || uses > 2) {
    DebugMessage("Non-manifold edge in k_e").log();
    return 1;
  }

  if (uses == 1) {
    TopList<Shell>::Spare shellNode;
    shellNode.make();
    if (TopFace* face = topFaceOfUse(edge->firstUse->link1); face != nullptr) {
      // The face goes first, and the wire edge it leaves then needs no
      // memory to go: the room of the search and the shell that may follow
      // is made before k_f's first change, from the shells around the face,
      // which k_f merges at most.
      size_t edgeUses = 0;
      size_t vertexUses = 0;
      size_t faceUses = 0;
      for (const Shell* shell : {face->front->shell, face->back->shell}) {
        edgeUses += shell->edgeUses.size();
        vertexUses += shell->vertexUses.size();
        faceUses += shell->faceUses.size();
        if (face->front->shell == face->back->shell) break;
      }
      makeApartRoom(2 * edgeUses + vertexUses, edgeUses, vertexUses, faceUses);
      if (k_f(face, 0) != 0) return 1;
    }
    EdgeUse* use = edge->firstUse;
    Link* x1 = use->link1;
    Link* x2 = use->link2;
    Disk* d1 = x1->disk;
    Disk* d2 = x2->disk;
    VertexUse* vu1 = d1->vertexUse;
    VertexUse* vu2 = d2->vertexUse;
    // The link that stays at each end: the edge's own when its vertex use
    // has no other disk, else the first link of the first other disk.
    auto staying = [](Link* x, VertexUse* vertexUse) {
      if (vertexUse->disks.count() == 1) return x;
      for (Disk* disk : vertexUse->disks) {
        if (disk != x->disk) return disk->firstLink;
      }
      return x;
    };
    Link* r1 = staying(x1, vu1);
    Link* r2 = staying(x2, vu2);
    Shell* shell = vu2->shell;
    // Cut the edge out of the rings first and ask whether its ends are
    // still joined: the one step that needs memory. The ends' links stay
    // until then, leading nowhere else, with no edge use, so that the search
    // neither lists nor moves the use; when it throws, the cut is undone.
    loopSplice(x1, x2);
    x1->edgeUse = nullptr;
    x2->edgeUse = nullptr;
    // When the edge was the last path between its ends, r1's side becomes a
    // shell of its own; one search answers and lists that side.
    Shell* apart = nullptr;
    try {
      // Ends in one vertex use stay joined through it.
      if (vu1 != vu2) apart = shellApart(r2, r1);
    } catch (...) {
      x1->edgeUse = use;
      x2->edgeUse = use;
      loopSplice(x1, x2);
      throw;
    }
    if (vu1->disks.count() != 1) {
      vu1->removeDisk(d1);
      delete d1;
      delete x1;
    }
    if (vu2->disks.count() != 1) {
      vu2->removeDisk(d2);
      delete d2;
      delete x2;
    }
    shell->removeEdgeUse(use);
    if (apart != nullptr) shell->region->addShell(apart, shellNode);
    delete use;
  } else {
    EdgeUse* u1 = edge->firstUse;
    EdgeUse* u2 = u1->link1->mate->loopNext->diskNext->loopNext->edgeUse;
    Link* x1 = u1->link1;
    Link* x2 = u1->link2;
    Link* y1 = u2->link1;
    Link* y2 = u2->link2;
    TopFace* f = topFaceOfUse(x2);
    if (f == keepFace) {
      f = topFaceOfUse(x1);
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    Link* ya = x1 == x2->diskNext ? y1 : y2;
    Link* yb = ya == y1 ? y2 : y1;
    const bool bridge = x1->loop == x2->loop;

    // Every record, list node and index room first: after the first change
    // nothing can fail.
    std::unique_ptr<Loop> loopA;
    std::unique_ptr<Loop> loopB;
    TopList<Loop>::Spare nodeA;
    TopList<Loop>::Spare nodeB;
    std::vector<TopEdge*> moved;
    std::vector<TopList<Loop>::Spare> handed;
    KeyedRTree<TopEdge*>::Room indexRoom;
    TopFace* kept = nullptr;
    if (bridge) {
      loopA.reset(new Loop);
      loopB.reset(new Loop);
      nodeA.make();
      nodeB.make();
      indexRoom.add(f->edgeIndex, f->edgeIndex.boxOf(edge) != nullptr ? 1 : 0);
    } else {
      // f's loops and, with them, f's edges join the surviving face.
      kept = topFaceOfUse(x1);
      for (const Loop* loop : f->front->loops) {
        for (auto c = TopRingCursor::alongLoop(*loop); c.valid(); c.nextAlongLoop()) {
          TopEdge* e = topEdgeOfUse(c.link());
          if (e != nullptr && e != edge) moved.push_back(e);
        }
      }
      // Nodes for every loop the two hand-overs may move: at most the loops
      // of the face uses on both sides of the edge.
      int64_t loops = 0;
      for (const Link* l : {x1, x2, y1, y2}) loops += l->loop->faceUse->loopCount();
      handed.resize(static_cast<size_t>(loops));
      for (auto& node : handed) node.make();
      if (kept != f) {
        size_t edits = kept->edgeIndex.boxOf(edge) != nullptr ? 1 : 0;
        for (TopEdge* e : moved) {
          if (!e->pcurves.empty() || kept->edgeIndex.boxOf(e) != nullptr) ++edits;
        }
        indexRoom.add(kept->edgeIndex, edits);
      }
    }

    u1->shell->removeEdgeUse(u1);
    u2->shell->removeEdgeUse(u2);
    delete u1;
    delete u2;
    for (Link* l : {x1, x2, y1, y2}) l->edgeUse = nullptr;
    pairMates(x1->diskNext, yb->diskNext);
    pairMates(x2->diskNext, ya->diskNext);
    for (Link* l : {x2, x1, y1, y2}) l->disk->setFirstLink(l->diskNext);

    if (bridge) {
      f->removeEdge(edge);
      // A bridge inside one face side: each side's loop splits in two.
      Link* startA = x2->diskNext;
      Link* startB = x1->diskNext;
      FaceUse* useA = startA->loop->faceUse;
      unsplice(x1, x2);
      loopA->setFirstLink(startA);
      startB->loop->setFirstLink(startB);
      (useA == f->front ? f->front : f->back)->addLoop(loopA.release(), nodeA);
      Link* o = y2->diskNext;
      Link* k = y1->diskNext;
      FaceUse* useB = o->loop->faceUse;
      unsplice(y2, y1);
      loopB->setFirstLink(o);
      k->loop->setFirstLink(k);
      (useB == f->back ? f->back : f->front)->addLoop(loopB.release(), nodeB);
    } else {
      // The edge separates f from the surviving face.
      size_t node = 0;
      Loop* gone = x2->loop;
      FaceUse* from = gone->faceUse;
      from->removeLoop(gone);
      handLoops(from, x1->loop->faceUse, handed, node);
      delete gone;
      x1->loop->setFirstLink(x1->diskNext);
      unsplice(x1, x2);
      gone = y1->loop;
      from = gone->faceUse;
      from->removeLoop(gone);
      handLoops(from, y2->loop->faceUse, handed, node);
      delete gone;
      y2->loop->setFirstLink(y2->diskNext);
      unsplice(y2, y1);
      for (FaceUse* side : {f->front, f->back}) {
        side->shell->removeFaceUse(side);
        delete side;
      }
      removeFace(f);
      dropEntity(*this, f);
      if (kept != f) {
        kept->removeEdge(edge);
        for (TopEdge* e : moved) kept->syncEdge(e);
      }
    }
  }
  removeEdge(edge);
  dropEntity(*this, edge);
  return 0;
}

int TopModel::k_f(TopFace* face, int keepSide0Region) {
  if (face == nullptr || face->front == nullptr || face->back == nullptr) return 1;
  // Holes: bridge the first loop to the second until one is left. Each
  // bridge starts where the one before ended (at the hole it reached), so
  // the bridges form a chain and no vertex gathers a fan of them that each
  // later step would walk. Every bridge joins the side-1 loops of its two
  // corners' mates, so each side-0 loop's first corner needs a mate on a
  // side-1 loop of its own; a face without that is refused before any
  // bridge is made, so that no half-made edit is left.
  if (face->front->loopCount() > 1 && !holesBridgeable(*face)) {
    DebugMessage("Hole cannot be bridged in k_f").log();
    return 1;
  }
  std::vector<std::pair<TopEdge*, TopVertex*>> bridges;
  Link* from = face->front->loops.front()->firstLink;
  while (face->front->loopCount() > 1) {
    auto second = face->front->loops.begin();
    ++second;
    TopEdge* bridge = nullptr;
    TopFace* split = nullptr;
    TopVertex* start = topVertexOfUse(from);
    edgeAcross(*this, from, (*second)->firstLink, face, bridge, split);
    bridges.emplace_back(bridge, start);
    from = bridgeEnd(bridge, face->front);
  }

  std::vector<Link*> ring;
  {
    Link* first = face->front->loops.front()->firstLink;
    Link* l = first;
    do {
      ring.push_back(l);
      l = l->loopNext;
    } while (l != first);
  }

  // Every record, list node and room the corners and the shells' merge
  // need, before the first change: a new disk and its node at each corner
  // at most; the disks one corner meets are at most those its vertex holds
  // and those the corners before made. Disks and shells that change hands
  // take their list nodes with them.
  Shell* s0 = face->front->shell;
  Shell* s1 = face->back->shell;
  Shell* kept = keepSide0Region != 0 ? s0 : s1;
  Shell* gone = kept == s0 ? s1 : s0;
  RecordReserve& records = operatorRoom().records;
  // A face whose holes were bridged has changed already: its corners make
  // their disks as they go, so that a face with thousands of holes does not
  // make a block for each corner first.
  const bool bridged = !bridges.empty();
  if (!bridged) {
    records.fill<Disk>(ring.size());
    records.fillNodes(ring.size());
  }
  size_t mostDisks = 0;
  for (const Link* d : ring) {
    if (bridged) break;
    size_t disks = 0;
    for (const VertexUse* use : topVertexOfUse(d)->uses)
      disks += static_cast<size_t>(use->disks.count());
    mostDisks = std::max(mostDisks, disks);
  }
  // Scratch of the corners, kept across them: most corners meet one or two
  // disks, and fresh sets for each would cost more than the rest of it.
  OrderedSet<Disk> met;
  OrderedSet<VertexUse> merging;
  if (!bridged) {
    met.reserve(mostDisks + ring.size() + 1);
    merging.reserve(mostDisks + ring.size() + 1);
  }
  if (s0 != s1) {
    kept->vertexUses.makeRoom(gone->vertexUses.size());
    kept->edgeUses.makeRoom(gone->edgeUses.size());
    kept->faceUses.makeRoom(gone->faceUses.size());
  }

  {
    Loop* loop0 = ring.front()->loop;
    Loop* loop1 = ring.front()->mate->loop;
    face->front->removeLoop(loop0);
    face->back->removeLoop(loop1);
    delete loop0;
    delete loop1;
  }

  // Each corner joins its mate's disk ring; vertex uses that the face kept
  // apart become one. met lists the disks the corner's rings held, in the
  // order first met.
  for (Link* d : ring) {
    Link* e = d->mate;
    VertexUse* f = topVertexUseOfUse(d);
    edgeSplice(d, e);
    met.clear();
    merging.clear();
    met.insert(e->disk);
    adoptRingInto(d->disk, d, met);
    if (!d->disk->contains(e)) {
      if (e->disk == d->disk) {
        auto* nd = records.make<Disk>();
        adoptRingInto(nd, e, met);
        TopList<Disk>::Spare node;
        records.node<Disk>(node);
        f->addDisk(nd, node);
      } else {
        adoptRingInto(e->disk, e, met);
      }
    }
    for (Disk* c : met.items()) {
      VertexUse* owner = c->vertexUse;
      if (owner != f) merging.insert(owner);
      if (c != d->disk && c != e->disk) {
        owner->removeDisk(c);
        delete c;
      }
    }
    for (VertexUse* c : merging.items()) {
      // The disks go over with their list nodes, in order.
      if (!c->disks.empty()) {
        for (Disk* disk : c->disks) {
          disk->vertexUse = f;
          disk->sharesUse = true;
        }
        f->disks.takeAll(c->disks);
        f->disks.front()->sharesUse = true;
      }
      if (c->shell != nullptr) c->shell->removeVertexUse(c);
      c->vertex->removeUse(c);
      delete c;
    }
    d->mate = nullptr;
    e->mate = nullptr;
    d->loop = nullptr;
    e->loop = nullptr;
  }

  if (s0 == s1) {
    s0->removeFaceUse(face->front);
    s0->removeFaceUse(face->back);
  } else {
    TopRegion* goneRegion = gone->region;
    // The region is reported removed while it still holds the gone shell, so
    // a listener sees it as it was.
    const bool regionGoes = goneRegion != kept->region;
    if (regionGoes) removeRegion(goneRegion);
    goneRegion->removeShell(gone);
    if (regionGoes) {
      // Its other shells go over with their list nodes, in order.
      for (Shell* shell : goneRegion->shells) shell->region = kept->region;
      kept->region->shells.takeAll(goneRegion->shells);
      dropEntity(*this, goneRegion);
    }
    s0->removeFaceUse(face->front);
    s1->removeFaceUse(face->back);
    kept->mergeFrom(*gone);
    delete gone;
  }
  delete face->front;
  delete face->back;
  removeFace(face);
  dropEntity(*this, face);

  // Each edge of the boundary keeps one use for its two former corners.
  for (Link* l : ring) {
    Link* m = l->loopNext;
    l->loop = nullptr;
    m->loop = nullptr;
    if (l->isLoneEnd()) continue;
    auto across = [](Link* y) { return y->loopNext->diskNext->loopNext; };
    Link* xl = across(l);
    Link* xm = across(m);
    EdgeUse* o = m->edgeUse;
    if (m == o->link1)
      o->setLinks(xm, xl);
    else
      o->setLinks(xl, xm);
    diskSplice(l, xl);
    diskSplice(m, xm);
    l->diskNext->disk->setFirstLink(xl);
    m->diskNext->disk->setFirstLink(xm);
    EdgeUse* goneUse = l->edgeUse;
    goneUse->shell->removeEdgeUse(goneUse);
    goneUse->edge->setFirstUse(o);
    goneUse->edge->forgetUse(goneUse);
    delete goneUse;
    delete l;
    delete m;
  }

  for (auto& [bridge, start] : bridges) k_e(bridge, start, nullptr);
  return 0;
}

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
    dropEntity(*this, vertex);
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
  dropEntity(*this, vertex);
  return 0;
}

}  // namespace nmt
