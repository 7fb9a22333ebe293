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

// The places of a face use's loops in list order, found by address; the
// table is made when first asked.
class LoopOrder {
 public:
  explicit LoopOrder(const FaceUse* side) : side_(side) {}
  size_t placeOf(const Loop* loop) {
    if (order_.empty()) {
      order_.reserve(static_cast<size_t>(side_->loopCount()));
      size_t at = 0;
      for (const Loop* each : side_->loops) order_.emplace_back(each, at++);
      std::sort(order_.begin(), order_.end());
    }
    return std::lower_bound(order_.begin(), order_.end(), std::make_pair(loop, size_t{0}))->second;
  }

 private:
  const FaceUse* side_;
  std::vector<std::pair<const Loop*, size_t>> order_;
};

// Bounds of what one part of a shell holds once a face is gone: its links
// (with the few each bridge adds at the face's loops the part holds), its
// links with an edge use, the disks of its vertex uses and the loops of its
// other faces' uses, each at least as many as the part's links, edge uses,
// vertex uses and face uses.
struct PartCount {
  size_t links = 0;
  size_t edgeLinks = 0;
  size_t disks = 0;
  size_t loops = 0;
  size_t faceLoops = 0;

  // Each loop of the face is an end of two bridges at most, and each
  // bridge's end adds at most a link on either side.
  size_t linkBound() const { return links + 4 * faceLoops; }
};

// Walks the records joined to start as they will be once face is gone (its
// two sides meet at each corner, its loops stay joined along their edges,
// and its face uses no longer hold their loops together) and counts them
// into count; true when the walk reaches a side-0 loop of face placed at
// later or after, false when it runs out without. start's loop is placed
// before later. The walk marks the records it reaches with 1, lists them
// in scratch and clears them again before it answers, so that the walks
// of one lease reuse its lists.
bool reachesLaterLoop(WalkLease& scratch, const TopFace& face, Link* start, LoopOrder& order,
                      size_t later, PartCount& count) {
  std::vector<Link*>& queue = scratch->links;
  const size_t first = queue.size();
  const size_t firstVertexUse = scratch->vertexUses.size();
  const size_t firstFaceUse = scratch->faceUses.size();
  auto reach = [&queue](Link* link) {
    if (link == nullptr || link->walkMark == 1) return;
    queue.push_back(link);
    link->walkMark = 1;
  };
  auto clear = [&] {
    for (size_t i = first; i < queue.size(); ++i) queue[i]->walkMark = 0;
    queue.resize(first);
    for (size_t i = firstVertexUse; i < scratch->vertexUses.size(); ++i)
      scratch->vertexUses[i]->walkMark = 0;
    scratch->vertexUses.resize(firstVertexUse);
    for (size_t i = firstFaceUse; i < scratch->faceUses.size(); ++i)
      scratch->faceUses[i]->walkMark = 0;
    scratch->faceUses.resize(firstFaceUse);
  };
  reach(start);
  for (size_t next = first; next < queue.size(); ++next) {
    Link* q = queue[next];
    ++count.links;
    if (q->edgeUse != nullptr) ++count.edgeLinks;
    reach(q->diskNext);
    reach(q->loopNext);
    if (Disk* disk = q->disk; disk->firstLink == q) {
      ++count.disks;
      VertexUse* use = disk->vertexUse;
      if (disk->sharesUse && use->walkMark != 1) {
        scratch->vertexUses.push_back(use);
        use->walkMark = 1;
        for (Disk* other : use->disks) reach(other->firstLink);
      }
    }
    Loop* loop = q->loop;
    if (loop == nullptr) continue;
    FaceUse* faceUse = loop->faceUse;
    if (faceUse->face == &face) {
      reach(q->mate);
      if (faceUse == face.front && loop->firstLink == q) {
        ++count.faceLoops;
        if (loop != start->loop && order.placeOf(loop) >= later) {
          clear();
          return true;
        }
      }
      continue;
    }
    if (loop->firstLink == q) {
      ++count.loops;
      if (loop->sharesUse && faceUse->walkMark != 1) {
        scratch->faceUses.push_back(faceUse);
        faceUse->walkMark = 1;
        for (Loop* other : faceUse->loops) reach(other->firstLink);
      }
    }
  }
  clear();
  return false;
}

// Whether start is the corner of a vertex-only loop whose vertex holds
// nothing but it and its mate (a vertex on the face alone): the part it
// leaves once the face is gone is that vertex, counted into count as
// reachesLaterLoop would, apart from every other loop.
bool loneVertexPart(const Link* start, PartCount& count) {
  const Link* mate = start->mate;
  if (start->loopNext != start || start->diskNext != start || mate == nullptr ||
      mate->loopNext != mate || mate->diskNext != mate)
    return false;
  const TopVertex* vertex = topVertexOfUse(start);
  if (vertex->uses.count() != 2 || topVertexOfUse(mate) != vertex) return false;
  for (const VertexUse* use : vertex->uses) {
    if (use->disks.count() != 1) return false;
  }
  count.links = 2;
  count.disks = 2;
  count.faceLoops = 1;
  return true;
}

