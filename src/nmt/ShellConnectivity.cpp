#include "nmt/Topology.h"
#include "nmt/detail/WalkScratch.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace nmt {

namespace {

// One of the two breadth-first searches of linksConnected. Its queue is the
// list of links it has marked, each marked when queued, so that each link
// is queued once; the other front's records carry the other's mark, and a
// record with any other mark is one neither has reached. The uses of
// several rings that either front marks are listed in the shared scratch.
// A front that lists its uses appends each vertex use and face use it meets
// to the scratch's met lists, once, and the edge use of each link it visits
// (each edge use at both of its links).
class Front {
 public:
  Front(uint32_t mark, uint32_t other, std::vector<Link*>& queue, WalkScratch& shared,
        bool listUses = false)
      : mark_(mark), other_(other), listUses_(listUses), queue_(queue), shared_(shared) {}

  bool exhausted() const { return next_ == queue_.size(); }

  // Visits up to count queued links, fewer when the queue runs out; true
  // when the fronts meet. A long walk takes its steps in runs.
  bool steps(size_t count) {
    for (size_t i = 0; i < count && !exhausted(); ++i) {
      if (step()) return true;
    }
    return false;
  }
  size_t visited() const { return next_; }

  // Queues link unless this front has it already; true when the other has.
  bool reach(Link* link) {
    const uint32_t seen = link->walkMark;
    if (seen == mark_) return false;
    if (seen == other_) return true;
    queue_.push_back(link);
    link->walkMark = mark_;
    return false;
  }

  // Visits the next queued link; true when it meets the other front. A
  // vertex use of one disk, or a face use of one loop, needs no mark: its
  // ring is walked through the links themselves, and the fronts meet there.
  // The other disks of a vertex use are reached from each disk's first link
  // and the other loops of a face use from each loop's first link: every
  // link of a ring is visited before a front runs out, and the other links
  // need not read the vertex use or face use at all. So a front meets a
  // use at the first link of the first of its rings that it visits, once.
  [[gnu::always_inline]] bool step() {
    // A long walk requests what the links queued ahead will read: the link
    // itself first, then its successors, disk and loop, then the vertex use
    // or face use of several rings it is the first link of a ring of.
    const size_t queued = queue_.size();
    if (next_ + kLinkAhead < queued) __builtin_prefetch(queue_[next_ + kLinkAhead]);
    if (next_ + kRingAhead < queued) {
      const Link* ahead = queue_[next_ + kRingAhead];
      __builtin_prefetch(ahead->diskNext);
      __builtin_prefetch(ahead->loopNext);
      __builtin_prefetch(ahead->disk);
      __builtin_prefetch(ahead->loop);
    }
    if (next_ >= kUsesFarFrom && next_ + kUseAhead < queued) {
      const Link* ahead = queue_[next_ + kUseAhead];
      const Disk* disk = ahead->disk;
      if (disk->firstLink == ahead && disk->sharesUse)
        requestRings(disk->vertexUse, &VertexUse::disks);
      const Loop* loop = ahead->loop;
      if (loop != nullptr && loop->firstLink == ahead && loop->sharesUse)
        requestRings(loop->faceUse, &FaceUse::loops);
    }
    Link* r = queue_[next_++];
    if (listUses_ && r->edgeUse != nullptr) shared_.metEdgeUses.push_back(r->edgeUse);
    if (reach(r->diskNext) || reach(r->loopNext)) return true;
    if (Disk* disk = r->disk; disk->firstLink == r) {
      if (!disk->sharesUse) {
        if (listUses_) shared_.metVertexUses.push_back(disk->vertexUse);
      } else if (reachRings(disk->vertexUse, &VertexUse::disks, shared_.vertexUses,
                            shared_.metVertexUses)) {
        return true;
      }
    }
    if (Loop* loop = r->loop; loop != nullptr && loop->firstLink == r) {
      if (!loop->sharesUse) {
        if (listUses_) shared_.metFaceUses.push_back(loop->faceUse);
      } else if (reachRings(loop->faceUse, &FaceUse::loops, shared_.faceUses,
                            shared_.metFaceUses)) {
        return true;
      }
    }
    return false;
  }

