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
bool addUse(Shell* shell, T* use, bool move, UseSet<T> Shell::*set) {
  UseSet<T>& into = shell->*set;
  if (!into.contains(use)) into.makeRoom(1);
  if (move) leaveShell(use, shell, set);
  use->shell = shell;
  if (!into.insert(use)) return false;
  shell->dropBounds();
  return true;
}

template <class T>
void removeUse(Shell* shell, T* use, UseSet<T> Shell::*set) {
  if ((shell->*set).erase(use)) shell->dropBounds();
}

// Moves every use of from into into and empties from.
template <class T>
void takeAll(Shell& into, UseSet<T>& from, bool (Shell::*add)(T*, bool)) {
  if (from.empty()) return;
  from.drain([&](T* use) { (into.*add)(use, false); });
}

}  // namespace

Shell::~Shell() {
  counter.died();
  delete cachedBounds;
}

bool Shell::addVertexUse(VertexUse* use, bool move) {
  return addUse(this, use, move, &Shell::vertexUses);
}
bool Shell::addEdgeUse(EdgeUse* use, bool move) {
  return addUse(this, use, move, &Shell::edgeUses);
}
bool Shell::addFaceUse(FaceUse* use, bool move) {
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
    if (q->walkMark == 1) continue;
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