// Room for the sets of a shell that a kill splits off.
struct PartSets : PoolAllocated {
  UseSet<VertexUse> vertexUses;
  UseSet<EdgeUse> edgeUses;
  UseSet<FaceUse> faceUses;
};

// Hands from's room to into, giving back the room into had. Never fails.
template <class T>
void handRoom(UseSet<T>& into, UseSet<T>& from) noexcept {
  UseSet<T> dropped;
  dropped.takeRoom(into);
  into.takeRoom(from);
}

void handRoom(OperatorRoom& room, PartSets& from) noexcept {
  handRoom(room.vertexUses, from.vertexUses);
  handRoom(room.edgeUses, from.edgeUses);
  handRoom(room.faceUses, from.faceUses);
}

void keepRoom(PartSets& into, OperatorRoom& room) noexcept {
  handRoom(into.vertexUses, room.vertexUses);
  handRoom(into.edgeUses, room.edgeUses);
  handRoom(into.faceUses, room.faceUses);
}

// Edges made ahead for the bridges of a face's holes; those not taken go
// back to the keeper that made them, newest first, so that a failed
// operator leaves the keeper's count as it was.
class BridgeEdges {
 public:
  explicit BridgeEdges(TopModel& model) : model_(model) {}
  BridgeEdges(const BridgeEdges&) = delete;
  BridgeEdges& operator=(const BridgeEdges&) = delete;
  ~BridgeEdges() {
    while (edges_.size() > taken_) {
      UnmakeEntity<TopEdge>{&model_}(edges_.back());
      edges_.pop_back();
    }
  }

  void make(size_t count) {
    edges_.reserve(count);
    for (size_t i = 0; i < count; ++i) edges_.push_back(makeOwnedEntity<TopEdge>(model_).release());
  }
  TopEdge* take() { return edges_[taken_++]; }

 private:
  TopModel& model_;
  std::vector<TopEdge*> edges_;
  size_t taken_ = 0;
};

// The links spliceLinks(a, b) takes, from blocks of the reserve.
void reserveSpliceLinks(const Link* a, const Link* b, std::unique_ptr<Link> (&made)[2],
                        RecordReserve& records) {
  const size_t needed = (a->edgeUse != nullptr) + (b->edgeUse != nullptr);
  for (size_t i = 0; i < needed; ++i) made[i].reset(records.make<Link>());
}

// Joins lb's loop to la's (they lie on one side of face, in two loops) with
// made, a new edge across the face, on both sides, as mm_e joins two loops:
// from blocks of the reserve, a list node made ahead and room made in the
// shells' sets, so that it cannot fail.
void bridgeLoops(TopModel& model, Link* la, Link* lb, TopFace* face, TopEdge* made,
                 RecordReserve& records) {
  Link* ma = la->mate;
  Link* mb = lb->mate;
  Shell* shell0 = face->front->shell;
  Shell* shell1 = face->back->shell;
  Loop* loopA = la->loop;
  Loop* loopB = lb->loop;
  Loop* mateLoopA = ma->loop;
  Loop* mateLoopB = mb->loop;
  std::unique_ptr<Link> links0[2];
  std::unique_ptr<Link> links1[2];
  reserveSpliceLinks(la, lb, links0, records);
  reserveSpliceLinks(mb, ma, links1, records);
  auto* e0 = records.make<EdgeUse>();
  auto* e1 = records.make<EdgeUse>();
  // The joined loops' links join the loops they are spliced into, which
  // leaves the rings as they are.
  for (Link* l = lb;;) {
    l->loop = loopA;
    l = l->loopNext;
    if (l == lb) break;
  }
  for (Link* l = mb;;) {
    l->loop = mateLoopA;
    l = l->loopNext;
    if (l == mb) break;
  }

  Link* p = nullptr;
  Link* r = nullptr;
  spliceLinks(la, lb, p, r, links0);
  loopB->faceUse->removeLoop(loopB);
  delete loopB;
  p->loop = loopA;
  r->loop = loopA;
  loopA->firstLink = la;
  p->disk = la->disk;
  r->disk = lb->disk;
  e0->setLinks(p, r);
  shell0->addEdgeUse(e0, false);

  Link* p1 = nullptr;
  Link* r1 = nullptr;
  spliceLinks(mb, ma, p1, r1, links1);
  mateLoopB->faceUse->removeLoop(mateLoopB);
  delete mateLoopB;
  p1->loop = mateLoopA;
  r1->loop = mateLoopA;
  mateLoopA->firstLink = ma;
  p1->disk = mb->disk;
  r1->disk = ma->disk;
  e1->setLinks(r1, p1);
  shell1->addEdgeUse(e1, false);

  pairMates(p->diskNext, r1);
  pairMates(r1->diskNext, p);
  pairMates(r->diskNext, p1);
  pairMates(p1->diskNext, r);
  made->setFirstUse(e0);
  made->setFirstUse(e1);
  TopList<TopEdge>::Spare node;
  records.node<TopEdge>(node);
  model.addEdge(made, node);
}

}  // namespace

