#include "core/text/Message.h"
#include "nmt/EntityKeeper.h"
#include "nmt/OrderedSet.h"
#include "nmt/TopCursors.h"
#include "nmt/TopOperators.h"
#include "nmt/Topology.h"
#include "nmt/detail/KillSteps.h"
#include "nmt/detail/WalkScratch.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nmt {

using detail::BridgeEdges;
using detail::PartSets;
using detail::WireCut;
using detail::WireEnds;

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

namespace detail {

BridgeEdges::~BridgeEdges() {
  while (edges_.size() > taken_) {
    UnmakeEntity<TopEdge>{&model_}(edges_.back());
    edges_.pop_back();
  }
}

void BridgeEdges::make(size_t count) {
  edges_.reserve(count);
  for (size_t i = 0; i < count; ++i) edges_.push_back(makeOwnedEntity<TopEdge>(model_).release());
}

}  // namespace detail

namespace {

// Takes the one use of the wire edge edge out of the rings and finds what
// becomes of its ends: when they fall apart, the side of the end at the
// use's first link is moved to a shell of its own. Needs memory only for
// the search or the new shell, and when that runs out, undoes the cut and
// throws.
WireCut cutWireUse(TopEdge* edge, WireEnds ends) {
  WireCut cut{};
  cut.use = edge->firstUse;
  Link* x1 = cut.x1 = cut.use->link1;
  Link* x2 = cut.x2 = cut.use->link2;
  cut.d1 = x1->disk;
  cut.d2 = x2->disk;
  VertexUse* vu1 = cut.vu1 = cut.d1->vertexUse;
  VertexUse* vu2 = cut.vu2 = cut.d2->vertexUse;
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
  cut.shell = vu2->shell;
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
  try {
    // Ends in one vertex use stay joined through it.
    if (vu1 != vu2 && ends == WireEnds::Search)
      cut.apart = shellApart(r2, r1);
    else if (vu1 != vu2 && ends == WireEnds::Apart)
      cut.apart = shellOfSide(r1);
  } catch (...) {
    x1->edgeUse = cut.use;
    x2->edgeUse = cut.use;
    loopSplice(x1, x2);
    throw;
  }
  return cut;
}

// Drops the cut use and the ends' links it leaves, and places the shell
// split off in shellNode; the edge itself is left to the caller.
void finishWireKill(const WireCut& cut, TopList<Shell>::Spare& shellNode) noexcept {
  if (cut.vu1->disks.count() != 1) {
    cut.vu1->removeDisk(cut.d1);
    delete cut.d1;
    delete cut.x1;
  }
  if (cut.vu2->disks.count() != 1) {
    cut.vu2->removeDisk(cut.d2);
    delete cut.d2;
    delete cut.x2;
  }
  cut.shell->removeEdgeUse(cut.use);
  if (cut.apart != nullptr) cut.shell->region->addShell(cut.apart, shellNode);
  delete cut.use;
}

}  // namespace

