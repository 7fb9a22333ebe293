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
#include <memory>
#include <new>
#include <type_traits>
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

// Blocks of the object heap for the records and list nodes an operator is
// about to make, made before its first change so that what follows it need
// not fail: an operator fills the reserve with as many blocks of each kind
// as it may need, then builds each record in a block. The thread keeps its
// reserve between operators, so that each one only makes again the blocks
// the last one used. A record built in a block is freed as any other (its
// class's delete gives the block back to the object heap), and its
// identifier is given when it is built, so that the records get the
// identifiers they would get without the reserve.
class RecordReserve {
 public:
  // The kinds of block, one per size. Every list node has one size.
  enum Kind : unsigned {
    kLink,
    kEdgeUse,
    kDisk,
    kVertexUse,
    kLoop,
    kFaceUse,
    kNode,
    kShell,
    kRegion,
    kKinds
  };

  RecordReserve() = default;
  RecordReserve(const RecordReserve&) = delete;
  RecordReserve& operator=(const RecordReserve&) = delete;
  ~RecordReserve() { release(); }

  // At least count blocks for T (a list node for TopList<X>::Node); throws
  // std::bad_alloc keeping those it made.
  template <class T>
  void fill(size_t count) {
    Blocks& blocks = blocks_[kindOf<T>()];
    if (blocks.count >= count) return;
    if (count > kKept) trimDue_ = true;
    if (blocks.places < count) blocks.grow(count);
    // Counted as made, so that a block that cannot be had leaves those made
    // before it.
    for (; blocks.count < count; ++blocks.count)
      blocks.held[blocks.count] = ObjectHeap::allocate(sizeof(T));
  }
  void fillNodes(size_t count) { fill<TopList<Link>::Node>(count); }

  // A T built in a block of the reserve; a block is made when there is
  // none left (never, when the operator filled the reserve right).
  template <class T>
  T* make() {
    return ::new (take(kindOf<T>(), sizeof(T))) T;
  }
  // Fills spare with a node built in a block of the reserve.
  template <class T>
  void node(typename TopList<T>::Spare& spare) {
    // A record that is its own node needs none.
    if constexpr (!TopList<T>::kInRecord)
      spare.adopt(take(kNode, sizeof(typename TopList<T>::Node)));
  }

  // Gives back the blocks beyond kKept of each kind, so that a long ring
  // leaves no more with the thread than a short one. Only a fill beyond
  // kKept leaves any to give back.
  void trim() noexcept {
    if (trimDue_) trimKept();
  }
  // Gives back every block.
  void release() noexcept;

 private:
  // The blocks of one kind: a stack in places made ahead, so that filling
  // and taking are a store and a count each.
  struct Blocks {
    std::unique_ptr<void*[]> held;
    size_t count = 0;
    size_t places = 0;
    // Room for n blocks in all, those held kept; throws with none lost.
    void grow(size_t n);
  };
  static constexpr size_t kKept = 256;

  // The size of a block of each kind.
  static const size_t* sizes();

  template <class T>
  static constexpr Kind kindOf() {
    if constexpr (std::is_same_v<T, Link>)
      return kLink;
    else if constexpr (std::is_same_v<T, EdgeUse>)
      return kEdgeUse;
    else if constexpr (std::is_same_v<T, Disk>)
      return kDisk;
    else if constexpr (std::is_same_v<T, VertexUse>)
      return kVertexUse;
    else if constexpr (std::is_same_v<T, Loop>)
      return kLoop;
    else if constexpr (std::is_same_v<T, FaceUse>)
      return kFaceUse;
    else if constexpr (std::is_same_v<T, Shell>)
      return kShell;
    else if constexpr (std::is_same_v<T, TopRegion>)
      return kRegion;
    else {
      static_assert(sizeof(T) == sizeof(TopList<Link>::Node), "a list node");
      return kNode;
    }
  }
  void trimKept() noexcept;
  void* take(Kind kind, size_t size) {
    Blocks& blocks = blocks_[kind];
    if (blocks.count == 0) return ObjectHeap::allocate(size);
    return blocks.held[--blocks.count];
  }

  Blocks blocks_[kKinds];
  bool trimDue_ = false;
};

// The room of the operators that must not fail after their first change,
// kept for the thread's life: their record reserve, the room of the sets of
// a shell shellApart may make (taken by the shell it makes when it
// suffices), and m_f's list of the disks it leaves hanging (handed to its
// caller when it lists any).
struct OperatorRoom {
  RecordReserve records;
  UseSet<VertexUse> vertexUses;
  UseSet<EdgeUse> edgeUses;
  UseSet<FaceUse> faceUses;
  std::vector<Disk*> hangingDisks;
  // Makes m_f walk every disk ring its corners' splices changed, as it does
  // for a ring that more than one splice touched: for tests that compare
  // its shorter way with the walks.
  bool generalCornerWalks = false;
};
OperatorRoom& operatorRoom();
// Gives back all the room the operators and walks keep on this thread: the
// reserve, the spare shell sets and the walks' lists. Not within a walk.
void releaseOperatorRoom() noexcept;
// Gives back the room the operators sized for one model on this thread (the
// reserve and the spare shell sets) and keeps the walks' lists up to about a
// million entries each, which the walks grow to what they visit and the next
// model's walks fill again: made afresh, their pages would be faulted in
// again by every model. Longer lists go back.
void releaseModelRoom() noexcept;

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
  // The places a move of uses detaches them from.
  std::vector<uint32_t> places;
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
    scratch_.places.clear();
  }
  WalkLease(const WalkLease&) = delete;
  WalkLease& operator=(const WalkLease&) = delete;

  WalkScratch* operator->() const { return &scratch_; }
  WalkScratch& operator*() const { return scratch_; }

 private:
  friend void releaseOperatorRoom() noexcept;
  friend void releaseModelRoom() noexcept;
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

// Room for a shellApart between two links of a boundary of at most links
// links, edgeUses edge uses, vertexUses vertex uses and faceUses face uses,
// made ahead: the search's lists, the shell and the sets of the shell it
// makes. shellApart then needs no memory. Throws std::bad_alloc when memory
// runs out, with nothing but the room changed.
void makeApartRoom(size_t links, size_t edgeUses, size_t vertexUses, size_t faceUses);

}  // namespace nmt
