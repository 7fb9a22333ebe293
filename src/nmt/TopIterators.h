#pragma once

// Iterators over the entities around one element of a topology model: the
// edges and vertices of a loop, the edges and faces around a disk, the faces
// around an edge, and the faces, edges and vertices of a shell. Each is a
// thin layer over a cursor of TopCursors.h (or a position in a shell's use
// set) and yields handles, with the orientation of the use for faces and
// edges. A new iterator stands on its first item; reset puts it there
// again. Iterators only read the model and must not be kept across a change
// of what they walk.

#include "nmt/TopCursors.h"
#include "nmt/TopId.h"
#include "nmt/Topology.h"

namespace nmt {

// The three interfaces. isValid is nonzero while there is a current item.
// They own nothing; the destructor is virtual so that an iterator made with
// new may be deleted through its interface.
class FaceIterImp {
 public:
  virtual ~FaceIterImp() = default;
  virtual void reset() = 0;
  virtual void next() = 0;
  virtual int isValid() const = 0;
  virtual FaceId current() const = 0;
  // 0 when the item came from its face's first use, 1 from the second.
  virtual int orientation() const = 0;
};

class EdgeIterImp {
 public:
  virtual ~EdgeIterImp() = default;
  virtual void reset() = 0;
  virtual void next() = 0;
  virtual int isValid() const = 0;
  virtual EdgeId current() const = 0;
  // 0 when the current link is its edge use's first link (the walk runs
  // along the edge's curve), 1 when it is the second; 2 when not known.
  virtual int orientation() const = 0;
};

class VertexIterImp {
 public:
  virtual ~VertexIterImp() = default;
  virtual void reset() = 0;
  virtual void next() = 0;
  virtual int isValid() const = 0;
  virtual VertexId current() const = 0;
};

// The edges along a loop, one per link that has an edge use; a vertex-only
// loop has none.
class EdgesInLoopIter : public EdgeIterImp {
 public:
  explicit EdgesInLoopIter(const Loop* loop);
  void reset() override { cursor_.restart(); }
  void next() override { cursor_.nextAlongLoop(); }
  int isValid() const override;
  EdgeId current() const override { return cursor_.link()->edgeUse->edge; }
  int orientation() const override;
  // The link the iterator stands on.
  Link* link() const { return cursor_.link(); }

 private:
  TopRingCursor cursor_;
};

// The vertex of every link along a loop.
class VerticesInLoopIter : public VertexIterImp {
 public:
  explicit VerticesInLoopIter(const Loop* loop);
  void reset() override { cursor_.restart(); }
  void next() override { cursor_.nextAlongLoop(); }
  int isValid() const override { return cursor_.valid() ? 1 : 0; }
  VertexId current() const override { return topVertexOfUse(cursor_.link()); }

 private:
  TopRingCursor cursor_;
};

// The edge of every link around a disk (a null handle for a link without
// an edge use past the first).
class EdgesInDiskIter : public EdgeIterImp {
 public:
  explicit EdgesInDiskIter(const Disk* disk);
  void reset() override { cursor_.restart(); }
  void next() override { cursor_.nextAroundDisk(); }
  int isValid() const override { return cursor_.valid() ? 1 : 0; }
  EdgeId current() const override { return topEdgeOfUse(cursor_.link()); }
  int orientation() const override;
  Link* link() const { return cursor_.link(); }

 private:
  TopRingCursor cursor_;
};

// The face of every link around a disk that lies on a loop: a face once per
// corner it has at the disk; links of wire edges are skipped.
class FacesInDiskIter : public FaceIterImp {
 public:
  explicit FacesInDiskIter(const Disk* disk);
  void reset() override;
  void next() override;
  int isValid() const override { return cursor_.valid() ? 1 : 0; }
  FaceId current() const override { return topFaceOfUse(cursor_.link()); }
  int orientation() const override;
  Link* link() const { return cursor_.link(); }

 private:
  void skipWire();
  TopRingCursor cursor_;
};

// The faces around an edge in radial order, one per edge use: the face of
// the loop holding the use's first link, a null handle for a use on no loop
// (past the first position, which is skipped when it has no face).
class FacesAboutEdgeIter : public FaceIterImp {
 public:
  explicit FacesAboutEdgeIter(const EdgeId& edge);
  void reset() override;
  void next() override { cursor_.nextAroundEdge(); }
  int isValid() const override { return cursor_.valid() ? 1 : 0; }
  FaceId current() const override { return topFaceOfUse(cursor_.current()->link1); }
  int orientation() const override;
  EdgeUse* use() const { return cursor_.current(); }

 private:
  TopRingCursor cursor_;
};

// The uses of one kind in a shell's set, in the set's order, each once.
template <class Use, class Iface>
class ShellUseIter : public Iface {
 public:
  explicit ShellUseIter(const UseSet<Use>& set) : set_(&set), at_(set.begin()) {}
  void reset() override { at_ = set_->begin(); }
  void next() override { ++at_; }
  int isValid() const override { return at_ == set_->end() ? 0 : 1; }
  Use* use() const { return *at_; }

 private:
  const UseSet<Use>* set_;
  typename UseSet<Use>::const_iterator at_;
};

// A face bounded on both sides by the shell comes once per face use.
class FacesInShellIter : public ShellUseIter<FaceUse, FaceIterImp> {
 public:
  explicit FacesInShellIter(const Shell* shell) : ShellUseIter(shell->faceUses) {}
  FaceId current() const override { return use()->face; }
  int orientation() const override { return use()->face->front == use() ? 0 : 1; }
};

// Orientation is always 2: a shell's edge use tells no direction.
class EdgesInShellIter : public ShellUseIter<EdgeUse, EdgeIterImp> {
 public:
  explicit EdgesInShellIter(const Shell* shell) : ShellUseIter(shell->edgeUses) {}
  EdgeId current() const override { return use()->edge; }
  int orientation() const override { return 2; }
};

class VerticesInShellIter : public ShellUseIter<VertexUse, VertexIterImp> {
 public:
  explicit VerticesInShellIter(const Shell* shell) : ShellUseIter(shell->vertexUses) {}
  VertexId current() const override { return use()->vertex; }
};

}  // namespace nmt
