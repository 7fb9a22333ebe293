#pragma once

// The scratch of the walks over a model's rings, private to nmt: the marks
// they leave on records, the stamps of walks that leave theirs behind, and
// the lists each thread lends its walks.
//
// A model is used by one thread at a time, so the walks (linksConnected,
// shellApart, Shell::collectFrom, TopModel::deleteAll) mark the records
// themselves, in their walkMark fields, instead of keeping sets of them. A
// walk knows a record as its own only by a mark equal to its own: marks 1
// and 2 are cleared when their walk ends, and a walk that leaves its marks
// behind marks with a stamp that no other walk is ever given.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nmt/Topology.h"

namespace nmt {

// Marks for the walks over a model's records that leave their marks behind
// instead of clearing them (a walk over a side too large for the cache,
// whose records would all have to be read again only to clear them). Each
// stamp is given once in the process and is never 1 or 2, the marks of the
// walks that clear theirs; since every walk knows its own records by a
// mark equal to its own, a record left with a stamp reads as unmarked to
// every later walk, on any thread.
class WalkStamps {
 public:
  // A stamp no walk has been given, or 0 once all have been given out: the
  // walk then marks as the others do and clears its marks.
  static uint32_t take();
  // Makes next the stamp take gives next (3 at the start), so that a test
  // can reach the end of the stamps; answers the one it would have given.
  static uint64_t setNext(uint64_t next);
};

// The records a walk has marked (their walkMark set), kept for the thread's
// life so that the walks reuse their memory; and the uses shellApart's inner
// front has met, listed for the move.
struct WalkScratch {
  std::vector<Link*> links;
  std::vector<Link*> otherLinks;
  std::vector<VertexUse*> vertexUses;
  std::vector<FaceUse*> faceUses;
  std::vector<Link*> stack;
  std::vector<VertexUse*> metVertexUses;
  std::vector<FaceUse*> metFaceUses;
  std::vector<EdgeUse*> metEdgeUses;
};

// Clears the mark of every record of list and empties it. A long list is
// out of the cache: its records are requested ahead.
template <class T>
void unmark(std::vector<T*>& list) {
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + 16 < n) __builtin_prefetch(list[i + 16], 1);
    list[i]->walkMark = 0;
  }
  list.clear();
}

// Lends a walk the thread's scratch and clears every mark the walk made when
// it ends, however it ends (an allocation may throw part way). A walk lists
// a record before it marks it, so that every mark is in a list. Walks do
// not nest.
class WalkLease {
 public:
  WalkLease() : scratch_(local()) {}
  ~WalkLease() {
    unmark(scratch_.links);
    unmark(scratch_.otherLinks);
    unmark(scratch_.vertexUses);
    unmark(scratch_.faceUses);
    scratch_.stack.clear();
    scratch_.metVertexUses.clear();
    scratch_.metFaceUses.clear();
    scratch_.metEdgeUses.clear();
  }
  WalkLease(const WalkLease&) = delete;
  WalkLease& operator=(const WalkLease&) = delete;

  WalkScratch* operator->() const { return &scratch_; }
  WalkScratch& operator*() const { return scratch_; }

 private:
  static WalkScratch& local();
  WalkScratch& scratch_;
};

// Shell::collectFrom in two steps, for an operator that must know it can
// finish before its first change. gatherUses walks from link as collectFrom
// does, with the rings as they will be once moved (when given) belongs to
// movedTo, lists in scratch every use the walk takes into into, and makes
// room for them there; it throws with nothing changed when memory runs out.
// moveGathered then takes them, in the order collectFrom would, without
// needing memory.
void gatherUses(WalkLease& scratch, Shell& into, Link* link, const Disk* moved = nullptr,
                VertexUse* movedTo = nullptr);
void moveGathered(WalkLease& scratch, Shell& into);

}  // namespace nmt
