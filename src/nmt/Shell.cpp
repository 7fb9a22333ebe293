#include "nmt/RecordReading.h"
#include "nmt/Topology.h"
#include "nmt/detail/WalkScratch.h"
#include "objdb/db_ObjectStream.h"

#include <vector>

namespace nmt {

namespace {

using Box = themath::BoundingBox3<double>;

template <class T>
void writeSet(db_ObjectStream& stream, const UseSet<T>& set) {
  stream.writeInt(static_cast<int32_t>(set.size()));
  for (T* use : set) stream.writeRef(use);
}

// Takes use out of the set of the shell it names, when that is another shell.
template <class T>
void leaveShell(T* use, Shell* target, UseSet<T> Shell::*set) {
  Shell* from = use->shell;
  if (from == nullptr || from == target) return;
  if ((from->*set).erase(use)) from->dropBounds();
}

// Room first: a shell that cannot take the use throws with nothing changed.
template <class T>
[[gnu::noinline]] bool addUse(Shell* shell, T* use, bool move, UseSet<T> Shell::*set) {
  UseSet<T>& into = shell->*set;
  // Taking the use out of the shell it named changes no membership here.
  const bool here = into.contains(use);
  if (!here) into.makeRoom(1);
  if (move) leaveShell(use, shell, set);
  use->shell = shell;
  if (here) return false;
  into.insertAbsent(use);
  shell->dropBounds();
  return true;
}

// The rest of adding a use that insertFree took: it names shell now.
template <class T>
bool tookFree(Shell* shell, T* use) {
  use->shell = shell;
  if (shell->cachedBounds != nullptr) shell->dropBounds();
  return true;
}

template <class T>
void removeUse(Shell* shell, T* use, UseSet<T> Shell::*set) {
  if ((shell->*set).erase(use)) shell->dropBounds();
}

// Moves every use of from (a set of another shell) into to, into's set of
// the same kind, and empties from. Two sets without strays (every sound
// model's) are joined in one pass that writes each use once; any other pair
// goes use by use.
template <class T>
void takeAll(Shell& into, UseSet<T>& from, UseSet<T>& to, bool (Shell::*add)(T*, bool)) {
  if (from.empty()) return;
  const auto name = [&into](T* use) { use->shell = &into; };
  const auto request = [](const T* use) { __builtin_prefetch(&use->shell, 1); };
  if (to.appendFrom(from, name, request)) {
    into.dropBounds();
    return;
  }
  from.drain([&](T* use) { (into.*add)(use, false); });
}

}  // namespace

Shell::~Shell() {
  counter.died();
  delete cachedBounds;
}

// A use in no shell's set, added without moving (a new use, most often),
// goes straight to the end of the set; any other goes through addUse.
bool Shell::addVertexUse(VertexUse* use, bool move) {
  if (!move && vertexUses.insertFree(use)) return tookFree(this, use);
  return addUse(this, use, move, &Shell::vertexUses);
}
bool Shell::addEdgeUse(EdgeUse* use, bool move) {
  if (!move && edgeUses.insertFree(use)) return tookFree(this, use);
  return addUse(this, use, move, &Shell::edgeUses);
}
bool Shell::addFaceUse(FaceUse* use, bool move) {
  if (!move && faceUses.insertFree(use)) return tookFree(this, use);
  return addUse(this, use, move, &Shell::faceUses);
}
void Shell::removeVertexUse(VertexUse* use) {
  removeUse(this, use, &Shell::vertexUses);
}
void Shell::removeEdgeUse(EdgeUse* use) {
  removeUse(this, use, &Shell::edgeUses);
}
void Shell::removeFaceUse(FaceUse* use) {
  removeUse(this, use, &Shell::faceUses);
}

void Shell::dropBounds() {
  delete cachedBounds;
  cachedBounds = nullptr;
}

int64_t Shell::useCount() const {
  return static_cast<int64_t>(faceUses.size() + edgeUses.size() + vertexUses.size());
}

void Shell::mergeFrom(Shell& other) {
  if (&other == this) return;
  // Room for all first, so that a merge either happens whole or throws with
  // both shells as they were.
  vertexUses.makeRoom(other.vertexUses.size());
  edgeUses.makeRoom(other.edgeUses.size());
  faceUses.makeRoom(other.faceUses.size());
  takeAll(*this, other.vertexUses, vertexUses, &Shell::addVertexUse);
  takeAll(*this, other.edgeUses, edgeUses, &Shell::addEdgeUse);
  takeAll(*this, other.faceUses, faceUses, &Shell::addFaceUse);
  other.dropBounds();
}

void gatherUses(WalkLease& scratch, Shell& into, Link* link, const Disk* moved,
                VertexUse* movedTo) {
  // The rings as they will be once moved belongs to movedTo: its links lead
  // to movedTo, whose disks end with it, and no other use holds it.
  auto useOf = [&](const Link* q) { return q->disk == moved ? movedTo : q->disk->vertexUse; };
  auto disksOf = [&](VertexUse* use, std::vector<Link*>& stack) {
    for (Disk* disk : use->disks) {
      if (disk != moved) stack.push_back(disk->firstLink);
    }
    if (moved != nullptr && use == movedTo) stack.push_back(moved->firstLink);
  };
  std::vector<Link*>& stack = scratch->stack;
  stack.push_back(link);
  while (!stack.empty()) {
    Link* q = stack.back();
    stack.pop_back();
    if (q->walkMark == 1) continue;
    scratch->links.push_back(q);
    q->walkMark = 1;
    stack.push_back(q->diskNext);
    stack.push_back(q->loopNext);
    // A use is met once: listed the first time, unless the shell holds it.
    VertexUse* vertexUse = useOf(q);
    if (vertexUse->walkMark != 1 && !into.vertexUses.contains(vertexUse)) {
      scratch->vertexUses.push_back(vertexUse);
      vertexUse->walkMark = 1;
      scratch->metVertexUses.push_back(vertexUse);
      disksOf(vertexUse, stack);
    }
    if (EdgeUse* edgeUse = q->edgeUse; edgeUse != nullptr) {
      const Link* other = edgeUse->link1 == q ? edgeUse->link2 : edgeUse->link1;
      if (other->walkMark != 1 && !into.edgeUses.contains(edgeUse))
        scratch->metEdgeUses.push_back(edgeUse);
    }
    if (q->loop != nullptr) {
      FaceUse* faceUse = q->loop->faceUse;
      if (faceUse->walkMark != 1 && !into.faceUses.contains(faceUse)) {
        scratch->faceUses.push_back(faceUse);
        faceUse->walkMark = 1;
        scratch->metFaceUses.push_back(faceUse);
        for (Loop* loop : faceUse->loops) stack.push_back(loop->firstLink);
      }
    }
  }
  into.vertexUses.makeRoom(scratch->metVertexUses.size());
  into.edgeUses.makeRoom(scratch->metEdgeUses.size());
  into.faceUses.makeRoom(scratch->metFaceUses.size());
}

void moveGathered(WalkLease& scratch, Shell& into) {
  // The three sets are apart, so taking each kind in turn leaves every set
  // as taking them link by link would.
  for (VertexUse* use : scratch->metVertexUses) into.addVertexUse(use, true);
  for (EdgeUse* use : scratch->metEdgeUses) into.addEdgeUse(use, true);
  for (FaceUse* use : scratch->metFaceUses) into.addFaceUse(use, true);
}

void Shell::collectFrom(Link* link) {
  WalkLease scratch;
  gatherUses(scratch, *this, link);
  moveGathered(scratch, *this);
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

void Shell::read(db_ObjectStream& stream) {
  stream.readInt(id);
  readId(stream, counter, id);
  for (int32_t n = readCount(stream, "vertex uses"); n > 0; --n)
    addVertexUse(readMember<VertexUse>(stream, "vertex uses of a shell"), false);
  for (int32_t n = readCount(stream, "edge uses"); n > 0; --n)
    addEdgeUse(readMember<EdgeUse>(stream, "edge uses of a shell"), false);
  for (int32_t n = readCount(stream, "face uses"); n > 0; --n)
    addFaceUse(readMember<FaceUse>(stream, "face uses of a shell"), false);
  finishRecord(stream, *this, "Shell");
}

void Shell::write(db_ObjectStream& stream) {
  stream.writeInt(id);
  writeSet(stream, vertexUses);
  writeSet(stream, edgeUses);
  writeSet(stream, faceUses);
}

}  // namespace nmt