 private:
  // Requests the use's list of rings, which reachRings reads first.
  template <class Use, class Ring>
  static void requestRings(const Use* use, TopList<Ring> Use::*rings) {
    __builtin_prefetch(&(use->*rings));
  }

  // Meets a use of several rings (the disks of a vertex use, the loops of a
  // face use) at the first link of one of them: the use is marked when this
  // front meets it first, and the first link of each of its rings queued;
  // true when the other front has met it. A ring marked as the only one of
  // its use tells the caller so without reading the use.
  template <class Use, class Ring>
  bool reachRings(Use* use, TopList<Ring> Use::*rings, std::vector<Use*>& marked,
                  std::vector<Use*>& met) {
    if (use->walkMark == mark_) return false;
    if (use->walkMark == other_) return true;
    marked.push_back(use);
    use->walkMark = mark_;
    if (listUses_) met.push_back(use);
    for (Ring* ring : use->*rings) {
      if (reach(ring->firstLink)) return true;
    }
    return false;
  }

  static constexpr size_t kLinkAhead = 16;
  static constexpr size_t kRingAhead = 8;
  static constexpr size_t kUseAhead = 4;
  // Before this many steps a walk's records are mostly still in the cache,
  // and the uses' requests would only add work to the searches that stop
  // there (nearly all of them).
  static constexpr size_t kUsesFarFrom = 16384;

  uint32_t mark_;
  uint32_t other_;
  bool listUses_;
  std::vector<Link*>& queue_;
  WalkScratch& shared_;
  size_t next_ = 0;
};

}  // namespace

namespace {

// Steps two fronts in turn; true when they meet, false when either runs out.
// Each front holds its start until it has visited it, so a front that runs
// out has seen all of its side without meeting the other.
bool frontsMeet(Front& a, Front& b) {
  while (true) {
    if (a.exhausted()) return false;
    if (a.step()) return true;
    if (b.exhausted()) return false;
    if (b.step()) return true;
  }
}

// How far ahead the moves request uses and the uses' old places: a
// closed-off volume's records are mostly out of the cache.
constexpr size_t kMoveUseAhead = 16;
constexpr size_t kMovePlaceAhead = 8;

// Moves the uses of one kind into a new shell as addVertexUse (or its
// siblings) with move would, met one by one, and leaves both shells' sets in
// the same order with the same slots; but the uses leaving the shell most of
// them come from are detached from its set as they are met (their slots
// cleared, so they join the new shell's set at once) and taken out of its
// list in one batch at the end, and each shell's cached box is dropped once.
template <class T>
class UseMove {
 public:
  // Makes room for the uses of met: expected of them in the new shell's set
  // (an edge use is met at both of its links), taken from spare when it has
  // as much, and every one met in places, the list of the batch, so that the
  // moves need no memory.
  UseMove(Shell* into, UseSet<T> Shell::*set, size_t expected, size_t met, UseSet<T>& spare,
          std::vector<uint32_t>& places)
      : into_(into), set_(set), places_(places) {
    UseSet<T>& target = into_->*set_;
    if (spare.capacity() >= expected && target.capacity() == 0) {
      target.takeRoom(spare);
      tookSpare_ = true;
    }
    target.reserve(expected);
    if (places_.capacity() < met) places_.reserve(met);
  }

  // Requests the fields of use that meet reads and writes (a use spans two
  // cache lines, and they may lie on either).
  static void requestUse(const T* use) {
    __builtin_prefetch(&use->shell, 1);
    __builtin_prefetch(&use->setSlot, 1);
    __builtin_prefetch(&use->setSlot.index, 1);
  }

  // Requests the place meet will clear in use's old set; use itself should
  // have been requested earlier.
  void ahead(const T* use) const {
    Shell* from = use->shell;
    if (from != nullptr && from != into_) (from->*set_).prefetchPlace(use);
  }

