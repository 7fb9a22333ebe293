#pragma once

// Cursors over the lists and rings of the topology: two words each, copied
// by value, invalidated by any change to what they walk. A caller that
// changes the topology under a cursor collects what it needs first.

#include "nmt/TopList.h"
#include "nmt/Topology.h"

namespace nmt {

template <class T>
class TopListCursor {
 public:
  explicit TopListCursor(const TopList<T>& list) : list_(&list), current_(list.first()) {}

  bool more() const { return !list_->atEnd(current_); }
  void next() { current_ = list_->after(current_); }
  T* item() const { return TopList<T>::itemOf(current_); }
  void reset() { current_ = list_->first(); }

 private:
  using Links = typename TopList<T>::Links;
  const TopList<T>* list_;
  const Links* current_;
};

inline TopListCursor<TopRegion> overRegions(const TopModel& model) {
  return TopListCursor<TopRegion>(model.regions);
}
inline TopListCursor<TopFace> overFaces(const TopModel& model) {
  return TopListCursor<TopFace>(model.faces);
}
inline TopListCursor<TopEdge> overEdges(const TopModel& model) {
  return TopListCursor<TopEdge>(model.edges);
}
inline TopListCursor<TopVertex> overVertices(const TopModel& model) {
  return TopListCursor<TopVertex>(model.vertices);
}
inline TopListCursor<Shell> overShells(const TopRegion& region) {
  return TopListCursor<Shell>(region.shells);
}
inline TopListCursor<Loop> overLoops(const FaceUse& use) {
  return TopListCursor<Loop>(use.loops);
}
inline TopListCursor<VertexUse> overVertexUses(const TopVertex& vertex) {
  return TopListCursor<VertexUse>(vertex.uses);
}
inline TopListCursor<Disk> overDisks(const VertexUse& use) {
  return TopListCursor<Disk>(use.disks);
}

// Walks one ring of links once: the edge uses around an edge, the corners
// along a loop, or the links around a disk. Ends (link() null) after exactly
// one turn. It holds the owner's slot of the starting link (a loop's or a
// disk's firstLink, the link1 of an edge's first use) and the current link.
class TopRingCursor {
 public:
  static TopRingCursor aroundEdge(const TopEdge& edge) {
    static Link* const kNoLink = nullptr;
    return TopRingCursor(edge.firstUse == nullptr ? &kNoLink : &edge.firstUse->link1);
  }
  static TopRingCursor alongLoop(const Loop& loop) { return TopRingCursor(&loop.firstLink); }
  static TopRingCursor aroundDisk(const Disk& disk) { return TopRingCursor(&disk.firstLink); }

  bool valid() const { return current_ != nullptr; }
  Link* link() const { return current_; }
  // The edge use of the current link (around an edge).
  EdgeUse* current() const { return current_->edgeUse; }

  // To the next edge use around the edge: through the mate (the other side
  // of the face), its next corner, the neighbour in that corner's disk and
  // back along the neighbouring loop. A link without mate (a wire edge, or
  // an edge bounding a single face) ends the walk.
  void nextAroundEdge() {
    current_ = current_->mate == nullptr ? nullptr : current_->mate->loopNext->diskNext->loopNext;
    if (current_ == *start_) current_ = nullptr;
  }
  void nextAlongLoop() {
    current_ = current_->loopNext;
    if (current_ == *start_) current_ = nullptr;
  }
  void nextAroundDisk() {
    current_ = current_->diskNext;
    if (current_ == *start_) current_ = nullptr;
  }
  void restart() { current_ = *start_; }
  void restartAroundEdge() { restart(); }

 private:
  explicit TopRingCursor(Link* const* start) : start_(start), current_(*start) {}

  Link* const* start_;
  Link* current_;
};

}  // namespace nmt