namespace detail {

bool FaceKill::refuses(const TopFace* face) {
  if (face == nullptr || face->front == nullptr || face->back == nullptr) return true;
  // Holes: bridge the first loop to the second until one is left. Each
  // bridge starts where the one before ended (at the hole it reached), so
  // the bridges form a chain and no vertex gathers a fan of them that each
  // later step would walk. Every bridge joins the side-1 loops of its two
  // corners' mates, so each side-0 loop's first corner needs a mate on a
  // side-1 loop of its own; a face without that is refused.
  if (face->front->loopCount() > 1 && !holesBridgeable(*face)) {
    DebugMessage("Hole cannot be bridged in k_f").log();
    return true;
  }
  return false;
}

FaceKill::FaceKill(TopModel& model, TopFace* face, int keepSide0Region)
    : model_(model),
      face_(face),
      s0_(face->front->shell),
      s1_(face->back->shell),
      kept_(keepSide0Region != 0 ? s0_ : s1_),
      gone_(kept_ == s0_ ? s1_ : s0_),
      room_(operatorRoom()),
      bridgeEdges_(model) {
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
  RecordReserve& records = room_.records;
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
  for (const Loop* loop : face_->front->loops) {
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
  ring_.reserve(ringBound);
  const size_t newDisks = ringBound - loneVertices;
  records.fill<Disk>(newDisks);
  // Scratch of the corners, kept across them: most corners meet one or two
  // disks, and fresh sets for each would cost more than the rest of it.
  met_.reserve(mostMet + 1);
  merging_.reserve(mostMet + 1);
  // Each bridge adds an edge use to each side's shell.
  if (s0_ != s1_) {
    gone_->edgeUses.makeRoom(holes);
    kept_->vertexUses.makeRoom(gone_->vertexUses.size());
    kept_->edgeUses.makeRoom(gone_->edgeUses.size() + 2 * holes);
    kept_->faceUses.makeRoom(gone_->faceUses.size());
  } else {
    s0_->edgeUses.makeRoom(2 * holes);
  }

  // The bridges' kills: each leaves a wire edge whose kill splits off the
  // part of the shell the bridge starts from (the side of its edge use's
  // first link) when nothing else joins that part to the loops further
  // along the chain. One walk for each bridge, over the shells as they will
  // be once the face is gone, tells which kills split, so that those that
  // do not need no search, and sizes the lists of the walk that moves each
  // part split off and the sets of the shell it makes.
  if (holes > 0) {
    LoopOrder order(face_->front);
    splits_.resize(holes, 0);
    partSets_.reserve(holes);
    size_t links = 0;
    size_t disks = 0;
    size_t loops = 0;
    {
      WalkLease scratch;
      size_t i = 0;
      for (const Loop* loop : face_->front->loops) {
        if (i == holes) break;
        PartCount count;
        if (loneVertexPart(loop->firstLink, count) ||
            !reachesLaterLoop(scratch, *face_, loop->firstLink, order, i + 1, count)) {
          splits_[i] = 1;
          auto sets = std::make_unique<PartSets>();
          sets->vertexUses.reserve(count.disks);
          sets->edgeUses.reserve(count.edgeLinks);
          sets->faceUses.reserve(count.loops);
          partSets_.push_back(std::move(sets));
          links = std::max(links, count.linkBound());
          disks = std::max(disks, count.disks);
          loops = std::max(loops, count.loops);
        }
        ++i;
      }
    }
    const size_t parts = partSets_.size();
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
    bridges_.reserve(holes);
    bridgeEdges_.make(holes);
  }
  // A node for each corner's disk, each bridge's edge and each shell split
  // off.
  records.fillNodes(newDisks + holes + partSets_.size());
}

void FaceKill::commit() noexcept {
  bridgeHoles();
  joinCorners();
  dropFace();
  joinBoundaryEdges();
  killBridges();
}

void FaceKill::bridgeHoles() noexcept {
  RecordReserve& records = room_.records;
  // The bridges, the first change.
  Link* from = face_->front->loops.front()->firstLink;
  while (face_->front->loopCount() > 1) {
    auto second = face_->front->loops.begin();
    ++second;
    TopEdge* bridge = bridgeEdges_.take();
    TopVertex* start = topVertexOfUse(from);
    bridgeLoops(model_, from, (*second)->firstLink, face_, bridge, records);
    bridges_.emplace_back(bridge, start);
    from = bridgeEnd(bridge, face_->front);
  }
}

void FaceKill::joinCorners() noexcept {
  RecordReserve& records = room_.records;
  {
    Link* first = face_->front->loops.front()->firstLink;
    Link* l = first;
    do {
      ring_.push_back(l);
      l = l->loopNext;
    } while (l != first);
  }

  {
    Loop* loop0 = ring_.front()->loop;
    Loop* loop1 = ring_.front()->mate->loop;
    face_->front->removeLoop(loop0);
    face_->back->removeLoop(loop1);
    delete loop0;
    delete loop1;
  }

  // Each corner joins its mate's disk ring; vertex uses that the face kept
  // apart become one. met lists the disks the corner's rings held, in the
  // order first met.
  for (Link* d : ring_) {
    Link* e = d->mate;
    VertexUse* f = topVertexUseOfUse(d);
    edgeSplice(d, e);
    met_.clear();
    merging_.clear();
    met_.insert(e->disk);
    adoptRingInto(d->disk, d, met_);
    if (!d->disk->contains(e)) {
      if (e->disk == d->disk) {
        auto* nd = records.make<Disk>();
        adoptRingInto(nd, e, met_);
        TopList<Disk>::Spare node;
        records.node<Disk>(node);
        f->addDisk(nd, node);
      } else {
        adoptRingInto(e->disk, e, met_);
      }
    }
    for (Disk* c : met_.items()) {
      VertexUse* owner = c->vertexUse;
      if (owner != f) merging_.insert(owner);
      if (c != d->disk && c != e->disk) {
        owner->removeDisk(c);
        delete c;
      }
    }
    for (VertexUse* c : merging_.items()) {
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
}

void FaceKill::dropFace() noexcept {
  if (s0_ == s1_) {
    s0_->removeFaceUse(face_->front);
    s0_->removeFaceUse(face_->back);
  } else {
    TopRegion* goneRegion = gone_->region;
    // The region is reported removed while it still holds the gone shell, so
    // a listener sees it as it was.
    const bool regionGoes = goneRegion != kept_->region;
    if (regionGoes) model_.removeRegion(goneRegion);
    goneRegion->removeShell(gone_);
    if (regionGoes) {
      // Its other shells go over with their list nodes, in order.
      for (Shell* shell : goneRegion->shells) shell->region = kept_->region;
      kept_->region->shells.takeAll(goneRegion->shells);
      dropEntity(model_, goneRegion);
    }
    s0_->removeFaceUse(face_->front);
    s1_->removeFaceUse(face_->back);
    kept_->mergeFrom(*gone_);
    delete gone_;
  }
  delete face_->front;
  delete face_->back;
  model_.removeFace(face_);
  dropEntity(model_, face_);
}

void FaceKill::joinBoundaryEdges() noexcept {
  // Each edge of the boundary keeps one use for its two former corners.
  for (Link* l : ring_) {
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
}

void FaceKill::killBridges() noexcept {
  RecordReserve& records = room_.records;
  if (bridges_.empty()) return;
  // The bridges' kills, each split with the room made for it; the room the
  // caller made for a search of its own comes back at the end.
  PartSets callers;
  keepRoom(callers, room_);
  size_t part = 0;
  for (size_t i = 0; i < bridges_.size(); ++i) {
    TopEdge* bridge = bridges_[i].first;
    TopList<Shell>::Spare shellNode;
    if (splits_[i] != 0) {
      handRoom(room_, *partSets_[part++]);
      records.node<Shell>(shellNode);
    }
    finishWireKill(cutWireUse(bridge, splits_[i] != 0 ? WireEnds::Apart : WireEnds::Joined),
                   shellNode);
    model_.removeEdge(bridge);
    dropEntity(model_, bridge);
  }
  handRoom(room_, callers);
  records.trim();
}

bool EdgeKill::refuses(const TopEdge* edge) {
  if (edge == nullptr) return true;
  int uses = 0;
  for (auto c = TopRingCursor::aroundEdge(*edge); c.valid() && uses < 3; c.nextAroundEdge()) ++uses;
  if (uses == 0 || uses > 2) {
    DebugMessage("Non-manifold edge in k_e").log();
    return true;
  }
  if (uses == 2) return false;
  const TopFace* face = topFaceOfUse(edge->firstUse->link1);
  return face != nullptr && FaceKill::refuses(face);
}

EdgeKill::EdgeKill(TopModel& model, TopEdge* edge, TopFace* keepFace) : model_(model), edge_(edge) {
  for (auto c = TopRingCursor::aroundEdge(*edge); c.valid() && uses_ < 3; c.nextAroundEdge())
    ++uses_;
  if (uses_ == 2) {
    planTwoUses(keepFace);
    return;
  }
  shellNode_.make();
  if (TopFace* face = topFaceOfUse(edge->firstUse->link1); face != nullptr) {
    // The face goes first, and the wire edge it leaves then needs no
    // memory to go: the room of the search and the shell that may follow
    // is made before the face's kill, from the shells around the face,
    // which that kill merges at most.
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
    faceKill_.emplace(model, face, 0);
    return;
  }
  cut_ = cutWireUse(edge, WireEnds::Search);
}

void EdgeKill::commit() noexcept {
  if (uses_ == 2) {
    commitTwoUses();
  } else {
    if (faceKill_) {
      faceKill_->commit();
      // Within the room the plan made: no memory needed.
      cut_ = cutWireUse(edge_, WireEnds::Search);
    }
    finishWireKill(cut_, shellNode_);
  }
  model_.removeEdge(edge_);
  dropEntity(model_, edge_);
}

void EdgeKill::planTwoUses(TopFace* keepFace) {
  EdgeUse* u1 = u1_ = edge_->firstUse;
  EdgeUse* u2 = u2_ = u1->link1->mate->loopNext->diskNext->loopNext->edgeUse;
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
  x1_ = x1;
  x2_ = x2;
  y1_ = y1;
  y2_ = y2;
  ya_ = x1 == x2->diskNext ? y1 : y2;
  yb_ = ya_ == y1 ? y2 : y1;
  f_ = f;
  bridge_ = x1->loop == x2->loop;

  // Every record, list node and index room first: after the first change
  // nothing can fail.
  indexRoom_.emplace();
  if (bridge_) {
    loopA_.reset(new Loop);
    loopB_.reset(new Loop);
    nodeA_.make();
    nodeB_.make();
    indexRoom_->add(f->edgeIndex, f->edgeIndex.boxOf(edge_) != nullptr ? 1 : 0);
    return;
  }
  // f's loops and, with them, f's edges join the surviving face.
  kept_ = topFaceOfUse(x1);
  for (const Loop* loop : f->front->loops) {
    for (auto c = TopRingCursor::alongLoop(*loop); c.valid(); c.nextAlongLoop()) {
      TopEdge* e = topEdgeOfUse(c.link());
      if (e != nullptr && e != edge_) moved_.push_back(e);
    }
  }
  // Nodes for every loop the two hand-overs may move: at most the loops
  // of the face uses on both sides of the edge.
  int64_t loops = 0;
  for (const Link* l : {x1, x2, y1, y2}) loops += l->loop->faceUse->loopCount();
  handed_.resize(static_cast<size_t>(loops));
  for (auto& node : handed_) node.make();
  if (kept_ != f) {
    size_t edits = kept_->edgeIndex.boxOf(edge_) != nullptr ? 1 : 0;
    for (TopEdge* e : moved_) {
      if (!e->pcurves.empty() || kept_->edgeIndex.boxOf(e) != nullptr) ++edits;
    }
    indexRoom_->add(kept_->edgeIndex, edits);
  }
}

void EdgeKill::commitTwoUses() noexcept {
  Link* x1 = x1_;
  Link* x2 = x2_;
  Link* y1 = y1_;
  Link* y2 = y2_;
  TopFace* f = f_;
  u1_->shell->removeEdgeUse(u1_);
  u2_->shell->removeEdgeUse(u2_);
  delete u1_;
  delete u2_;
  for (Link* l : {x1, x2, y1, y2}) l->edgeUse = nullptr;
  pairMates(x1->diskNext, yb_->diskNext);
  pairMates(x2->diskNext, ya_->diskNext);
  for (Link* l : {x2, x1, y1, y2}) l->disk->setFirstLink(l->diskNext);

  if (bridge_) {
    f->removeEdge(edge_);
    // A bridge inside one face side: each side's loop splits in two.
    Link* startA = x2->diskNext;
    Link* startB = x1->diskNext;
    FaceUse* useA = startA->loop->faceUse;
    unsplice(x1, x2);
    loopA_->setFirstLink(startA);
    startB->loop->setFirstLink(startB);
    (useA == f->front ? f->front : f->back)->addLoop(loopA_.release(), nodeA_);
    Link* o = y2->diskNext;
    Link* k = y1->diskNext;
    FaceUse* useB = o->loop->faceUse;
    unsplice(y2, y1);
    loopB_->setFirstLink(o);
    k->loop->setFirstLink(k);
    (useB == f->back ? f->back : f->front)->addLoop(loopB_.release(), nodeB_);
    return;
  }
  // The edge separates f from the surviving face.
  size_t node = 0;
  Loop* gone = x2->loop;
  FaceUse* from = gone->faceUse;
  from->removeLoop(gone);
  handLoops(from, x1->loop->faceUse, handed_, node);
  delete gone;
  x1->loop->setFirstLink(x1->diskNext);
  unsplice(x1, x2);
  gone = y1->loop;
  from = gone->faceUse;
  from->removeLoop(gone);
  handLoops(from, y2->loop->faceUse, handed_, node);
  delete gone;
  y2->loop->setFirstLink(y2->diskNext);
  unsplice(y2, y1);
  for (FaceUse* side : {f->front, f->back}) {
    side->shell->removeFaceUse(side);
    delete side;
  }
  model_.removeFace(f);
  dropEntity(model_, f);
  if (kept_ != f) {
    kept_->removeEdge(edge_);
    for (TopEdge* e : moved_) kept_->syncEdge(e);
  }
}

}  // namespace detail

int TopModel::k_e(TopEdge* edge, TopVertex*, TopFace* keepFace) {
  sheetsKept = false;
  if (detail::EdgeKill::refuses(edge)) return 1;
  detail::EdgeKill kill(*this, edge, keepFace);
  kill.commit();
  return 0;
}

int TopModel::k_f(TopFace* face, int keepSide0Region) {
  sheetsKept = false;
  if (detail::FaceKill::refuses(face)) return 1;
  detail::FaceKill kill(*this, face, keepSide0Region);
  kill.commit();
  return 0;
}

int TopModel::k_v(TopVertex* vertex) {
  sheetsKept = false;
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
