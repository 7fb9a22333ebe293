#include "nmt/Topology.h"

#include <cstdint>
#include <vector>

namespace nmt {

namespace {

using Box = themath::BoundingBox3<double>;

// Moves every use of from into into and empties from.
template <class T>
void takeAll(Shell& into, UseSet<T>& from, bool (Shell::*add)(T*, bool)) {
  if (from.empty()) return;
  from.drain([&](T* use) { (into.*add)(use, false); });
}

// The records a walk has marked (their walkMark set), kept for the thread's
// life so that the walks reuse their memory.
struct WalkScratch {
  std::vector<Link*> links;
  std::vector<Link*> otherLinks;
  std::vector<VertexUse*> vertexUses;
  std::vector<FaceUse*> faceUses;
  std::vector<Link*> stack;
};

// Lends a walk the thread's scratch and clears every mark the walk made when
// it ends, however it ends (an allocation may throw part way). A walk lists
// a record before it marks it, so that every mark is in a list. Walks do
// not nest.
class WalkLease {
 public:
  WalkLease() : scratch_(local()) {}
  ~WalkLease() {
    for (auto* list : {&scratch_.links, &scratch_.otherLinks}) {
      for (Link* l : *list) l->walkMark = 0;
      list->clear();
    }
    for (VertexUse* u : scratch_.vertexUses) u->walkMark = 0;
    for (FaceUse* u : scratch_.faceUses) u->walkMark = 0;
    scratch_.vertexUses.clear();
    scratch_.faceUses.clear();
    scratch_.stack.clear();
  }
  WalkLease(const WalkLease&) = delete;
  WalkLease& operator=(const WalkLease&) = delete;

  WalkScratch* operator->() const { return &scratch_; }
  WalkScratch& operator*() const { return scratch_; }

 private:
  static WalkScratch& local() {
    thread_local WalkScratch scratch;
    return scratch;
  }
  WalkScratch& scratch_;
};

// One of the two breadth-first searches of linksConnected. Its queue is the
// list of links it has marked, each marked when queued, so that each link
// is queued once; the other front's links, vertex uses and face uses of the
// shared scratch carry the other mark.
class Front {
 public:
  Front(uint8_t mark, std::vector<Link*>& queue, WalkScratch& shared)
      : mark_(mark), queue_(queue), shared_(shared) {}

  bool exhausted() const { return next_ == queue_.size(); }

  // Queues link unless this front has it already; true when the other has.
  bool reach(Link* link) {
    const uint8_t seen = link->walkMark;
    if (seen == 0) {
      queue_.push_back(link);
      link->walkMark = mark_;
      return false;
    }
    return seen != mark_;
  }

  // Visits the next queued link; true when it meets the other front. A
  // vertex use of one disk, or a face use of one loop, needs no mark: its
  // ring is walked through the links themselves, and the fronts meet there.
  // The other disks of a vertex use are reached from each disk's first link
  // and the other loops of a face use from each loop's first link: every
  // link of a ring is visited before a front runs out, and the other links
  // need not read the vertex use or face use at all.
  bool step() {
    // A long walk requests what the links queued ahead will read: the link
    // itself first, then its successors, disk and loop.
    if (next_ + 16 < queue_.size()) __builtin_prefetch(queue_[next_ + 16]);
    if (next_ + 8 < queue_.size()) {
      const Link* ahead = queue_[next_ + 8];
      __builtin_prefetch(ahead->diskNext);
      __builtin_prefetch(ahead->loopNext);
      __builtin_prefetch(ahead->disk);
      __builtin_prefetch(ahead->loop);
    }
    Link* r = queue_[next_++];
    if (reach(r->diskNext) || reach(r->loopNext)) return true;
    if (r->disk->firstLink == r &&
        reachRings(r->disk->vertexUse, &VertexUse::disks, shared_.vertexUses))
      return true;
    return r->loop != nullptr && r->loop->firstLink == r &&
           reachRings(r->loop->faceUse, &FaceUse::loops, shared_.faceUses);
  }

 private:
  // Queues the first link of every ring of a use of several rings (the
  // disks of a vertex use, the loops of a face use) when this front meets
  // the use first; true when the other front has met it.
  template <class Use, class Ring>
  bool reachRings(Use* use, TopList<Ring> Use::*rings, std::vector<Use*>& marked) {
    if ((use->*rings).count() < 2 || use->walkMark == mark_) return false;
    if (use->walkMark != 0) return true;
    marked.push_back(use);
    use->walkMark = mark_;
    for (Ring* ring : use->*rings) {
      if (reach(ring->firstLink)) return true;
    }
    return false;
  }