  void meet(T* use) {
    Shell* from = use->shell;
    // The new shell starts empty, so a use naming it has been met already.
    if (from == into_) return;
    use->shell = into_;
    if (from != nullptr) {
      if (source_ == nullptr) {
        source_ = from;
        batch_ = (from->*set_).batchable();
        sourceFree_ = (from->*set_).capacity() - (from->*set_).size();
      }
      if (from == source_ && batch_) {
        if ((from->*set_).detach(use, places_)) sourceChanged_ = true;
      } else if ((from->*set_).erase(use)) {
        // Another set, or one with strays: taken out at once, which changes
        // no other set.
        from->dropBounds();
      }
    }
    // The new shell's set holds only uses that name it.
    (into_->*set_).insertAbsent(use);
    intoChanged_ = true;
  }

  // Meets each use of uses in turn, requesting the uses ahead.
  void meetAll(const std::vector<T*>& uses) {
    const size_t n = uses.size();
    for (size_t i = 0; i < n; ++i) {
      if (i + kMoveUseAhead < n) requestUse(uses[i + kMoveUseAhead]);
      if (i + kMovePlaceAhead < n) ahead(uses[i + kMovePlaceAhead]);
      meet(uses[i]);
    }
  }

  void finish() {
    if (!places_.empty()) (source_->*set_).eraseDetached(places_);
    places_.clear();
    // Room taken from the spare may be far more than the side needed.
    if (tookSpare_) (into_->*set_).releaseSpareRoom();
    // The source keeps the room it had free before (an operator may have
    // made it for uses still to come), not the places of the uses that left:
    // a closed-off volume takes half a shell's uses or more with it.
    if (sourceChanged_) (source_->*set_).releaseSpareRoom(sourceFree_);
    if (sourceChanged_) source_->dropBounds();
    if (intoChanged_) into_->dropBounds();
  }

 private:
  Shell* into_;
  UseSet<T> Shell::*set_;
  std::vector<uint32_t>& places_;
  Shell* source_ = nullptr;
  size_t sourceFree_ = 0;
  bool batch_ = false;
  bool tookSpare_ = false;
  bool sourceChanged_ = false;
  bool intoChanged_ = false;
};

// Room for n more in v, grown at least by half of what it holds so that
// room made call after call for a growing boundary costs linear time.
template <class V>
void reserveGrowing(V& v, size_t n) {
  if (v.capacity() < n) v.reserve(std::max(n, v.capacity() + v.capacity() / 2));
}

// The uses a front from to listed, once it has walked all of its side,
// moved into a new shell: the edge uses in the order of the links that lead
// to them, and the vertex uses and face uses in the order the front met
// them, so that the side's links, long out of the cache, need not be read
// again. The shell and the room of all three moves come first: when memory
// runs out no use has moved yet. Room made ahead in the operators' room
// serves when it suffices.
Shell* moveListedSide(WalkLease& scratch) {
  OperatorRoom& room = operatorRoom();
  std::unique_ptr<Shell> shell(room.records.make<Shell>());
  const size_t edges = scratch->metEdgeUses.size();
  const size_t vertices = scratch->metVertexUses.size();
  const size_t faces = scratch->metFaceUses.size();
  std::vector<uint32_t>& places = scratch->places;
  UseMove<EdgeUse> edgeUses(shell.get(), &Shell::edgeUses, edges / 2, edges, room.edgeUses, places);
  UseMove<VertexUse> vertexUses(shell.get(), &Shell::vertexUses, vertices, vertices,
                                room.vertexUses, places);
  UseMove<FaceUse> faceUses(shell.get(), &Shell::faceUses, faces, faces, room.faceUses, places);
  edgeUses.meetAll(scratch->metEdgeUses);
  edgeUses.finish();
  vertexUses.meetAll(scratch->metVertexUses);
  vertexUses.finish();
  faceUses.meetAll(scratch->metFaceUses);
  faceUses.finish();
  return shell.release();
}

}  // namespace

