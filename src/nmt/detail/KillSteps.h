#pragma once

// The kills of faces and edges (TopModel::k_f, TopModel::k_e) in two steps,
// private to nmt: a plan, the constructor, that makes every record, list
// node and room the kill needs and throws std::bad_alloc with the model as
// it was; and a commit that makes the change and cannot fail. The operators
// check their arguments (refuses), make the plan and commit it; tests run
// the commit with every allocation failing.

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/os/ObjectHeap.h"
#include "nmt/KeyedRTree.h"
#include "nmt/OrderedSet.h"
#include "nmt/Topology.h"
#include "nmt/UseSet.h"
#include "nmt/detail/WalkScratch.h"

namespace nmt::detail {

// Room for the sets of a shell that a kill splits off.
struct PartSets : PoolAllocated {
  UseSet<VertexUse> vertexUses;
  UseSet<EdgeUse> edgeUses;
  UseSet<FaceUse> faceUses;
};

// Edges made ahead for the bridges of a face's holes; those not taken go
// back to the keeper that made them, newest first, so that a failed
// operator leaves the keeper's count as it was.
class BridgeEdges {
 public:
  explicit BridgeEdges(TopModel& model) : model_(model) {}
  BridgeEdges(const BridgeEdges&) = delete;
  BridgeEdges& operator=(const BridgeEdges&) = delete;
  ~BridgeEdges();

  void make(std::size_t count);
  TopEdge* take() noexcept { return edges_[taken_++]; }

 private:
  TopModel& model_;
  std::vector<TopEdge*> edges_;
  std::size_t taken_ = 0;
};

// The kill of a face: its holes bridged to its outer loop, its two sides
// joined at each corner, its shells merged when they differ, the bridges
// killed again (each may split off a part of the shell).
class FaceKill {
 public:
  // Whether k_f refuses face: null, a side missing, or holes that cannot
  // be bridged (logged).
  static bool refuses(const TopFace* face);

  // The plan for a face k_f does not refuse: the bridges' edges and
  // records, the corners' disks and sets, the list nodes, the room of the
  // merged shell and of every shell a bridge's kill splits off, found by one
  // walk per bridge over the shells as the face leaves them.
  FaceKill(TopModel& model, TopFace* face, int keepSide0Region);
  FaceKill(const FaceKill&) = delete;
  FaceKill& operator=(const FaceKill&) = delete;

  // Kills the face; once only.
  void commit() noexcept;

 private:
  // The steps of commit, in order: the holes bridged to the outer loop in
  // a chain; the face's loops dropped and each corner joined to its mate's
  // disk ring; the face, its uses and the shell and region it parted
  // dropped; each boundary edge's two uses along the face made one; the
  // bridges killed, each splitting off its part when it is the last path.
  void bridgeHoles() noexcept;
  void joinCorners() noexcept;
  void dropFace() noexcept;
  void joinBoundaryEdges() noexcept;
  void killBridges() noexcept;

  TopModel& model_;
  TopFace* face_;
  Shell* s0_;
  Shell* s1_;
  Shell* kept_;
  Shell* gone_;
  OperatorRoom& room_;
  std::vector<Link*> ring_;
  OrderedSet<Disk> met_;
  OrderedSet<VertexUse> merging_;
  BridgeEdges bridgeEdges_;
  std::vector<std::pair<TopEdge*, TopVertex*>> bridges_;
  // Whether the kill of each bridge splits off a part, with the room of
  // each part, in bridge order.
  std::vector<char> splits_;
  std::vector<std::unique_ptr<PartSets>> partSets_;
};

// What the kill of a wire edge knows of its ends once the edge is gone:
// nothing (it searches), that they stay joined, or that the side of the
// end at the edge use's first link falls apart from the other.
enum class WireEnds { Search, Joined, Apart };

// A wire edge's one use cut out of the rings, its ends' fate known: the
// use, its links, their disks and vertex uses, and the shell that held it.
struct WireCut {
  EdgeUse* use;
  Link* x1;
  Link* x2;
  Disk* d1;
  Disk* d2;
  VertexUse* vu1;
  VertexUse* vu2;
  Shell* shell;
  // The shell the side of the use's first link becomes, or null when the
  // ends stay joined.
  Shell* apart;
};

// The kill of an edge: a wire edge, an edge that bounds one face alone
// (the face goes first), a bridge inside one face, or the edge between two
// faces.
class EdgeKill {
 public:
  // Whether k_e refuses edge: null, no use or more than two (logged), or
  // one face alone that k_f refuses.
  static bool refuses(const TopEdge* edge);

  // The plan for an edge k_e does not refuse. A wire edge alone is cut out
  // of its rings to search whether its ends stay joined, which may need
  // memory: the cut is undone when the search throws, and commit must
  // follow the plan. For an edge bounding one face, the room of that search
  // is made ahead with the face's kill.
  EdgeKill(TopModel& model, TopEdge* edge, TopFace* keepFace);
  EdgeKill(const EdgeKill&) = delete;
  EdgeKill& operator=(const EdgeKill&) = delete;

  // Kills the edge; once only.
  void commit() noexcept;

 private:
  void planTwoUses(TopFace* keepFace);
  void commitTwoUses() noexcept;

  TopModel& model_;
  TopEdge* edge_;
  int uses_ = 0;
  // One use: the node of a shell split off, the face's kill, the cut of a
  // wire edge alone.
  TopList<Shell>::Spare shellNode_;
  std::optional<FaceKill> faceKill_;
  WireCut cut_{};
  // Two uses: the links of both uses (ya and yb the y links beside x1's and
  // x2's disks), the face that goes (f) and the one that keeps its loops
  // (kept, when the edge separates two faces), the loops and nodes of a
  // bridge's split, the nodes of the loops handed over, the edges whose
  // boxes move to kept's index and the room of that index.
  EdgeUse* u1_ = nullptr;
  EdgeUse* u2_ = nullptr;
  Link* x1_ = nullptr;
  Link* x2_ = nullptr;
  Link* y1_ = nullptr;
  Link* y2_ = nullptr;
  Link* ya_ = nullptr;
  Link* yb_ = nullptr;
  TopFace* f_ = nullptr;
  TopFace* kept_ = nullptr;
  bool bridge_ = false;
  std::unique_ptr<Loop> loopA_;
  std::unique_ptr<Loop> loopB_;
  TopList<Loop>::Spare nodeA_;
  TopList<Loop>::Spare nodeB_;
  std::vector<TopEdge*> moved_;
  std::vector<TopList<Loop>::Spare> handed_;
  std::optional<KeyedRTree<TopEdge*>::Room> indexRoom_;
};

}  // namespace nmt::detail
