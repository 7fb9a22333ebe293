#include "nmt/Topology.h"

#include <cstdint>
#include <vector>

namespace nmt {

namespace {

using Box = themath::BoundingBox3<double>;

template <class T>
void takeAll(Shell& into, UseSet<T>& from, bool (Shell::*add)(T*, bool)) {
  for (const auto& node : from) (into.*add)(node.key, false);
}

// Marks of the records met by the two searches of linksConnected, in an
// open-addressed table that keeps its slots between calls and clears only
// the slots a call used, so a short search costs no more than it touches.
class SearchMarks {
 public:
  // The mark the record had (0 when none) after giving it mark when it had none.
  uint8_t mark(const void* record, uint8_t mark) {
    if (2 * (used_.size() + 1) > slots_.size()) grow();
    size_t i = slotOf(record);
    while (slots_[i].record != nullptr) {
      if (slots_[i].record == record) return slots_[i].mark;
      i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = {record, mark};
    used_.push_back(i);
    return 0;
  }

  void clear() {
    for (size_t i : used_) slots_[i] = {};
    used_.clear();
  }

 private:
  struct Slot {
    const void* record = nullptr;
    uint8_t mark = 0;
  };

  size_t slotOf(const void* record) const {
    // Records are allocated at least 16 bytes apart; mix the bits above that.
    auto key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record)) >> 4;
    key *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(key >> 20) & (slots_.size() - 1);
  }

  void grow() {
    std::vector<Slot> old(slots_.empty() ? 256 : 2 * slots_.size());
    old.swap(slots_);
    used_.clear();
    for (const Slot& s : old) {
      if (s.record == nullptr) continue;
      size_t i = slotOf(s.record);
      while (slots_[i].record != nullptr) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = s;
      used_.push_back(i);
    }
  }

  std::vector<Slot> slots_;
  std::vector<size_t> used_;
};

// One of the two breadth-first searches: a queue of links to visit.
struct Front {
  uint8_t mark;
  std::vector<Link*> queue;
  size_t next = 0;

  bool exhausted() const { return next == queue.size(); }
};

struct SearchScratch {
  SearchMarks marks;
  Front a{1, {}, 0};
  Front b{2, {}, 0};

  void reset() {
    marks.clear();
    a.queue.clear();
    a.next = 0;
    b.queue.clear();
    b.next = 0;
  }
};

// Visits the next link of a front; true when it meets a link, or a vertex
// use or face use of several disks or loops, that the other front has
// visited. A vertex use of one disk, or a face use of one loop, needs no
// mark: its ring is walked through the links themselves, and the fronts meet
// there. Most records are of that kind, so most links cost one mark.
bool step(SearchMarks& marks, Front& front) {
  Link* r = front.queue[front.next++];
  const uint8_t other = front.mark ^ 3;
  const uint8_t seen = marks.mark(r, front.mark);
  if (seen == other) return true;
  if (seen != 0) return false;
  front.queue.push_back(r->diskNext);
  front.queue.push_back(r->loopNext);
  VertexUse* vertexUse = r->disk->vertexUse;
  if (vertexUse->disks.count() > 1) {
    const uint8_t vu = marks.mark(vertexUse, front.mark);
    if (vu == other) return true;
    if (vu == 0) {
      for (Disk* disk : vertexUse->disks) front.queue.push_back(disk->firstLink);
    }
  }
  FaceUse* faceUse = r->loop == nullptr ? nullptr : r->loop->faceUse;
  if (faceUse != nullptr && faceUse->loops.count() > 1) {
    const uint8_t fu = marks.mark(faceUse, front.mark);
    if (fu == other) return true;
    if (fu == 0) {
      for (Loop* loop : faceUse->loops) front.queue.push_back(loop->firstLink);
    }
  }
  return false;
}

}  // namespace

int64_t Shell::useCount() const {
  return static_cast<int64_t>(faceUses.size() + edgeUses.size() + vertexUses.size());
}

void Shell::mergeFrom(Shell& other) {
  if (&other == this) return;
  takeAll(*this, other.vertexUses, &Shell::addVertexUse);
  takeAll(*this, other.edgeUses, &Shell::addEdgeUse);
  takeAll(*this, other.faceUses, &Shell::addFaceUse);
  other.vertexUses.clear();
  other.edgeUses.clear();
  other.faceUses.clear();
  other.dropBounds();
}

void Shell::collectFrom(Link* link) {
  util_HashMap<const Link*, char> visited(103);
  std::vector<Link*> stack{link};
  while (!stack.empty()) {
    Link* q = stack.back();
    stack.pop_back();
    if (visited.find(q)) continue;
    visited.set(q, 0);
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
    for (const auto& node : vertexUses) node.key->vertex->expandBox(box);
    return;
  }
  for (const auto& node : edgeUses) {
    TopEdge* edge = node.key->edge;
    if (edge->isWire() && edge->curve.get() != nullptr) edge->curve->addToBounds(box);
  }
  for (const auto& node : faceUses) node.key->face->getBounds(box, exact);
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

bool linksConnected(Link* from, Link* to) {
  if (from == to) return true;
  // Kept for the thread's life so that the searches reuse their memory.
  thread_local SearchScratch scratch;
  scratch.reset();
  scratch.a.queue.push_back(from);
  scratch.b.queue.push_back(to);
  // Each front holds its start until it has visited it, so a front that runs
  // out has seen all of its side without meeting the other.
  while (true) {
    if (scratch.a.exhausted()) return false;
    if (step(scratch.marks, scratch.a)) return true;
    if (scratch.b.exhausted()) return false;
    if (step(scratch.marks, scratch.b)) return true;
  }
}

}  // namespace nmt