bool linksConnected(Link* from, Link* to) {
  if (from == to) return true;
  WalkLease scratch;
  Front a(1, 2, scratch->links, *scratch);
  Front b(2, 1, scratch->otherLinks, *scratch);
  a.reach(from);
  b.reach(to);
  return frontsMeet(a, b);
}

Shell* shellApart(Link* from, Link* to) {
  if (from == to) return nullptr;
  WalkLease scratch;
  // Both fronts leave their marks on the links: a closed-off volume's side
  // is far out of the cache by the end of the move, and clearing them would
  // read every link of it once more. Their marks on uses of several rings
  // are few and listed, and cleared as the others. A front given no stamp
  // marks as linksConnected's do and its links are cleared at the end.
  const uint32_t fromStamp = WalkStamps::take();
  const uint32_t toStamp = WalkStamps::take();
  const uint32_t fromMark = fromStamp != 0 ? fromStamp : 1;
  const uint32_t toMark = toStamp != 0 ? toStamp : 2;
  Front a(fromMark, toMark, scratch->links, *scratch);
  Front b(toMark, fromMark, scratch->otherLinks, *scratch, true);
  a.reach(from);
  b.reach(to);
  // When the sides are apart, to's front walks all of its side whatever the
  // other does, and from's front only ever helps to find them joined: it
  // takes one step to kToSteps of to's, which costs a joined search little
  // and spares most of from's side when the sides are apart (a closed-off
  // volume, whose two sides are about the same size). Past kLongWalk steps
  // of to's front, from's steps grow sparser still (one to kToSteps times
  // every kLongWalk steps to's front has taken): only searches that long,
  // few and mostly apart, pay for it. Once to's front has run out, it has
  // listed every link of to's side once, and every vertex use and face use
  // of that side once, in an order that does not depend on the other front.
  // A from side that runs out first leaves to's front to finish: it cannot
  // meet the other then.
  constexpr size_t kToSteps = 4;
  constexpr size_t kLongWalk = 32768;
  bool joined = false;
  while (!b.exhausted()) {
    const size_t burst = kToSteps * std::max<size_t>(1, b.visited() / kLongWalk);
    joined = b.steps(burst);
    if (joined || b.exhausted() || a.exhausted()) break;
    joined = a.step();
    if (joined) break;
  }
  if (joined) {
    if (fromStamp != 0) scratch->links.clear();
    if (toStamp != 0) scratch->otherLinks.clear();
    return nullptr;
  }
  b.steps(SIZE_MAX);
  if (fromStamp != 0) scratch->links.clear();
  if (toStamp != 0) scratch->otherLinks.clear();
  return moveListedSide(scratch);
}

Shell* shellOfSide(Link* to) {
  WalkLease scratch;
  // No record carries mark 1 outside a walk, so the one front never meets
  // another; it walks and lists the whole side as shellApart's front from
  // to does.
  const uint32_t stamp = WalkStamps::take();
  Front b(stamp != 0 ? stamp : 2, 1, scratch->otherLinks, *scratch, true);
  b.reach(to);
  b.steps(SIZE_MAX);
  if (stamp != 0) scratch->otherLinks.clear();
  return moveListedSide(scratch);
}

void makeApartRoom(size_t links, size_t edgeUses, size_t vertexUses, size_t faceUses) {
  WalkLease scratch;
  reserveGrowing(scratch->links, links);
  reserveGrowing(scratch->otherLinks, links);
  reserveGrowing(scratch->vertexUses, vertexUses);
  reserveGrowing(scratch->faceUses, faceUses);
  reserveGrowing(scratch->metEdgeUses, links);
  reserveGrowing(scratch->metVertexUses, vertexUses);
  reserveGrowing(scratch->metFaceUses, faceUses);
  reserveGrowing(scratch->places, std::max({links, vertexUses, faceUses}));
  OperatorRoom& room = operatorRoom();
  reserveGrowing(room.edgeUses, edgeUses);
  reserveGrowing(room.vertexUses, vertexUses);
  reserveGrowing(room.faceUses, faceUses);
  room.records.fill<Shell>(1);
}

}  // namespace nmt