  uint8_t mark_;
  std::vector<Link*>& queue_;
  WalkScratch& shared_;
  size_t next_ = 0;
};

}  // namespace

int64_t Shell::useCount() const {
  return static_cast<int64_t>(faceUses.size() + edgeUses.size() + vertexUses.size());
}

void Shell::mergeFrom(Shell& other) {
  if (&other == this) return;
  takeAll(*this, other.vertexUses, &Shell::addVertexUse);
  takeAll(*this, other.edgeUses, &Shell::addEdgeUse);
  takeAll(*this, other.faceUses, &Shell::addFaceUse);
  other.dropBounds();
}

void Shell::collectFrom(Link* link) {
  WalkLease scratch;
  std::vector<Link*>& stack = scratch->stack;
  stack.push_back(link);
  while (!stack.empty()) {
    Link* q = stack.back();
    stack.pop_back();
    if (q->walkMark != 0) continue;
    scratch->links.push_back(q);
    q->walkMark = 1;
    stack.push_back(q->diskNext);
    stack.push_back(q->loopNext);
    VertexUse* vertexUse = q->disk->vertexUse;
    if (addVertexUse(vertexUse, true)) {
      for (Disk* disk : vertexUse->disks) stack.push_back(disk->firstLink);
    }
    if (q->edgeUse != nullptr) addEdgeUse(q->edgeUse, true);
    if (q->loop != nullptr) {
      FaceUse* faceUse = q->loop->faceUse;
      if (addFaceUse(faceUse, true)) {
        for (Loop* loop : faceUse->loops) stack.push_back(loop->firstLink);
      }
    }
  }
}

void Shell::rebuild(Link* link) {
  vertexUses.clear();
  edgeUses.clear();
  faceUses.clear();
  dropBounds();
  collectFrom(link);
}

void Shell::computeBounds(Box& box, bool exact) {
  if (edgeUses.empty() && faceUses.empty()) {
    for (VertexUse* use : vertexUses) use->vertex->expandBox(box);
    return;
  }
  for (EdgeUse* use : edgeUses) {
    TopEdge* edge = use->edge;
    if (edge->isWire() && edge->curve.get() != nullptr) edge->curve->addToBounds(box);
  }
  for (FaceUse* use : faceUses) use->face->getBounds(box, exact);
}

void Shell::expandBounds(Box& box, bool recompute) {
  if (recompute) {
    computeBounds(box, true);
    return;
  }
  if (cachedBounds == nullptr) {
    auto* cached = new Box;
    computeBounds(*cached, false);
    cachedBounds = cached;
  }
  box.expandBox(*cachedBounds);
}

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

// Moves the uses of one kind into a new shell as addVertexUse (or its
// siblings) with move would, met one by one, and leaves both shells' sets in
// the same order with the same slots; but the uses leaving the shell most of
// them come from are detached from its set as they are met (their slots
// cleared, so they join the new shell's set at once) and taken out of its
// list in one batch at the end.
template <class T>
class UseMove {
 public:
  UseMove(Shell* into, UseSet<T> Shell::*set) : into_(into), set_(set) {}

  void meet(T* use) {
    Shell* from = use->shell;
    // The new shell starts empty, so a use naming it has been met already.
    if (from == into_) return;
    use->shell = into_;
    if (from != nullptr) {
      if (source_ == nullptr) {
        source_ = from;
        batch_ = (from->*set_).batchable();
      }
      if (from == source_ && batch_) {
        if ((from->*set_).detach(use, places_)) from->dropBounds();
      } else if ((from->*set_).erase(use)) {
        // Another set, or one with strays: taken out at once, which changes
        // no other set.
        from->dropBounds();
      }
    }
    if ((into_->*set_).insert(use)) into_->dropBounds();
  }

  void finish() {
    if (!places_.empty()) (source_->*set_).eraseDetached(places_);
  }

 private:
  Shell* into_;
  UseSet<T> Shell::*set_;
  Shell* source_ = nullptr;
  bool batch_ = false;
  std::vector<uint32_t> places_;
};

}  // namespace

bool linksConnected(Link* from, Link* to) {
  if (from == to) return true;
  WalkLease scratch;
  Front a(1, scratch->links, *scratch);
  Front b(2, scratch->otherLinks, *scratch);
  a.reach(from);
  b.reach(to);
  return frontsMeet(a, b);
}

Shell* shellApart(Link* from, Link* to) {
  if (from == to) return nullptr;
  WalkLease scratch;
  Front a(1, scratch->links, *scratch);
  Front b(2, scratch->otherLinks, *scratch);
  a.reach(from);
  b.reach(to);
  // When the sides are apart, to's front walks all of its side whatever the
  // other does, and from's front only ever helps to find them joined: it
  // takes one step to kToSteps of to's, which costs a joined search little
  // and spares most of from's side when the sides are apart (a closed-off
  // volume, whose two sides are about the same size). Once to's front has
  // run out, its queue lists every link of to's side once, in an order that
  // does not depend on the other front, and the new shell takes the uses of
  // those links in that order. A from side that runs out first leaves to's
  // front to finish: it cannot meet the other then.
  constexpr int kToSteps = 4;
  while (!b.exhausted()) {
    for (int i = 0; i < kToSteps && !b.exhausted(); ++i) {
      if (b.step()) return nullptr;
    }
    if (b.exhausted() || a.exhausted()) break;
    if (a.step()) return nullptr;
  }
  while (!b.exhausted()) b.step();
  const std::vector<Link*>& links = scratch->otherLinks;
  auto* shell = new Shell;
  UseMove<VertexUse> vertexUses(shell, &Shell::vertexUses);
  UseMove<EdgeUse> edgeUses(shell, &Shell::edgeUses);
  UseMove<FaceUse> faceUses(shell, &Shell::faceUses);
  // Each link leads to its uses through its disk and loop: the three steps
  // are requested at three distances ahead, each reading only what the
  // step before brought in.
  const size_t n = links.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + 12 < n) __builtin_prefetch(links[i + 12]);
    if (i + 8 < n) {
      const Link* ahead = links[i + 8];
      __builtin_prefetch(ahead->disk);
      __builtin_prefetch(ahead->edgeUse);
      __builtin_prefetch(ahead->loop);
    }
    if (i + 4 < n) {
      const Link* ahead = links[i + 4];
      __builtin_prefetch(ahead->disk->vertexUse);
      if (ahead->loop != nullptr) __builtin_prefetch(ahead->loop->faceUse);
    }
    Link* q = links[i];
    vertexUses.meet(q->disk->vertexUse);
    if (q->edgeUse != nullptr) edgeUses.meet(q->edgeUse);
    if (q->loop != nullptr) faceUses.meet(q->loop->faceUse);
  }
  vertexUses.finish();
  edgeUses.finish();
  faceUses.finish();
  return shell;
}

}  // namespace nmt