// What the kill of a wire edge knows of its ends once the edge is gone:
// nothing (it searches), that they stay joined, or that the side of the
// end at the edge use's first link falls apart from the other.
enum class WireEnds { Search, Joined, Apart };

// Takes the one use of the wire edge edge out of the model, the edge
// itself left to the caller. When the ends fall apart, the side of the end
// at the use's first link becomes a shell of its own, in shellNode. Needs
// memory only for the search or the new shell, and then changes nothing
// when it runs out.
void killWireUse(TopEdge* edge, TopList<Shell>::Spare& shellNode, WireEnds ends) {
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
  // shell of its own; one search answers and lists that side (or one walk
  // lists it, when the caller knows).
  Shell* apart = nullptr;
  try {
    // Ends in one vertex use stay joined through it.
    if (vu1 != vu2 && ends == WireEnds::Search)
      apart = shellApart(r2, r1);
    else if (vu1 != vu2 && ends == WireEnds::Apart)
      apart = shellOfSide(r1);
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
}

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
    killWireUse(edge, shellNode, WireEnds::Search);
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
  // side-1 loop of its own; a face without that is refused.
  if (face->front->loopCount() > 1 && !holesBridgeable(*face)) {
    DebugMessage("Hole cannot be bridged in k_f").log();
    return 1;
  }
  const auto holes = static_cast<size_t>(face->front->loopCount() - 1);

  // Every record, list node and room the bridges, the corners, the shells'
  // merge and the bridges' kills need, before the first change. The
  // bridges add the links counted below to each side's ring and no disk: a
  // new disk and its node at each corner at most. The disks one corner
  // meets are at most those its vertex holds and those the corners before
  // made there; with holes, the corners at a vertex are at most three for
  // each side-0 link it had (each loop's first corner is an end of two
  // bridges at most, and each end adds a corner at most). Disks and shells
  // that change hands take their list nodes with them.
  Shell* s0 = face->front->shell;
  Shell* s1 = face->back->shell;
  Shell* kept = keepSide0Region != 0 ? s0 : s1;
  Shell* gone = kept == s0 ? s1 : s0;
  OperatorRoom& room = operatorRoom();
  RecordReserve& records = room.records;
  size_t side0Links = 0;
  size_t mostDisks = 0;
  size_t mostMet = 0;
  // The links the bridges add to each side's ring: the one from each loop
  // (from the end of the one before, a bridge's) to the next takes one at
  // either end whose corner has an edge use.
  size_t fresh = 0;
  // A hole that is a vertex on the face alone keeps its two sides in two
  // disks until its first corner joins them: a new disk at its other
  // corners at most.
  size_t loneVertices = 0;
  size_t at = 0;
  for (const Loop* loop : face->front->loops) {
    if (at < holes) fresh += at == 0 ? loop->firstLink->edgeUse != nullptr : 1;
    if (at > 0) {
      fresh += loop->firstLink->edgeUse != nullptr;
      PartCount lone;
      if (loneVertexPart(loop->firstLink, lone)) ++loneVertices;
    }
    ++at;
    const Link* d = loop->firstLink;
    do {
      ++side0Links;
      size_t disks = 0;
      size_t links = 0;
      for (const VertexUse* use : topVertexOfUse(d)->uses) {
        disks += static_cast<size_t>(use->disks.count());
        if (holes == 0) continue;
        for (const Disk* disk : use->disks) {
          const Link* l = disk->firstLink;
          do {
            ++links;
            l = l->diskNext;
          } while (l != disk->firstLink);
        }
      }
      mostDisks = std::max(mostDisks, disks);
      mostMet = std::max(mostMet, disks + 3 * links);
      d = d->loopNext;
    } while (d != loop->firstLink);
  }
  const size_t ringBound = side0Links + fresh;
  if (holes == 0) mostMet = mostDisks + ringBound;
  std::vector<Link*> ring;
  ring.reserve(ringBound);
  const size_t newDisks = ringBound - loneVertices;
  records.fill<Disk>(newDisks);
  // Scratch of the corners, kept across them: most corners meet one or two
  // disks, and fresh sets for each would cost more than the rest of it.
  OrderedSet<Disk> met;
  OrderedSet<VertexUse> merging;
  met.reserve(mostMet + 1);
  merging.reserve(mostMet + 1);
  // Each bridge adds an edge use to each side's shell.
  if (s0 != s1) {
    gone->edgeUses.makeRoom(holes);
    kept->vertexUses.makeRoom(gone->vertexUses.size());
    kept->edgeUses.makeRoom(gone->edgeUses.size() + 2 * holes);
    kept->faceUses.makeRoom(gone->faceUses.size());
  } else {
    s0->edgeUses.makeRoom(2 * holes);
  }

  // The bridges' kills: each leaves a wire edge whose kill splits off the
  // part of the shell the bridge starts from (the side of its edge use's
  // first link) when nothing else joins that part to the loops further
  // along the chain. One walk for each bridge, over the shells as they will
  // be once the face is gone, tells which kills split, so that those that
  // do not need no search, and sizes the lists of the walk that moves each
  // part split off and the sets of the shell it makes.
  BridgeEdges bridgeEdges(*this);
  std::vector<std::pair<TopEdge*, TopVertex*>> bridges;
  std::vector<char> splits;
  std::vector<std::unique_ptr<PartSets>> partSets;
  if (holes > 0) {
    LoopOrder order(face->front);
    splits.resize(holes, 0);
    partSets.reserve(holes);
    size_t links = 0;
    size_t disks = 0;
    size_t loops = 0;
    {
      WalkLease scratch;
      size_t i = 0;
      for (const Loop* loop : face->front->loops) {
        if (i == holes) break;
        PartCount count;
        if (loneVertexPart(loop->firstLink, count) ||
            !reachesLaterLoop(scratch, *face, loop->firstLink, order, i + 1, count)) {
          splits[i] = 1;
          auto sets = std::make_unique<PartSets>();
          sets->vertexUses.reserve(count.disks);
          sets->edgeUses.reserve(count.edgeLinks);
          sets->faceUses.reserve(count.loops);
          partSets.push_back(std::move(sets));
          links = std::max(links, count.linkBound());
          disks = std::max(disks, count.disks);
          loops = std::max(loops, count.loops);
        }
        ++i;
      }
    }
    const size_t parts = partSets.size();
    {
      WalkLease scratch;
      scratch->otherLinks.reserve(links);
      scratch->metEdgeUses.reserve(links);
      scratch->vertexUses.reserve(disks);
      scratch->metVertexUses.reserve(disks);
      scratch->faceUses.reserve(loops);
      scratch->metFaceUses.reserve(loops);
      scratch->places.reserve(std::max({links, disks, loops}));
    }
    // One shell more than the splits: k_e that runs k_f keeps one for its
    // own kill.
    records.fill<Shell>(parts + 1);
    records.fill<Link>(2 * fresh);
    records.fill<EdgeUse>(2 * holes);
    bridges.reserve(holes);
    bridgeEdges.make(holes);
  }
  // A node for each corner's disk, each bridge's edge and each shell split
  // off.
  records.fillNodes(newDisks + holes + partSets.size());

  // The bridges, the first change.
  Link* from = face->front->loops.front()->firstLink;
  while (face->front->loopCount() > 1) {
    auto second = face->front->loops.begin();
    ++second;
    TopEdge* bridge = bridgeEdges.take();
    TopVertex* start = topVertexOfUse(from);
    bridgeLoops(*this, from, (*second)->firstLink, face, bridge, records);
    bridges.emplace_back(bridge, start);
    from = bridgeEnd(bridge, face->front);
  }

  {
    Link* first = face->front->loops.front()->firstLink;
    Link* l = first;
    do {
      ring.push_back(l);
      l = l->loopNext;
    } while (l != first);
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

  if (bridges.empty()) return 0;
  // The bridges' kills, each split with the room made for it; the room the
  // caller made for a search of its own comes back at the end.
  PartSets callers;
  keepRoom(callers, room);
  size_t part = 0;
  for (size_t i = 0; i < bridges.size(); ++i) {
    TopEdge* bridge = bridges[i].first;
    TopList<Shell>::Spare shellNode;
    if (splits[i] != 0) {
      handRoom(room, *partSets[part++]);
      records.node<Shell>(shellNode);
    }
    killWireUse(bridge, shellNode, splits[i] != 0 ? WireEnds::Apart : WireEnds::Joined);
    removeEdge(bridge);
    dropEntity(*this, bridge);
  }
  handRoom(room, callers);
  records.trim();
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
